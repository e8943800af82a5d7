#include "views/headline_list.h"

#include <unordered_set>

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

namespace {

// The order of the list's two stable sorts: percentage text descending, then
// `cat` text ascending; equal rows keep their order.
bool ListOrderBefore(const shell::ListRow& a, const shell::ListRow& b) {
  int by_voorkeur = CompareListText(a.voorkeur, b.voorkeur);
  if (by_voorkeur != 0) return by_voorkeur > 0;
  return CompareListText(a.cat, b.cat) < 0;
}

}  // namespace

void SortHeadlineRows(std::vector<shell::ListRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), ListOrderBefore);
}

namespace {

/// What every row of one category shares: its cells and its place in the order.
struct CategoryCells {
  int32_t category;
  shell::ListRow cells;  // cat, categorie and voorkeur filled
  size_t rows = 0;
  size_t next = 0;  // where its next row goes in the sorted list
};

/// Finds the slot of a category: a plain array for the site's numbers, a
/// search for the odd one outside them.
class CategorySlots {
 public:
  size_t SlotOf(int32_t category, const PercentageTable& percentages, std::vector<CategoryCells>& cells) {
    if (category >= 0 && category < kDense) {
      int32_t& slot = dense_[category];
      if (slot < 0) slot = Add(category, percentages, cells);
      return static_cast<size_t>(slot);
    }
    for (const auto& [c, slot] : others_) {
      if (c == category) return slot;
    }
    others_.push_back({category, Add(category, percentages, cells)});
    return others_.back().second;
  }

 private:
  static constexpr int32_t kDense = 1000;
  static int32_t Add(int32_t category, const PercentageTable& percentages, std::vector<CategoryCells>& cells) {
    shell::ListRow row{"", std::to_string(category), acquire::CategoryNames[category], "",
                       PaddedPercentage(percentages.Of(category))};
    cells.push_back({category, std::move(row)});
    return static_cast<int32_t>(cells.size() - 1);
  }
  std::vector<int32_t> dense_ = std::vector<int32_t>(kDense, -1);
  std::vector<std::pair<int32_t, int32_t>> others_;
};

}  // namespace

std::vector<shell::ListRow> BuildHeadlineRows(store::Table& nieuws, store::Table& voorkeuren) {
  PercentageTable percentages(voorkeuren);
  const int nr = nieuws.FieldIndexOf("nr");
  const int cat = nieuws.FieldIndexOf("cat");
  const int onderwerp = nieuws.FieldIndexOf("onderwerp");
  std::vector<CategoryCells> cells;
  CategorySlots slots;
  std::vector<uint32_t> row_slot;
  row_slot.reserve(static_cast<size_t>(nieuws.RecordCount()));
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    size_t slot = slots.SlotOf(nieuws.IntAt(cat).value_or(0), percentages, cells);
    ++cells[slot].rows;
    row_slot.push_back(static_cast<uint32_t>(slot));
  }
  // Both sort keys depend on the category alone, so the stable sorts' order is:
  // the categories in key order, each with its rows in table order. Ranking the
  // few categories and placing every row by rank does that in linear time.
  std::vector<size_t> order(cells.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ListOrderBefore(cells[a].cells, cells[b].cells); });
  size_t at = 0;
  for (size_t k : order) {
    cells[k].next = at;
    at += cells[k].rows;
  }
  std::vector<shell::ListRow> rows(row_slot.size());
  size_t i = 0;
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next(), ++i) {
    CategoryCells& c = cells[row_slot[i]];
    shell::ListRow& row = rows[c.next++];
    row.onderwerp.assign(nieuws.TextAt(onderwerp));
    row.cat = c.cells.cat;
    row.categorie = c.cells.categorie;
    row.nummer = std::to_string(nieuws.IntAt(nr).value_or(0));
    row.voorkeur = c.cells.voorkeur;
  }
  return rows;
}

std::vector<std::string> HeadlinesInListOrder(store::Table& nieuws, store::Table& voorkeuren,
                                              const std::vector<int32_t>& numbers) {
  std::unordered_set<int32_t> wanted(numbers.begin(), numbers.end());
  std::vector<std::string> headlines;
  for (shell::ListRow& row : BuildHeadlineRows(nieuws, voorkeuren)) {
    if (wanted.erase(static_cast<int32_t>(std::stol(row.nummer)))) headlines.push_back(std::move(row.onderwerp));
  }
  return headlines;
}

}  // namespace kranter::views
