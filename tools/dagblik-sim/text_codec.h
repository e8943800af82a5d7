#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dagblik_sim {

/// Converts UTF-8 text from our own phrase tables to the Windows-1252 bytes
/// the site serves. Throws std::logic_error for a character the code page
/// lacks or for malformed UTF-8: either is a typo in a table, not input.
std::string Utf8ToCp1252(std::string_view utf8);

/// The page-name part of an article address, made from a Windows-1252
/// headline: lowercase a-z, digits and single hyphens, accents dropped, at
/// most 60 bytes, never empty. It can never hold '/', '"' or ".html".
std::string MakeSlug(std::string_view cp1252_text);

/// The value of a text made of decimal digits only (an optional leading '-'
/// allowed), or nothing for anything else, including an empty text.
std::optional<int64_t> ParseWholeNumber(std::string_view text);

}  // namespace dagblik_sim
