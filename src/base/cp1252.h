#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kranter {

/// The byte that stands for Unicode code point `cp` in Windows-1252, or '?' when
/// the code page has none. The five bytes that 1252 leaves undefined map to the
/// C1 controls of the same number, so every byte survives a round trip.
char UnicodeToCp1252(uint32_t cp);
/// The code point of a Windows-1252 byte.
uint32_t Cp1252ToUnicode(unsigned char byte);

/// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
/// UTF-8 to Windows-1252; a malformed sequence keeps its first byte as it is.
std::string Utf8ToCp1252(std::string_view utf8);
/// Windows-1252 to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace kranter
