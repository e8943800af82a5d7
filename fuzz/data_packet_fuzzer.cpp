// Fuzz target for the data packet reader: any bytes either fail with the
// reader's own error or give a table that the writer writes and the reader
// reads back to exactly the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "store/data_packet.h"

namespace {

[[noreturn]] void Abort(const char* what, const std::string& detail) {
  std::fprintf(stderr, "data_packet_fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The shape every table relies on: whole rows of cells, texts inside their
// arena and within their field's width, integers only in integer fields.
void CheckShape(const kranter::store::TableData& d) {
  using kranter::store::FieldType;
  using kranter::store::TableData;
  const size_t nf = d.field_count();
  if (nf == 0 ? !d.cells.empty() : d.cells.size() % nf != 0) {
    Abort("cells do not make whole rows", std::to_string(d.cells.size()) + " cells");
  }
  for (size_t i = 0; i < d.cells.size(); ++i) {
    kranter::store::Cell cell = d.cells[i];
    const kranter::store::FieldInfo& field = d.fields[i % nf];
    if (cell.is_null() || field.type == FieldType::kInteger) continue;
    size_t offset = cell.offset();
    size_t length = cell.length();
    size_t arena_size = cell.in_extra() ? d.extra.size() : d.base.size();
    if (offset + length > arena_size) Abort("a text lies outside its arena", field.name);
    if (length > static_cast<size_t>(field.width)) Abort("a text is wider than its field", field.name);
    // A text left as written is decoded here, in place and within its bytes.
    if (d.TextOf(cell).size() > length) Abort("a decoded text is longer than its bytes", field.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kranter::store::PacketToString;
  using kranter::store::ReadPacket;
  using kranter::store::TableData;

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TableData first;
  try {
    first = ReadPacket(input);
  } catch (const kranter::KranterError&) {
    return 0;  // refused, with one of the reader's messages
  }
  // Written before any text is asked for, so that texts still as written
  // are copied; asking for them (CheckShape) must not change the bytes.
  std::string written = PacketToString(first);
  // Every row written anew, none copied from the bytes it was read from:
  // the same bytes.
  TableData anew;
  anew.fields = first.fields;
  for (size_t i = 0; i < first.cells.size(); ++i) {
    kranter::store::Cell cell = first.cells[i];
    bool text =
        !cell.is_null() && first.fields[i % first.field_count()].type == kranter::store::FieldType::kText;
    anew.cells.push_back(text ? anew.StoreExtra(first.TextOf(cell)) : cell);
  }
  if (PacketToString(anew) != written)
    Abort("a row copied as read differs from the row written anew", written);
  CheckShape(first);
  if (PacketToString(first) != written) Abort("decoding texts changed what is written", written);
  TableData second;
  try {
    second = ReadPacket(written);
  } catch (const kranter::KranterError& e) {
    Abort("a written packet does not read back", std::string(e.what()) + "\n" + written);
  }
  if (second.fields.size() != first.fields.size() || second.row_count() != first.row_count()) {
    Abort("reading back changed the fields or the row count", written);
  }
  std::string rewritten = PacketToString(second);
  if (rewritten != written) {
    Abort("writing what was read back gives other bytes", written + "\n" + rewritten);
  }
  return 0;
}
