// Reader of data packet files: a small hand-written XML dialect parser. Rows are
// the hot path (a million of them at start-up), so attribute values are decoded
// in place in the file buffer and become the rows' text arena, and a row in the
// writer's own form (fields in order, name="value") takes a short path.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/text.h"
#include "store/data_packet.h"
#include "store/packet_escapes.h"

namespace kranter::store {
namespace {

constexpr const char kMismatch[] = "Mismatch in datapacket.";
// Elements nested in one another that the reader follows; deeper input is refused.
constexpr int kMaxNesting = 256;
constexpr const char kInvalidType[] = "Invalid field type.";
constexpr const char kNoMetaData[] = "Datapacket contains no meta data.";
// Rows read before the cells for the rest are reserved at their rate.
constexpr size_t kSampleRows = 1024;

[[noreturn]] void Fail(const char* message) { throw KranterError(message); }

inline bool IsSkippable(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}
// The bytes that end an element or attribute name.
inline bool EndsName(char c) { return IsSkippable(c) || c == '/' || c == '>' || c == '=' || c == '\0'; }
// True when `p` starts with `s`; `p` has at least s.size() bytes. A loop, not a
// call: the strings are a field name long.
inline bool StartsWith(const char* p, const std::string& s) {
  for (char c : s) {
    if (*p++ != c) return false;
  }
  return true;
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

/// The first double quote, ampersand or zero byte in [p, end), or `end`: the
/// bytes that end a value or need a second look.
inline char* FindValueStop(char* p, char* end) {
  while (p < end && *p != '"' && *p != '&' && *p != '\0') ++p;
  return p;
}

/// FindValueStop, noting in `odd` whether a byte before the stop is one the
/// writer writes as a reference: a value the writer wrote has none but its
/// named references. The values of a million rows are most of the file, so
/// with SSE2 (every x86-64) this looks at 16 bytes at a time, both in the same
/// pass; elsewhere it takes a second look.
inline char* FindValueStopNoting(char* p, char* end, bool& odd) {
#if defined(KRANTER_SSE2)
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i ampersands = _mm_set1_epi8('&');
  const __m128i zeros = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned escapes = EscapeMask(chunk);  // the stops among them
    if (escapes != 0) {
      __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, quotes), _mm_cmpeq_epi8(chunk, ampersands));
      auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, _mm_cmpeq_epi8(chunk, zeros))));
      if (stops != 0) {
        odd = odd || (escapes & ((stops & (0U - stops)) - 1)) != 0;
        return p + std::countr_zero(stops);
      }
      odd = true;
    }
    p += 16;
  }
#endif
  char* stop = FindValueStop(p, end);
  for (; p < stop && !odd; ++p) odd = IsEscapedByte(*p);
  return stop;
}

/// Decodes the character references of a value in place from `src`, its first
/// ampersand; returns the new end. A decoded value is never longer than its
/// written form. Sets `zero` when a reference stands for the byte 0.
char* DecodeFrom(char* src, char* end, bool& zero) {
  char* dst = src;
  while (src < end) {
    // At an ampersand.
    size_t left = end - src;
    char c1 = left > 1 ? src[1] : '\0';
    size_t consumed = 1;
    char out = '&';
    bool hex = c1 == '#' && left > 3 && src[2] == 'x' && text::HexValue(src[3]) >= 0;
    bool dec = c1 == '#' && left > 2 && IsDigit(src[2]);
    if (hex || dec) {
      uint32_t number = 0;
      const char* d = src + (hex ? 3 : 2);
      for (; d < end && *d != ';'; ++d) {
        int digit = hex ? text::HexValue(*d) : (IsDigit(*d) ? *d - '0' : -1);
        if (digit < 0) break;
        if (number < 0x110000) number = number * (hex ? 16 : 10) + digit;
      }
      out = number <= 0xFF ? static_cast<char>(number) : UnicodeToCp1252(number);
      const char* semi = static_cast<const char*>(std::memchr(src, ';', left));
      consumed = semi ? static_cast<size_t>(semi - src) + 1 : left;
    } else if (c1 == 'a') {
      bool apos = left > 2 && src[2] == 'p';
      out = apos ? '\'' : '&';
      consumed = apos ? 6 : 5;
    } else if (c1 == 'g') {
      out = '>';
      consumed = 4;
    } else if (c1 == 'l') {
      out = '<';
      consumed = 4;
    } else if (c1 == 'q') {
      out = '"';
      consumed = 6;
    }
    zero = zero || out == '\0';
    *dst++ = out;
    src += consumed < left ? consumed : left;
    // The plain run up to the next reference moves down as one piece.
    char* amp = static_cast<char*>(std::memchr(src, '&', end - src));
    if (amp == nullptr) amp = end;
    std::memmove(dst, src, amp - src);
    dst += amp - src;
    src = amp;
  }
  return dst;
}

