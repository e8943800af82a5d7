/*
 * Converts text between UTF-8 and Windows-1252. DecodeUtf8 reads one strict UTF-8 sequence and is
 * shared by IsValidUtf8 and Utf8ToCp1252. kHighTable covers only the 32 bytes 0x80 to 0x9F,
 * because every other byte has the code point of the same number.
 */
#include "base/cp1252.h"

namespace kranter {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr uint16_t kHighTable[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the UTF-8 sequence at `s` (at most `left` bytes) and its code point;
// 0 when the sequence is malformed.
size_t DecodeUtf8(const unsigned char* s, size_t left, uint32_t* cp) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  size_t n;
  uint32_t v;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch, since they can only begin
  // overlong or out-of-range forms.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is malformed.
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
    return 0;
  }
  *cp = v;
  return n;
}

}  // namespace

char UnicodeToCp1252(uint32_t cp) {
  // ASCII and 0xA0 to 0xFF map to themselves; for example, U+00E9 becomes byte 0xE9.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // Anything else is looked up by position, so entry i stands for byte 0x80 + i, and a code point
  // found nowhere becomes '?'.
  for (int i = 0; i < 32; ++i) {
    if (kHighTable[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

uint32_t Cp1252ToUnicode(unsigned char byte) {
  // The inverse of the mapping above, so a byte converted both ways comes back unchanged.
  return (byte >= 0x80 && byte < 0xA0) ? kHighTable[byte - 0x80] : byte;
}

bool IsValidUtf8(std::string_view bytes) {
  auto s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII skips the decoder.
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    size_t n = DecodeUtf8(s + i, bytes.size() - i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  auto s = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp;
    size_t n = DecodeUtf8(s + i, utf8.size() - i, &cp);
    // A malformed byte is copied as it is, and decoding resumes at the next byte, so one bad byte
    // does not swallow the bytes after it.
    if (n == 0) {
      out += static_cast<char>(s[i]);
      ++i;
    } else {
      out += UnicodeToCp1252(cp);
      i += n;
    }
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Reserves room for some multi-byte output beyond one byte per input byte; the string grows if
  // it needs more.
  out.reserve(text.size() + text.size() / 8);
  for (unsigned char c : text) {
    uint32_t cp = Cp1252ToUnicode(c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // For example, byte 0xE9 is U+00E9: 0xC0 | 0x03 and 0x80 | 0x29 give C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Every table entry, like every byte, is below U+10000, so three bytes are the most any code
      // point needs.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace kranter
