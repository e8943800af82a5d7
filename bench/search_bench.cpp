// search_bench: the list's search over a million read headlines, as the user
// types a query key by key. The first key searches the whole list; each key
// after it narrows what the keys before found (as the window does). The worst
// case, a query that matches no category and has to look at every headline
// on every key, is timed as well. The figure a user pays is one keystroke.

#include <cstdio>

#include "acquire/categories.h"
#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "store/layouts.h"
#include "views/headline_list.h"
#include "views/list_search.h"

namespace kranter::bench {
namespace {

constexpr size_t kRows = 1'000'000;

void TypeQuery(const views::HeadlineList& list, const std::string& query) {
  std::vector<uint32_t> shown;
  bool searching = false;
  double worst = 0, total = 0;
  std::printf("  \"%s\":", query.c_str());
  for (size_t n = 1; n <= query.size(); ++n) {
    const double start = Now();
    shown = views::SearchList(list, query.substr(0, n), searching ? &shown : nullptr);
    searching = true;
    const double took = Now() - start;
    worst = took > worst ? took : worst;
    total += took;
    std::printf(" %.1f", took * 1e3);
  }
  std::printf(" ms per key; worst %.1f ms, %zu rows found\n", worst * 1e3, shown.size());
}

void FromScratch(const views::HeadlineList& list, const std::string& query) {
  Timings t;
  size_t found = 0;
  for (int run = 0; run < 5; ++run) {
    const double start = Now();
    found = views::SearchList(list, query).size();
    t.Add(Now() - start);
  }
  std::printf("  \"%s\" over every row: %.1f ms (min) %.1f ms (first), %zu found\n", query.c_str(),
              t.min() * 1e3, t.cold() * 1e3, found);
}

}  // namespace
}  // namespace kranter::bench

int main() {
  using namespace kranter;
  acquire::CategoryNames.Fill();
  store::Table nieuws("nieuws", bench::NewsFields());
  store::Table voorkeuren("voorkeuren", store::layout::VoorkeurenFields());
  nieuws.CreateDataSet();
  voorkeuren.CreateDataSet();
  bench::HeadlineMaker maker(7);
  for (size_t i = 0; i < bench::kRows; ++i) {
    nieuws.Append();
    nieuws.SetField("nr", static_cast<int32_t>(1000000 + i));
    nieuws.SetField("cat", maker.NextCategory());
    nieuws.SetField("onderwerp", maker.Next());
    nieuws.SetField("status", "gelezen");
    nieuws.Post();
  }
  nieuws.Commit();
  nieuws.SetFilterText("status='gelezen'");
  nieuws.SetFiltered(true);
  const views::HeadlineList list = views::HeadlineList::Build(nieuws, voorkeuren);
  std::printf("search_bench: %zu headlines in the read list\n", list.size());
  bench::TypeQuery(list, "caf\xE9");
  bench::TypeQuery(list, "minister");
  bench::TypeQuery(list, "zzzz");
  bench::FromScratch(list, "e");
  bench::FromScratch(list, "pensioenen");
  bench::FromScratch(list, "qqqqqq");
  return 0;
}