/// Decodes the character references of a value in place; returns the new end.
/// Sets `zero` when the decoded value holds the byte 0.
char* DecodeInPlace(char* v, char* end, bool& zero) {
  zero = std::memchr(v, '\0', end - v) != nullptr;
  char* amp = static_cast<char*>(std::memchr(v, '&', end - v));
  return amp == nullptr ? end : DecodeFrom(amp, end, zero);
}

/// The integer of a row value: taken when a digit comes before any ASCII
/// letter; then blanks, a sign and the digits give the number. Null otherwise.
Cell IntegerCell(const char* v, const char* end) {
  bool negative = false;
  if (v == end || !IsDigit(*v)) {  // the writer writes digits only
    const char* q = v;
    while (q < end && !IsDigit(*q) && !IsAsciiLetter(*q)) ++q;
    if (q == end || !IsDigit(*q)) return Cell::Null();
    while (v < end && *v == ' ') ++v;
    if (v < end && (*v == '-' || *v == '+')) negative = *v++ == '-';
  }
  int64_t number = 0;
  for (; v < end && IsDigit(*v); ++v) {
    if (number <= INT64_C(0x80000000)) number = number * 10 + (*v - '0');
  }
  return Cell::Int(
      static_cast<int32_t>(std::clamp<int64_t>(negative ? -number : number, INT32_MIN, INT32_MAX)));
}

struct Attribute {
  std::string_view name;
  char* value;
  char* value_end;
};

struct Tag {
  std::string_view name;
  std::vector<Attribute> attributes;
  bool empty = false;  // closed with "/>"

  const Attribute* Find(std::string_view attr) const {
    for (const Attribute& a : attributes) {
      if (a.name == attr) return &a;
    }
    return nullptr;
  }
};

class PacketParser {
 public:
  explicit PacketParser(TableData& data)
      : data_(data), base_(data.base.data()), p_(base_), end_(p_ + data.base.size()) {}
  PacketParser(const PacketParser&) = delete;
  PacketParser& operator=(const PacketParser&) = delete;

  void Parse() {
    SkipMisc();
    if (p_ == end_ || *p_ != '<') Fail(kMismatch);
    Tag tag;
    ReadStartTag(tag);
    if (tag.name == "DATAPACKET") {
      if (!tag.empty) ParseChildren("DATAPACKET");
    } else if (tag.name == "METADATA" || tag.name == "ROWDATA") {
      // Without the packet element the sections stand at the top level.
      for (;;) {
        ParseSection(tag);
        SkipMisc();
        if (p_ == end_) break;
        if (*p_ != '<') Fail(kMismatch);
        ReadStartTag(tag);
      }
    } else {
      Fail(kMismatch);
    }
    SkipMisc();
    if (p_ != end_) Fail(kMismatch);
  }

 private:
  // Blanks, line breaks, comments and processing instructions between tags.
  void SkipMisc() {
    for (;;) {
      while (p_ < end_ && IsSkippable(*p_)) ++p_;
      if (end_ - p_ >= 2 && p_[0] == '<' && p_[1] == '?') {
        SkipPast("?>", 2);
      } else if (end_ - p_ >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
        SkipPast("-->", 4);
      } else {
        return;
      }
    }
  }

  void SkipPast(const char* terminator, size_t from) {
    std::string_view rest(p_ + from, end_ - p_ - from);
    size_t at = rest.find(terminator);
    if (at == std::string_view::npos) Fail(kMismatch);
    p_ += from + at + std::strlen(terminator);
  }

  void SkipBlanks() {
    while (p_ < end_ && IsSkippable(*p_)) ++p_;
  }

  std::string_view ReadName() {
    const char* start = p_;
    while (p_ < end_ && !EndsName(*p_)) ++p_;
    if (p_ == start || p_ == end_) Fail(kMismatch);
    return std::string_view(start, p_ - start);
  }

  // At "<" of a start tag: its name and attributes.
  void ReadStartTag(Tag& tag) {
    ++p_;
    tag.attributes.clear();
    tag.name = ReadName();
    ReadAttributes(
        [&](std::string_view name, char* v, char* v_end) {
          tag.attributes.push_back({name, v, v_end});
        },
        tag.empty, [] { return false; });
  }

