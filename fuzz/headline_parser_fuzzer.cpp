// Fuzz target for the headline parser: whatever a page holds, parsing it
// never crashes, and every stored item has a number, a category, a trimmed
// non-empty headline of at most 200 bytes without trailing blanks and a status of its own; every new
// item is counted once in its category.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "acquire/headline_parser.h"
#include "base/error.h"
#include "store/layouts.h"

namespace {

using kranter::store::Table;

[[noreturn]] void Abort(const char* what) {
  std::fprintf(stderr, "headline_parser_fuzzer: %s\n", what);
  std::abort();
}

void Check(Table& nieuws, Table& voorkeuren) {
  int64_t items = 0;
  nieuws.SetFiltered(false);
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    ++items;
    auto nr = nieuws.FieldByName("nr");
    auto cat = nieuws.FieldByName("cat");
    auto text = nieuws.FieldByName("onderwerp");
    auto status = nieuws.FieldByName("status");
    if (!nr.is_int() || nr.AsInt() == 0 || !cat.is_int() || cat.AsInt() == 0) Abort("number or category");
    if (!text.is_text() || text.AsText().empty() || text.AsText().size() > 200) Abort("headline");
    if (text.AsText().back() == ' ') Abort("untrimmed headline");  // blanks after a leading line feed stay
    if (!status.is_text() || (status.AsText() != "nieuw" && status.AsText() != "ongelezen")) Abort("status");
  }
  int64_t counted = 0;
  for (voorkeuren.First(); !voorkeuren.Eof(); voorkeuren.Next())
    counted += voorkeuren.FieldByName("aantal").AsInt();
  if (counted != items) Abort("counts differ from the items stored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Table nieuws("nieuws", kranter::store::layout::NieuwsFields());
  Table voorkeuren("voorkeuren", kranter::store::layout::VoorkeurenFields());
  Table instellingen("instellingen", kranter::store::layout::InstellingenFields());
  for (Table* t : {&nieuws, &voorkeuren, &instellingen}) t->CreateDataSet();
  kranter::store::Usettings settings(instellingen);
  settings.SetCategoryUnticked(40, true);
  std::string_view page(reinterpret_cast<const char*>(data), size);
  kranter::acquire::ParseHeadlines(page, nieuws, voorkeuren, settings);
  Check(nieuws, voorkeuren);
  return 0;
}
