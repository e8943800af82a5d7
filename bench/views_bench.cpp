// views_bench: the redraw of the read list with a million read headlines,
// measured in the core without a display as a real redraw pays it: filter,
// row list, percentages and category names, the sort, and freeing the list
// it replaces. Run with 6, 60 and 600 categories to show that the cost per
// row does not grow with the number of categories.

#include <cstdio>

#include "acquire/categories.h"
#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "store/layouts.h"
#include "views/headline_list.h"

namespace kranter::bench {
namespace {

constexpr size_t kRows = 1'000'000;

void Measure(int categories) {
  store::Table nieuws("nieuws", NewsFields());
  store::Table voorkeuren("voorkeuren", store::layout::VoorkeurenFields());
  nieuws.CreateDataSet();
  voorkeuren.CreateDataSet();
  HeadlineMaker maker(5);
  for (size_t i = 0; i < kRows; ++i) {
    nieuws.Append();
    nieuws.SetField("nr", static_cast<int32_t>(1000000 + i));
    nieuws.SetField("cat", static_cast<int32_t>(1 + maker.Below(categories)));
    nieuws.SetField("onderwerp", maker.Next());
    nieuws.SetField("status", "gelezen");
    nieuws.Post();
  }
  nieuws.Commit();
  for (int c = 1; c <= categories; ++c) {
    voorkeuren.Append();
    voorkeuren.SetField("cat", c);
    voorkeuren.SetField("aantal", 20000);
    voorkeuren.SetField("gelezen", static_cast<int32_t>(maker.Below(20000)));
    voorkeuren.Post();
  }
  voorkeuren.Commit();

  Timings t;
  views::HeadlineList shown_list;  // the list on screen, replaced by each redraw
  for (int run = 0; run < 5; ++run) {
    double start = Now();
    nieuws.SetFilterText("status='gelezen'");
    nieuws.SetFiltered(true);
    shown_list = views::HeadlineList::Build(nieuws, voorkeuren);
    t.Add(Now() - start);
    nieuws.SetFiltered(false);
  }
  size_t shown = shown_list.size();
  // The same redraw as the list used to make it: five texts per row.
  Timings text_rows;
  std::vector<views::ListRow> shown_rows;
  for (int run = 0; run < 3; ++run) {
    double start = Now();
    nieuws.SetFilterText("status='gelezen'");
    nieuws.SetFiltered(true);
    views::HeadlineList list = views::HeadlineList::Build(nieuws, voorkeuren);
    std::vector<views::ListRow> rows;
    rows.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) rows.push_back(list.Row(i));
    shown_rows = std::move(rows);
    text_rows.Add(Now() - start);
    nieuws.SetFiltered(false);
  }
  shown_rows = {};
  std::printf(
      "  %4d categories: %7.1f ms (min) %7.1f ms (first)  %zu rows, %.0f ns per row;"
      " with five texts per row %.1f ms (min), ratio %.2f\n",
      categories, t.min() * 1e3, t.cold() * 1e3, shown, t.min() * 1e9 / shown, text_rows.min() * 1e3,
      t.min() / text_rows.min());
}

}  // namespace
}  // namespace kranter::bench

int main() {
  kranter::acquire::CategoryNames.Fill();
  std::printf("Redraw of the read list, 1,000,000 read headlines (goal: under 300 ms):\n");
  for (int categories : {6, 60, 600}) kranter::bench::Measure(categories);
  return 0;
}