  // Reads attributes up to ">" or "/>", handing each to `take`. Where a name
  // starts, `shortcut` may read the whole attribute first and return true.
  template <typename Take, typename Shortcut>
  void ReadAttributes(Take&& take, bool& empty, Shortcut&& shortcut) {
    bool first = true;
    for (;;) {
      if (p_ == end_) Fail(kMismatch);
      char c = *p_;
      if (IsSkippable(c)) {
        // Attributes must be set off from the element name by a plain blank.
        if (first && c != ' ') {
          SkipBlanks();
          if (p_ < end_ && *p_ != '/' && *p_ != '>') Fail(kMismatch);
        }
        SkipBlanks();
        first = false;
        continue;
      }
      if (c == '>' || c == '/') {
        ReadTagEnd(empty);
        return;
      }
      if (first) Fail(kMismatch);
      if (shortcut()) continue;
      char* v;
      char* close;
      std::string_view name = ReadAttribute(v, close);
      take(name, v, close);
    }
  }

  // At ">" or "/" of a start tag: its end; `empty` when it is "/>".
  void ReadTagEnd(bool& empty) {
    if (*p_ == '>') {
      ++p_;
      empty = false;
      return;
    }
    if (end_ - p_ < 2 || p_[1] != '>') Fail(kMismatch);
    p_ += 2;
    empty = true;
  }

  // At an attribute's name: reads name="value" and returns the name; the value,
  // not yet decoded, is [v, close).
  std::string_view ReadAttribute(char*& v, char*& close) {
    std::string_view name = ReadName();
    SkipBlanks();
    if (p_ == end_ || *p_ != '=') Fail(kMismatch);
    ++p_;
    SkipBlanks();
    if (p_ == end_ || *p_ != '"') Fail(kMismatch);
    v = p_ + 1;
    close = static_cast<char*>(std::memchr(v, '"', end_ - v));
    if (close == nullptr) Fail(kMismatch);
    p_ = close + 1;
    return name;
  }

  // At "</": reads the end tag, which must close `name`.
  void ReadEndTag(std::string_view name) {
    p_ += 2;
    const char* start = p_;
    while (p_ < end_ && !IsSkippable(*p_) && *p_ != '>') ++p_;
    if (std::string_view(start, p_ - start) != name) Fail(kMismatch);
    SkipBlanks();
    if (p_ == end_ || *p_ != '>') Fail(kMismatch);
    ++p_;
  }

  // One element more open while it lives, also when left by an exception.
  class Nested {
   public:
    explicit Nested(int& depth) : depth_(depth) { ++depth_; }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

   private:
    int& depth_;
  };

  // Calls `child` for every child element of the open element `name`, up to and
  // including its end tag.
  template <typename Child>
  void ForEachChild(std::string_view name, Child&& child) {
    // Skipped elements are read recursively: a bound on the nesting keeps a
    // hostile file from overflowing the stack. Real packets nest four deep.
    Nested nested(depth_);
    for (;;) {
      SkipMisc();
      if (p_ == end_ || *p_ != '<') Fail(kMismatch);
      if (end_ - p_ >= 2 && p_[1] == '/') {
        ReadEndTag(name);
        return;
      }
      if (depth_ >= kMaxNesting) Fail(kMismatch);
      child();
    }
  }

  void SkipElement() {
    Tag tag;
    ReadStartTag(tag);
    SkipContent(tag);
  }

  // Past the children and the end tag of the element `tag` opened.
  void SkipContent(const Tag& tag) {
    if (!tag.empty) ForEachChild(tag.name, [&] { SkipElement(); });
  }

  void ParseChildren(std::string_view parent) {
    ForEachChild(parent, [&] {
      Tag tag;
      ReadStartTag(tag);
      if (tag.name == "METADATA" || tag.name == "ROWDATA") {
        ParseSection(tag);
      } else {
        SkipContent(tag);
      }
    });
  }

  void ParseSection(const Tag& tag) {
    if (tag.name == "METADATA") {
      ParseMetadata(tag);
    } else if (tag.name == "ROWDATA") {
      if (!have_fields_) Fail(kNoMetaData);
      if (!tag.empty) ParseRows();
    } else {
      Fail(kMismatch);
    }
  }

