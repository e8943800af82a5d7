#include "views/headline_list.h"

#include <algorithm>
#include <cmath>

#include "acquire/categories.h"

namespace kranter::views {

int PreferencePercentage(bool has_row, int32_t aantal, int32_t gelezen) {
  if (!has_row || aantal == 0) return 100;
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int>(std::nearbyint(100.0 * gelezen / aantal));
}

PercentageTable::PercentageTable(store::Table& voorkeuren) {
  const int cat = voorkeuren.FieldIndexOf("cat");
  const int aantal = voorkeuren.FieldIndexOf("aantal");
  const int gelezen = voorkeuren.FieldIndexOf("gelezen");
  for (voorkeuren.First(); !voorkeuren.Eof(); voorkeuren.Next()) {
    std::optional<int32_t> c = voorkeuren.IntAt(cat);
    if (!c) continue;
    sorted_.push_back({*c, PreferencePercentage(true, voorkeuren.IntAt(aantal).value_or(0),
                                                voorkeuren.IntAt(gelezen).value_or(0))});
  }
  // The first row of a category counts, as a locate would find it.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

int PercentageTable::Of(int32_t category) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), category,
                             [](const auto& entry, int32_t c) { return entry.first < c; });
  return it != sorted_.end() && it->first == category ? it->second : 100;
}

std::string PaddedPercentage(int percentage) {
  std::string text = std::to_string(percentage);
  if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
  return text;
}

int CompareListText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

void SortHeadlineRows(std::vector<shell::ListRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const shell::ListRow& a, const shell::ListRow& b) {
    int by_voorkeur = CompareListText(a.voorkeur, b.voorkeur);
    if (by_voorkeur != 0) return by_voorkeur > 0;
    return CompareListText(a.cat, b.cat) < 0;
  });
}

std::vector<shell::ListRow> BuildHeadlineRows(store::Table& nieuws, store::Table& voorkeuren) {
  PercentageTable percentages(voorkeuren);
  const int nr = nieuws.FieldIndexOf("nr");
  const int cat = nieuws.FieldIndexOf("cat");
  const int onderwerp = nieuws.FieldIndexOf("onderwerp");
  std::vector<shell::ListRow> rows;
  rows.reserve(static_cast<size_t>(nieuws.RecordCount()));
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    int32_t c = nieuws.IntAt(cat).value_or(0);
    rows.push_back({std::string(nieuws.TextAt(onderwerp)), std::to_string(c), acquire::CategoryNames[c],
                    std::to_string(nieuws.IntAt(nr).value_or(0)), PaddedPercentage(percentages.Of(c))});
  }
  SortHeadlineRows(rows);
  return rows;
}

}  // namespace kranter::views
