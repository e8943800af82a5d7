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
/// The pieces between the values (`<ROW name="`, `" name="`, `"/>`) are made
/// once per save.
class VerbatimRows {
 public:
  VerbatimRows(const TableData& data, const std::vector<std::string>& prefixes)
      : data_(data), bytes_(data.base.data()), size_(data.base.size()) {
    for (const std::string& prefix : prefixes) {
      first_.push_back("<ROW" + prefix);
      next_.push_back("\"" + prefix);
    }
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
    size_t before = first_[anchor].size();
    for (size_t f = 0; f < anchor; ++f) {
      if (!row[f].is_null()) before += next_[f].size() + std::to_string(row[f].int_value()).size();
    }
    size_t pos = row[anchor].offset();
    if (pos < before) return false;
    pos -= before;
    start = pos;
    const std::vector<std::string>* pieces = &first_;
    for (size_t f = 0; f < nf; ++f) {
      const Cell cell = row[f];
      if (cell.is_null()) continue;
      if (!Same(pos, (*pieces)[f])) return false;
      pieces = &next_;
      // std::to_string writes an integer as WriteRow does: a minus, then the digits.
      bool same = data_.fields[f].type == FieldType::kInteger ? Same(pos, std::to_string(cell.int_value()))
                                                              : Text(pos, cell);
      if (!same) return false;
    }
    if (!Same(pos, "\"/>")) return false;
    end = pos;
    return true;
  }

 private:
  // True when `piece` stands at `pos`; `pos` then moves past it.
  bool Same(size_t& pos, std::string_view piece) const {
    if (size_ - pos < piece.size() || std::memcmp(bytes_ + pos, piece.data(), piece.size()) != 0) {
      return false;
    }
    pos += piece.size();
    return true;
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
  std::vector<std::string> first_;  // per field, when it is the row's first value
  std::vector<std::string> next_;   // per field, after another value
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