  void ParseMetadata(const Tag& metadata) {
    bool fields_seen = false;
    if (!metadata.empty) {
      ForEachChild("METADATA", [&] {
        Tag tag;
        ReadStartTag(tag);
        if (tag.name == "FIELDS") {
          fields_seen = true;
          if (!tag.empty) ParseFields();
        } else {
          if (tag.name == "PARAMS" && tag.Find("CHANGE_LOG") != nullptr) change_log_ = true;
          SkipContent(tag);
        }
      });
    }
    if (!fields_seen) Fail(kMismatch);
    have_fields_ = true;
  }

  void ParseFields() {
    ForEachChild("FIELDS", [&] {
      Tag tag;
      ReadStartTag(tag);
      if (tag.name == "FIELD") AddField(tag);
      SkipContent(tag);
    });
  }

  std::string ValueText(const Attribute& a) {
    bool zero;
    char* end = DecodeInPlace(a.value, a.value_end, zero);
    return std::string(a.value, end - a.value);
  }

  void AddField(const Tag& tag) {
    const Attribute* name = tag.Find("attrname");
    if (name == nullptr) name = tag.Find("tagname");
    if (name == nullptr) Fail(kMismatch);
    const Attribute* type = tag.Find("fieldtype");
    if (type == nullptr) Fail(kInvalidType);
    FieldInfo field;
    field.name = ValueText(*name);
    std::string type_name = ValueText(*type);
    if (type_name == "i4") {
      field.type = FieldType::kInteger;
    } else if (type_name == "string") {
      field.type = FieldType::kText;
      field.width = static_cast<int>(TableData::kMaxTextLength);
      if (const Attribute* width = tag.Find("WIDTH")) {
        Cell cell = IntegerCell(width->value, width->value_end);
        int32_t w = cell.is_null() ? 0 : cell.int_value();
        if (w > 0 && w < field.width) field.width = w;
      }
    } else {
      Fail(kInvalidType);
    }
    // Rows name their values by field name, so a second field of the same name
    // could not be told apart from the first, and a file written from it would
    // not read back the same.
    for (const FieldInfo& other : data_.fields) {
      if (other.name == field.name) Fail(kMismatch);
    }
    // A field list after rows would leave those rows a value short.
    if (!data_.cells.empty()) Fail(kMismatch);
    data_.fields.push_back(std::move(field));
  }

  // The rows of a ROWDATA element, up to and including its end tag.
  void ParseRows() {
    PrepareRowPatterns();
    const char* rows_start = p_;
    size_t rows = 0;
    ForEachChild("ROWDATA", [&] {
      if (!AtRowTag()) return SkipElement();
      p_ += 4;
      ReadRow();
      if (++rows == kSampleRows) ReserveRows(rows_start, rows);
    });
  }

  // Reserves the cells for the rest of the file at the rate of the rows read
  // so far, an eighth more, so that a million rows are not copied over and over
  // as the cells grow. Untouched capacity costs address space, not memory; still,
  // an odd file whose first rows are tiny gets no more cells than bytes left.
  void ReserveRows(const char* rows_start, size_t rows) {
    const size_t nf = data_.fields.size();
    if (nf == 0) return;
    size_t rest = end_ - p_;
    size_t per_row = static_cast<size_t>(p_ - rows_start) / rows;
    size_t more = rest / (per_row > 0 ? per_row : 1);
    more += more / 8;
    size_t most = rest / (nf * sizeof(Cell));
    data_.cells.reserve((rows + (more < most ? more : most)) * nf);
    if (data_.learned.field >= 0) data_.learned.codes.reserve(rows + (more < most ? more : most));
  }

  // Just after "<ROW": its attributes, and its children when it has any.
  void ReadRow() {
    const size_t nf = data_.fields.size();
    const size_t at = data_.cells.size();
    data_.cells.insert(data_.cells.end(), nf, Cell::Null());
    bool empty = false;
    bool pending = change_log_;
    size_t expected = 0;
    auto in_order = [&] {
      if (expected == nf || !ReadNamedValue(at, expected)) return false;
      ++expected;
      return true;
    };
    auto take = [&](std::string_view name, char* v, char* close) {
      size_t f = FieldNamed(name, expected);
      if (f == nf) {
        if (name == "RowState") pending = true;
        return;
      }
      expected = f + 1;
      bool zero;
      char* decoded_end = DecodeInPlace(v, close, zero);
      data_.cells[at + f] = DecodedCell(f, v, decoded_end, zero);
    };
    ReadAttributes(take, empty, in_order);
    if (!empty) ForEachChild("ROW", [&] { SkipElement(); });
    if (pending) ++data_.pending;
    ValueCodes& learned = data_.learned;
    if (learned.field >= 0) {
      Cell cell = data_.cells[at + learned.field];
      learned.codes.push_back(cell.is_null() ? ValueCodes::kNull : learned.CodeOf(LearnedText(cell)));
    }
  }

