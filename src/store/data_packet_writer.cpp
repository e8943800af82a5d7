// Writer of data packet files: no line breaks, attributes in field order,
// texts written as their bytes with a small set of escapes.

#include <array>
#include <charconv>
#include <cstring>

#include "store/data_packet.h"

namespace kranter::store {
namespace {

constexpr size_t kBlock = 1 << 18;

// The replacement of every byte that is not written as itself.
struct EscapeTable {
  std::array<const char*, 256> text{};
  std::array<uint8_t, 256> length{};

  EscapeTable() {
    static char controls[32][7];
    for (int c = 1; c < 32; ++c) {
      std::snprintf(controls[c], sizeof controls[c], "&#%03d;", c);
      Set(static_cast<unsigned char>(c), controls[c]);
    }
    Set('<', "&lt;");
    Set('>', "&gt;");
    Set('&', "&amp;");
    Set('\'', "&apos;");
    Set('"', "&quot;");
    Set('\\', "&#092;");
  }
  void Set(unsigned char c, const char* replacement) {
    text[c] = replacement;
    length[c] = static_cast<uint8_t>(std::strlen(replacement));
  }
};

const EscapeTable& Escapes() {
  static const EscapeTable table;
  return table;
}

// Writes `s` escaped at `out` (room for 6 bytes per byte); returns the end.
char* EscapeInto(char* out, std::string_view s) {
  const EscapeTable& esc = Escapes();
  for (unsigned char c : s) {
    if (esc.length[c] == 0) {
      *out++ = static_cast<char>(c);
    } else {
      std::memcpy(out, esc.text[c], esc.length[c]);
      out += esc.length[c];
    }
  }
  return out;
}

/// Collects output in a block and hands full blocks to the sink.
class BlockWriter {
 public:
  explicit BlockWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) {
    buffer_.resize(kBlock + 4096);
  }

  // Room for `n` more bytes, flushing first when the block is full.
  char* Reserve(size_t n) {
    if (used_ + n > buffer_.size()) {
      Flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void Commit(char* end) {
    used_ = end - buffer_.data();
    if (used_ >= kBlock) Flush();
  }
  void Put(std::string_view s) {
    char* out = Reserve(s.size());
    std::memcpy(out, s.data(), s.size());
    Commit(out + s.size());
  }
  void PutEscaped(std::string_view s) { Commit(EscapeInto(Reserve(s.size() * 6), s)); }
  void PutInt(int64_t v) {
    char* out = Reserve(24);
    out = std::to_chars(out, out + 24, v).ptr;
    Commit(out);
  }
  void Flush() {
    if (used_ > 0) sink_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  const std::function<void(std::string_view)>& sink_;
  std::string buffer_;
  size_t used_ = 0;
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

void WriteRows(const TableData& data, BlockWriter& out) {
  const size_t nf = data.field_count();
  // ` name="` per field. The name is written as it is: the reader matches
  // attribute names byte for byte and decodes only values, so an escaped name
  // (a field "a&b" written as a&amp;b) would not read back.
  std::vector<std::string> prefixes;
  for (const FieldInfo& f : data.fields) {
    prefixes.push_back(" " + f.name + "=\"");
  }
  const size_t rows = data.row_count();
  for (size_t r = 0; r < rows; ++r) {
    out.Put("<ROW");
    const uint64_t* row = data.cells.data() + r * nf;
    for (size_t f = 0; f < nf; ++f) {
      if (TableData::IsNull(row[f])) continue;
      out.Put(prefixes[f]);
      if (data.fields[f].type == FieldType::kInteger) {
        out.PutInt(TableData::IntOf(row[f]));
      } else {
        out.PutEscaped(data.TextOf(row[f]));
      }
      out.Put("\"");
    }
    out.Put("/>");
  }
}

}  // namespace

void WritePacket(const TableData& data, const std::function<void(std::string_view)>& sink) {
  BlockWriter out(sink);
  out.Put("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">");
  WriteFieldList(data, out);
  out.Put("<ROWDATA>");
  WriteRows(data, out);
  out.Put("</ROWDATA></DATAPACKET>");
  out.Flush();
}

std::string PacketToString(const TableData& data) {
  std::string bytes;
  WritePacket(data, [&](std::string_view block) { bytes.append(block); });
  return bytes;
}

}  // namespace kranter::store
