// Writer of data packet files: no line breaks, attributes in field order,
// texts written as their bytes with a small set of escapes. A row that still
// stands in the loaded file exactly as this writer would write it is copied
// from there, so saving an unchanged history costs about what writing its
// bytes costs.

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "store/data_packet.h"
#include "store/packet_escapes.h"

namespace kranter::store {
namespace {

constexpr size_t kBlock = 1 << 18;

// What every byte is written as: itself, or its escape. Each text is padded
// to 8 bytes so that it is copied with one fixed-size move.
struct EscapeTable {
  std::array<std::array<char, 8>, 256> text{};
  std::array<uint8_t, 256> length{};

  EscapeTable() {
    for (int c = 0; c < 256; ++c) {
      text[c][0] = static_cast<char>(c);
      length[c] = 1;
    }
    for (int c = 1; c < 32; ++c) {
      char control[8];
      std::snprintf(control, sizeof control, "&#%03d;", c);
      Set(static_cast<unsigned char>(c), control);
    }
    Set('<', "&lt;");
    Set('>', "&gt;");
    Set('&', "&amp;");
    Set('\'', "&apos;");
    Set('"', "&quot;");
    Set('\\', "&#092;");
  }
  void Set(unsigned char c, const char* replacement) {
    length[c] = static_cast<uint8_t>(std::strlen(replacement));
    std::memcpy(text[c].data(), replacement, length[c]);
  }
};

const EscapeTable& Escapes() {
  static const EscapeTable table;
  return table;
}

// Room EscapeInto needs at `out` for `n` bytes: 6 per byte (the longest
// escape) and 16 more, because it stores whole 16-byte chunks and 8-byte
// escape texts and only then moves on by what they hold.
constexpr size_t EscapedRoom(size_t n) { return n * 6 + 16; }

// Writes `s` escaped at `out` (EscapedRoom(s.size()) bytes); returns the end.
// A chunk of 16 bytes is stored as it is and the output moves on to its first
// escape only, so a plain run costs no call and no branch per byte.
char* EscapeInto(char* out, std::string_view s) {
  const EscapeTable& esc = Escapes();
  const char* p = s.data();
  const char* end = p + s.size();
#if defined(KRANTER_SSE2)
  while (end - p >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = EscapeMask(chunk);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
    if (mask == 0) {
      p += 16;
      out += 16;
      continue;
    }
    unsigned plain = std::countr_zero(mask);
    out += plain;
    auto c = static_cast<unsigned char>(p[plain]);
    std::memcpy(out, esc.text[c].data(), 8);
    out += esc.length[c];
    p += plain + 1;
  }
#endif
  while (p < end) {
    auto c = static_cast<unsigned char>(*p++);
    std::memcpy(out, esc.text[c].data(), 8);
    out += esc.length[c];
  }
  return out;
}

/// Collects output in a block and hands it to the sink with the runs of the
/// loaded file that lie between its bytes, as one batch of pieces: a run is
/// written from where it lies, not copied first.
class BlockWriter {
 public:
  explicit BlockWriter(ByteSink& sink) : sink_(sink) { block_.resize(kBlock + 4096); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Room for `n` more bytes, flushing first when the block is full.
  char* Reserve(size_t n) {
    if (used_ + n > block_.size()) {
      Flush();
      if (n > block_.size()) block_.resize(n);
    }
    return block_.data() + used_;
  }
  void Commit(char* end) {
    used_ = end - block_.data();
    if (used_ >= kBlock) Flush();
  }
  void Put(std::string_view s) {
    char* out = Reserve(s.size());
    std::memcpy(out, s.data(), s.size());
    Commit(out + s.size());
  }
  void PutEscaped(std::string_view s) { Commit(EscapeInto(Reserve(EscapedRoom(s.size())), s)); }
  /// Bytes that stay as they are for the whole write (the loaded file's): a
  /// run of them is handed over where it lies; only a short one is copied,
  /// where a piece of its own would cost more than the copy.
  void PutLoaded(std::string_view s) {
    if (s.size() < kShortRun) {
      Put(s);
      return;
    }
    EndStretch();
    pieces_.push_back(s);
    batch_ += s.size();
    if (batch_ >= kBlock || pieces_.size() + 2 > kMaxPieces) Flush();
  }
  void PutInt(int64_t v) {
    char* out = Reserve(24);
    out = std::to_chars(out, out + 24, v).ptr;
    Commit(out);
  }
  void Flush() {
    EndStretch();
    if (pieces_.empty()) return;
    sink_.PutPieces(pieces_);
    pieces_.clear();
    batch_ = 0;
    used_ = 0;
    stretch_ = 0;
  }

 private:
  static constexpr size_t kShortRun = 512;
  static constexpr size_t kMaxPieces = 1024;  // what one writev takes

  // The block's bytes since the last run become a piece of the batch.
  void EndStretch() {
    if (used_ == stretch_) return;
    pieces_.emplace_back(block_.data() + stretch_, used_ - stretch_);
    batch_ += used_ - stretch_;
    stretch_ = used_;
  }

  ByteSink& sink_;
  std::string block_;
  size_t used_ = 0;
  size_t stretch_ = 0;                    // where the block's bytes not yet in `pieces_` start
  std::vector<std::string_view> pieces_;  // the batch: block stretches and loaded runs, in order
  size_t batch_ = 0;                      // its bytes
};

void WriteFieldList(const TableData& data, BlockWriter& out) {
  out.Put("<METADATA><FIELDS>");
  for (const FieldInfo& f : data.fields) {
    out.Put("<FIELD attrname=\"");
    out.PutEscaped(f.name);
    if (f.type == FieldType::kInteger) {
      out.Put("\" fieldtype=\"i4\"/>");
    } else {
      out.Put("\" fieldtype=\"string\" WIDTH=\"");
      out.PutInt(f.width);
      out.Put("\"/>");
    }
  }
  out.Put("</FIELDS><PARAMS/></METADATA>");
}

/// Tells where a row stands in the loaded file when it stands there exactly as
/// WriteRow writes it. Texts of loaded rows point into the file's bytes, so
/// the first text of a row anchors the search, and the bytes around it are
/// compared with what the writer would put there. A value that was decoded or
/// cut in place is shorter than its written form, so the byte after it is not
/// the closing quote and the row is written anew. A text the reader left as
/// written stands as this writer writes it until it is decoded, and one it
/// found clean needs no look at all.
///
/// Most rows of a year's file are compared whole, so the pieces between the
/// values (`<ROW name="`, `" name="`, `"/>`) are made once and compared 16
/// bytes at a time under a mask rather than byte by byte.
class VerbatimRows {
 public:
  VerbatimRows(const TableData& data, const std::vector<std::string>& prefixes)
      : data_(data), bytes_(data.base.data()), size_(data.base.size()) {
    for (const std::string& prefix : prefixes) {
      first_.push_back(Piece("<ROW" + prefix));
      next_.push_back(Piece("\"" + prefix));
    }
    end_ = Piece("\"/>");
  }