  // The text of a short field's cell for its code. A text still as written is
  // decoded into a copy: the table decodes its own when asked.
  std::string_view LearnedText(Cell cell) {
    std::string_view text(base_ + cell.offset(), cell.length());
    if (!cell.written()) return text;
    scratch_.assign(text);
    bool zero;
    char* end = DecodeInPlace(scratch_.data(), scratch_.data() + scratch_.size(), zero);
    scratch_.resize(end - scratch_.data());
    return ApplyTextRules(scratch_, static_cast<size_t>(data_.fields[data_.learned.field].width));
  }

  // The short path for the writer's own form: when the bytes at p_ are the
  // name of field `f`, '=' and '"' directly, reads the value into the row's
  // cell at `at` and returns true. A name with a byte that ends names has no
  // pattern, so this reads exactly what ReadAttribute and FieldNamed would.
  bool ReadNamedValue(size_t at, size_t f) {
    const std::string& pattern = patterns_[f];
    if (pattern.empty() || *p_ != pattern[0] || static_cast<size_t>(end_ - p_) < pattern.size() ||
        !StartsWith(p_, pattern)) {
      return false;
    }
    char* v = p_ + pattern.size();
    // `odd`: a byte the writer would not have written so, or a zero byte.
    bool odd = false;
    char* close = FindValueStopNoting(v, end_, odd);
    char* amp = nullptr;
    bool zero = false;
    while (close != end_ && *close != '"') {
      if (*close == '&') {
        if (amp == nullptr) amp = close;
        // The writer's escapes of & ' " < > hold no stop, so the scan goes on after them.
        size_t named = NamedEscapeAt(close, static_cast<size_t>(end_ - close));
        odd = odd || named == 0;
        close = FindValueStopNoting(close + (named > 0 ? named : 1), end_, odd);
        continue;
      }
      zero = true;
      odd = true;
      close = FindValueStopNoting(close + 1, end_, odd);
    }
    if (close == end_) Fail(kMismatch);
    p_ = close + 1;
    if (amp != nullptr && !odd && LeftAsWritten(f, v, close)) {
      data_.cells[at + f] = Cell::WrittenText(v - base_, close - v);
      return true;
    }
    char* decoded_end = amp == nullptr ? close : DecodeFrom(amp, close, zero);
    Cell cell = DecodedCell(f, v, decoded_end, zero);
    // A text kept whole with nothing to decode and nothing the writer would
    // escape: the save copies it without a look.
    if (amp == nullptr && !odd && data_.fields[f].type == FieldType::kText &&
        cell.length() == static_cast<size_t>(close - v)) {
      cell = cell.WithClean();
    }
    data_.cells[at + f] = cell;
    return true;
  }

  // True when the text of field `f` written in [v, close), which stands
  // exactly as the writer writes it with named references only, may stay as
  // written until it is asked for: none of the storing rules may cut it once
  // decoded, as that would have to be known now. Named references stand for
  // no blank and no zero byte; a blank at the end, or more bytes than the
  // field's width, leave it to the rules.
  bool LeftAsWritten(size_t f, const char* v, const char* close) const {
    const FieldInfo& field = data_.fields[f];
    return field.type == FieldType::kText && close - v <= field.width && close[-1] != ' ';
  }

  // Per field, `name="` when the name holds only bytes that may stand in an
  // attribute name; empty otherwise.
  void PrepareRowPatterns() {
    patterns_.clear();
    for (const FieldInfo& field : data_.fields) {
      bool plain = !field.name.empty();
      for (char c : field.name) plain = plain && !EndsName(c);
      patterns_.push_back(plain ? field.name + "=\"" : std::string());
    }
    if (data_.cells.empty()) {
      data_.learned = ValueCodes{};
      data_.learned.field = ShortTextField();
    }
  }

  // The first text field narrow enough to hold a status rather than prose, or
  // -1. A status is what the program filters on, and learning its codes while
  // each row is in cache saves a pass over every row's text after loading.
  int ShortTextField() const {
    constexpr int kShortWidth = 16;
    for (size_t f = 0; f < data_.fields.size(); ++f) {
      const FieldInfo& field = data_.fields[f];
      if (field.type == FieldType::kText && field.width <= kShortWidth) return static_cast<int>(f);
    }
    return -1;
  }

