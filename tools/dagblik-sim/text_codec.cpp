#include "text_codec.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace dagblik_sim {
namespace {

constexpr size_t kMaxSlugBytes = 60;

// Windows-1252 bytes 0x80-0x9F whose characters our tables may use; the rest
// of the upper half equals Latin-1.
struct HighByte {
  uint32_t code_point;
  char byte;
};
constexpr std::array<HighByte, 5> kHighBytes = {
    {{0x20AC, '\x80'}, {0x2018, '\x91'}, {0x2019, '\x92'}, {0x201C, '\x93'}, {0x201D, '\x94'}}};

uint32_t DecodeOne(std::string_view utf8, size_t* pos) {
  auto lead = static_cast<unsigned char>(utf8[*pos]);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || *pos + length > utf8.size()) {
    throw std::logic_error("malformed UTF-8 in phrase table");
  }
  uint32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(utf8[*pos + i]);
    if ((next & 0xC0) != 0x80) throw std::logic_error("malformed UTF-8 in phrase table");
    cp = (cp << 6) | (next & 0x3F);
  }
  *pos += length;
  return cp;
}

char EncodeOne(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (const HighByte& high : kHighBytes) {
    if (high.code_point == cp) return high.byte;
  }
  throw std::logic_error("character outside Windows-1252 in phrase table");
}

// The plain letter behind an accented Windows-1252 letter, or 0 for any byte
// that is not a letter.
char PlainLetter(unsigned char byte) {
  // Rows 0xC0-0xDF and 0xE0-0xFF share one layout, differing only in case.
  static constexpr char kLatin1Letters[] = "aaaaaaaceeeeiiiidnooooo\0ouuuuyds";
  if (byte == 0xFF) return 'y';  // the one place where the two rows differ
  if (byte >= 0xC0) return kLatin1Letters[(byte - 0xC0) % 0x20];
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
    return static_cast<char>(byte);
  }
  return 0;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) out += EncodeOne(DecodeOne(utf8, &pos));
  return out;
}

std::string MakeSlug(std::string_view cp1252_text) {
  std::string slug;
  for (char c : cp1252_text) {
    char letter = PlainLetter(static_cast<unsigned char>(c));
    if (letter != 0) {
      slug += letter;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    if (slug.size() >= kMaxSlugBytes) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "bericht" : slug;
}

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace dagblik_sim
