#pragma once

#include <QString>
#include <string>

namespace kranter::desktop {

/// The core holds Windows-1252 bytes; Qt holds Unicode. These are the only
/// conversions between the two.
QString FromCp1252(const std::string& bytes);
std::string ToCp1252(const QString& text);

}  // namespace kranter::desktop
