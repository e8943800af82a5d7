#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers shared by every reader of outside bytes. Text is bytes:
// only the ASCII letters have a case here, as in the protocols they serve.
namespace kranter::text {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

/// `s` without the bytes of `blanks` at either end.
inline std::string_view Trim(std::string_view s, std::string_view blanks = " \t") {
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

/// Converts a whole number written as text: optional leading blanks (code 32
/// only), an optional "+" or "-", then either a hexadecimal number introduced
/// by "$", "x", "X", "0x" or "0X" (1 to 8 digits, taken as a 32-bit two's
/// complement pattern, so "$FFFFFFFF" is -1) or a decimal number within the
/// int32 range; nothing may follow the digits. Any other text, the empty text
/// included, throws KranterError("'<text>' is not a valid integer value").
int32_t StrToInt(std::string_view text);

/// The value of a hexadecimal digit, -1 for any other byte.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = AsciiLower(c);
  return (l >= 'a' && l <= 'f') ? l - 'a' + 10 : -1;
}

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// Padded base64 of `bytes`.
inline std::string Base64Encode(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j) group = (group << 8) | (j < n ? static_cast<uint8_t>(bytes[i + j]) : 0u);
    for (size_t j = 0; j < 4; ++j) out += j <= n ? kBase64Alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return out;
}

/// Decodes padded base64 in groups of four, padding only in the last group;
/// nullopt for anything else. Whether the text was canonical is the caller's
/// to check (by encoding the result again).
inline std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const size_t digit = j < 4 - pad ? kBase64Alphabet.find(text[i + j]) : 0;
      if (digit == std::string_view::npos) return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(digit);
    }
    for (size_t j = 0; j < 3 - pad; ++j) out += static_cast<char>((group >> (16 - 8 * j)) & 0xFF);
  }
  return out;
}

}  // namespace kranter::text
