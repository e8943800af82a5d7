/*
 * Converts between Windows-1252 bytes and QString through UTF-8, using the core's codec.
 */
#include "desktop/text_codec.h"

#include "base/cp1252.h"

namespace kranter::desktop {

QString FromCp1252(const std::string& bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

std::string ToCp1252(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

}  // namespace kranter::desktop