  /// True when row `row` (its cells) is [start, end) of the loaded file.
  bool Find(const Cell* row, size_t& start, size_t& end) const {
    const size_t nf = data_.field_count();
    size_t anchor = nf;
    for (size_t f = 0; f < nf && anchor == nf; ++f) {
      if (!row[f].is_null() && data_.fields[f].type == FieldType::kText) anchor = f;
    }
    if (anchor == nf || row[anchor].in_extra()) return false;
    // The fields before the anchor are integers or null: "<ROW", then per
    // value its ` name="`, its digits and a quote, then the anchor's ` name="`.
    size_t before = first_[anchor].size;
    for (size_t f = 0; f < anchor; ++f) {
      if (!row[f].is_null()) before += next_[f].size + DecimalLength(row[f].int_value());
    }
    size_t pos = row[anchor].offset();
    if (pos < before) return false;
    pos -= before;
    start = pos;
    const Piece* piece = first_.data();
    for (size_t f = 0; f < nf; ++f) {
      const Cell cell = row[f];
      if (cell.is_null()) continue;
      if (!Same(pos, piece[f].bytes.data(), piece[f].size)) return false;
      pos += piece[f].size;
      piece = next_.data();
      if (data_.fields[f].type == FieldType::kInteger ? !Integer(pos, cell.int_value()) : !Text(pos, cell)) {
        return false;
      }
    }
    if (!Same(pos, end_.bytes.data(), end_.size)) return false;
    end = pos + end_.size;
    return true;
  }