  bool AtRowTag() const {
    return end_ - p_ > 4 && std::memcmp(p_ + 1, "ROW", 3) == 0 &&
           (IsSkippable(p_[4]) || p_[4] == '/' || p_[4] == '>');
  }

  // Attributes normally come in field order, so the expected field is tried first.
  size_t FieldNamed(std::string_view attr, size_t expected) const {
    const size_t nf = data_.fields.size();
    if (expected < nf && data_.fields[expected].name == attr) return expected;
    for (size_t f = 0; f < nf; ++f) {
      if (data_.fields[f].name == attr) return f;
    }
    return nf;
  }

  // The cell of field `f` from its value, already decoded, in [v, end); `zero`
  // when the value holds the byte 0.
  Cell DecodedCell(size_t f, char* v, char* end, bool zero) {
    const FieldInfo& field = data_.fields[f];
    if (field.type == FieldType::kInteger) return IntegerCell(v, end);
    std::string_view text(v, end - v);
    if (zero || text.size() > static_cast<size_t>(field.width) || (!text.empty() && text.back() == ' ')) {
      text = ApplyTextRules(text, field.width);
    }
    return Cell::BaseText(text.data() - base_, text.size());
  }

  TableData& data_;
  char* base_;  // the packet's bytes, whose offsets the cells hold
  char* p_;
  char* end_;
  bool have_fields_ = false;
  bool change_log_ = false;
  int depth_ = 0;                      // open elements being read
  std::vector<std::string> patterns_;  // see PrepareRowPatterns
  std::string scratch_;
};

// The packet is UTF-8 when it starts with a byte-order mark, or when its
// declaration says so and every byte sequence is valid UTF-8.
bool DeclaresUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && IsSkippable(bytes[i])) ++i;
  if (bytes.compare(i, 2, "<?") != 0) return false;
  size_t close = bytes.find("?>", i);
  if (close == std::string_view::npos) return false;
  std::string_view decl = bytes.substr(i, close - i);
  size_t at = 0;
  while ((at = decl.find("encoding", at)) != std::string_view::npos) {
    at += 8;
    size_t q = at;
    while (q < decl.size() && IsSkippable(decl[q])) ++q;
    if (q >= decl.size() || decl[q] != '=') continue;
    ++q;
    while (q < decl.size() && IsSkippable(decl[q])) ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) continue;
    size_t end = decl.find(decl[q], q + 1);
    if (end == std::string_view::npos) return false;
    return text::EqualsIgnoreCase(decl.substr(q + 1, end - q - 1), "UTF-8");
  }
  return false;
}

}  // namespace

std::string_view TableData::DecodeWritten(size_t offset, size_t length) const {
  char* v = base.data() + offset;  // `base` is mutable for this write
  // Once decoded, its last written byte is zero (which the writer looks at)
  // and the two before it hold the decoded length: a reference shortens a
  // text by three bytes at least, so they lie beyond the decoded text.
  assert(length >= 4);
  uint16_t decoded;
  if (v[length - 1] == '\0') {
    std::memcpy(&decoded, v + length - 3, sizeof decoded);
    assert(decoded + size_t{3} <= length);
    return std::string_view(v, decoded);
  }
  bool zero = false;
  char* amp = static_cast<char*>(std::memchr(v, '&', length));
  assert(amp != nullptr);  // the reader left only texts with a reference as written
  char* end = DecodeFrom(amp, v + length, zero);
  decoded = static_cast<uint16_t>(end - v);
  assert(decoded + size_t{3} <= length);
  std::memcpy(v + length - 3, &decoded, sizeof decoded);
  v[length - 1] = '\0';
  return std::string_view(v, decoded);
}

TableData ReadPacket(ByteBuffer buffer) {
  TableData data;
  std::string_view bytes = buffer.view();
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) {
    data.base = ByteBuffer(Utf8ToCp1252(bytes.substr(3)));
  } else if (DeclaresUtf8(bytes) && IsValidUtf8(bytes)) {
    data.base = ByteBuffer(Utf8ToCp1252(bytes));
  } else {
    data.base = std::move(buffer);
  }
  PacketParser(data).Parse();
  return data;
}

TableData ReadPacket(std::string_view bytes) { return ReadPacket(ByteBuffer(bytes)); }

}  // namespace kranter::store
