#pragma once

#include <string>

namespace kranter::service {

/// The platform families the service knows versions of.
enum class PlatformFamily { kConsumer, kNt, kNeither };

/// The text that names a Windows version to the service, from the family, the
/// version numbers and the service-pack text; empty for versions it has no
/// name for and for systems of neither family.
std::string WindowsVersionText(PlatformFamily family, int major, int minor, const std::string& service_pack);

/// The running system's version text. This system is of neither family, so
/// the text is empty.
std::string GetWindowsVersionText();

/// The computer's name, at most 24 characters; empty when longer or unknown.
std::string GetComputerNameText();

/// The name of the user running the program, at most 24 characters; empty
/// when longer or unknown.
std::string GetUserNameText();

/// `text` when it has at most 24 characters, else empty.
std::string FittingName(const std::string& text);

}  // namespace kranter::service