 private:
  // Bytes to compare, with room to read 16 past them.
  struct Piece {
    Piece() = default;
    explicit Piece(std::string_view s) : bytes(s.size() + 16, '\0'), size(s.size()) {
      std::memcpy(bytes.data(), s.data(), s.size());
    }
    std::string bytes;
    size_t size = 0;
  };

  static uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0U - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  }
  // The number of digits of `u` in decimal.
  static size_t DigitCount(uint32_t u) {
    size_t n = 1;
    for (uint32_t bound = 10; u >= bound; bound *= 10) {
      ++n;
      if (bound > UINT32_MAX / 10) break;
    }
    return n;
  }
  // Bytes the writer writes for `v`.
  static size_t DecimalLength(int32_t v) { return (v < 0 ? 1 : 0) + DigitCount(Magnitude(v)); }

  // `v` stands at `pos` as the writer writes it (std::to_chars: a minus, then
  // the digits without a leading zero); `pos` moves past it. The file's digits
  // are read rather than `v` written out and compared: that takes a pass over
  // a few bytes instead of a store and a reload of them.
  bool Integer(size_t& pos, int32_t v) const {
    const char* p = bytes_ + pos;
    const char* end = bytes_ + size_;
    if (v < 0) {
      if (p == end || *p != '-') return false;
      ++p;
    }
    const uint32_t u = Magnitude(v);
    const size_t n = DigitCount(u);
    if (static_cast<size_t>(end - p) < n) return false;
    uint64_t read = 0;
    for (size_t i = 0; i < n; ++i) {
      auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
      if (digit > 9) return false;
      read = read * 10 + digit;
    }
    // As many digits as `u` has and the same value: no leading zero either.
    if (read != u) return false;
    pos = (p + n) - bytes_;
    return true;
  }

  // True when the `n` bytes at `pos` are those at `b`, which has 16 bytes
  // more to read. Away from the file's end, 16 at a time and the last ones
  // under a mask; the mask is cut from a run of ones and zeros, so it is the
  // same in either byte order.
  bool Same(size_t pos, const char* b, size_t n) const {
    if (size_ - pos < n + 16) return size_ - pos >= n && std::memcmp(bytes_ + pos, b, n) == 0;
    static constexpr std::array<unsigned char, 32> kMask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const char* a = bytes_ + pos;
    for (;;) {
      const size_t part = std::min<size_t>(n, 16);
      uint64_t a0, a1, b0, b1, m0, m1;
      std::memcpy(&a0, a, 8);
      std::memcpy(&a1, a + 8, 8);
      std::memcpy(&b0, b, 8);
      std::memcpy(&b1, b + 8, 8);
      std::memcpy(&m0, kMask.data() + 16 - part, 8);
      std::memcpy(&m1, kMask.data() + 24 - part, 8);
      if ((((a0 ^ b0) & m0) | ((a1 ^ b1) & m1)) != 0) return false;
      if (n <= 16) return true;
      a += 16;
      b += 16;
      n -= 16;
    }
  }

  // The text of `cell` stands at `pos` as the writer writes it; `pos` moves
  // past it. The byte after it is checked with the next piece.
  bool Text(size_t& pos, Cell cell) const {
    const size_t length = cell.length();
    if (cell.in_extra() || cell.offset() != pos || size_ - pos <= length) return false;
    const char* text = bytes_ + pos;
    // A text left as written stands as this writer writes it (the reader saw
    // to that) until it is decoded, which leaves a zero byte at its end.
    if (cell.written()) {
      if (text[length - 1] == '\0') return false;
    } else if (!cell.clean() && FindEscape(text, text + length) != text + length) {
      return false;
    }
    pos += length;
    return true;
  }

  const TableData& data_;
  const char* bytes_;
  size_t size_;
  std::vector<Piece> first_;  // per field, when it is the row's first value
  std::vector<Piece> next_;   // per field, after another value
  Piece end_;
};

// One row, written with a single reservation of the most it can take.
void WriteRow(const TableData& data, const std::vector<std::string>& prefixes, const Cell* row,
              BlockWriter& out) {
  const size_t nf = data.field_count();
  size_t most = 6 + EscapedRoom(0);  // "<ROW", "/>" and the escapes' slack
  for (size_t f = 0; f < nf; ++f) {
    if (row[f].is_null()) continue;
    most += prefixes[f].size() + 1 + (data.fields[f].type == FieldType::kInteger ? 11 : row[f].length() * 6);
  }
  char* at = out.Reserve(most);
  std::memcpy(at, "<ROW", 4);
  at += 4;
  for (size_t f = 0; f < nf; ++f) {
    if (row[f].is_null()) continue;
    std::memcpy(at, prefixes[f].data(), prefixes[f].size());
    at += prefixes[f].size();
    if (data.fields[f].type == FieldType::kInteger) {
      at = std::to_chars(at, at + 11, row[f].int_value()).ptr;
    } else {
      at = EscapeInto(at, data.TextOf(row[f]));
    }
    *at++ = '"';
  }
  std::memcpy(at, "/>", 2);
  out.Commit(at + 2);
}

void WriteRows(const TableData& data, BlockWriter& out) {
  const size_t nf = data.field_count();
  // ` name="` per field. The name is written as it is: the reader matches
  // attribute names byte for byte and decodes only values, so an escaped name
  // (a field "a&b" written as a&amp;b) would not read back.
  std::vector<std::string> prefixes;
  for (const FieldInfo& f : data.fields) {
    prefixes.push_back(" " + f.name + "=\"");
  }
  VerbatimRows verbatim(data, prefixes);
  // Neighbouring rows that stand in the file one after another go as one piece.
  size_t run_start = 0, run_end = 0;
  auto flush_run = [&] {
    if (run_end > run_start)
      out.PutLoaded(std::string_view(data.base.data() + run_start, run_end - run_start));
    run_start = run_end = 0;
  };
  const size_t rows = data.row_count();
  for (size_t r = 0; r < rows; ++r) {
    const Cell* row = data.cells.data() + r * nf;
    size_t start, end;
    if (verbatim.Find(row, start, end)) {
      if (run_end == 0 || start != run_end) {
        flush_run();
        run_start = start;
      }
      run_end = end;
      continue;
    }
    flush_run();
    WriteRow(data, prefixes, row, out);
  }
  flush_run();
}

}  // namespace

void WritePacket(const TableData& data, ByteSink& sink) {
  BlockWriter out(sink);
  out.Put("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">");
  WriteFieldList(data, out);
  out.Put("<ROWDATA>");
  WriteRows(data, out);
  out.Put("</ROWDATA></DATAPACKET>");
  out.Flush();
}

std::string PacketToString(const TableData& data) {
  struct Collect : ByteSink {
    std::string bytes;
    void Put(std::string_view block) override { bytes.append(block); }
  } collect;
  WritePacket(data, collect);
  return std::move(collect.bytes);
}

}  // namespace kranter::store
