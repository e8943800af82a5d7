/*
 * Turns the news and preference tables into the headline list's display order and answers cell
 * requests from a row snapshot. PercentageTable reads voorkeuren once into a category-sorted
 * vector of percentages. Build gives each category seen one CategoryRecord and counts its rows,
 * then ranks the categories by the list's sort keys and places row numbers by rank, keeping table
 * order within a category. Cells are made on demand from the snapshot and the records, and
 * HeadlinesInListOrder picks headlines by number from a freshly built list.
 */
#include "views/headline_list.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "acquire/categories.h"
#include "store/layouts.h"

namespace kranter::views {

int PreferencePercentage(bool has_row, int32_t aantal, int32_t gelezen) {
  // Example: 1 of 8 read is 12.5, which rounds to 12; 3 of 8 is 37.5, which rounds to 38.
  if (!has_row || aantal == 0) return 100;
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int>(std::nearbyint(100.0 * gelezen / aantal));
}

PercentageTable::PercentageTable(store::Table& voorkeuren) {
  const int cat = voorkeuren.FieldIndexOf(store::layout::kCat);
  const int aantal = voorkeuren.FieldIndexOf(store::layout::kAantal);
  const int gelezen = voorkeuren.FieldIndexOf(store::layout::kGelezen);
  for (voorkeuren.First(); !voorkeuren.Eof(); voorkeuren.Next()) {
    std::optional<int32_t> c = voorkeuren.IntAt(cat);
    // Rows without a category number are left out, so Of gives that category 100.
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
    // Only ASCII a-z is folded; bytes above 127 compare by unsigned value, so they sort after
    // every ASCII byte.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

namespace {

constexpr int32_t kDense = 1000;  // the site's category numbers
constexpr int32_t kNoRecord = -1;

// The order of the list's two stable sorts: percentage text descending, then
// `cat` text ascending; equal rows keep their order.
bool ListOrderBefore(const CategoryRecord& a, const CategoryRecord& b) {
  int by_voorkeur = CompareListText(a.voorkeur, b.voorkeur);
  // Texts, not numbers, decide: "100" comes before "042" because '1' is above '0', and with equal
  // percentages cat "10" comes before "9".
  if (by_voorkeur != 0) return by_voorkeur > 0;
  return CompareListText(a.cat, b.cat) < 0;
}

CategoryRecord MakeRecord(int32_t category, const PercentageTable& percentages) {
  int percentage = percentages.Of(category);
  return {category, std::to_string(category), acquire::CategoryNames[category], PaddedPercentage(percentage),
          percentage};
}

}  // namespace

HeadlineList HeadlineList::Build(store::Table& nieuws, store::Table& voorkeuren) {
  PercentageTable percentages(voorkeuren);
  HeadlineList list;
  list.nr_ = nieuws.FieldIndexOf(store::layout::kNr);
  list.cat_ = nieuws.FieldIndexOf(store::layout::kCat);
  list.onderwerp_ = nieuws.FieldIndexOf(store::layout::kOnderwerp);
  // dense_ maps each category below kDense straight to its record slot; kNoRecord marks one not
  // seen yet.
  list.dense_.assign(kDense, kNoRecord);
  std::vector<CategoryRecord> records;
  std::vector<size_t> counts;
  std::vector<std::pair<int32_t, size_t>> others;  // categories outside the dense range
  // Gives a category's record slot, creating the record and a zero count on first sight, so
  // records lie in order of first appearance in the table.
  auto slot_of = [&](int32_t category) -> size_t {
    if (category >= 0 && category < kDense && list.dense_[category] != kNoRecord) {
      return static_cast<size_t>(list.dense_[category]);
    }
    for (const auto& [c, slot] : others) {
      if (c == category) return slot;
    }
    records.push_back(MakeRecord(category, percentages));
    counts.push_back(0);
    size_t slot = records.size() - 1;
    if (category >= 0 && category < kDense) {
      list.dense_[category] = static_cast<int32_t>(slot);
    } else {
      others.push_back({category, slot});
    }
    return slot;
  };
  const std::vector<uint32_t> table_rows = nieuws.VisibleRows();
  // Every later cell is read from this snapshot, taken after the visible rows were listed, not
  // from the live table.
  list.table_ = nieuws.Snapshot();
  std::vector<uint32_t> row_slots(table_rows.size());
  for (size_t i = 0; i < table_rows.size(); ++i) {
    // A row with no category number counts as category 0.
    size_t slot = slot_of(list.table_->IntAt(table_rows[i], list.cat_).value_or(0));
    ++counts[slot];
    row_slots[i] = static_cast<uint32_t>(slot);
  }
  // Both sort keys depend on the category alone, so the stable sorts' order is:
  // the categories in key order, each with its rows in table order. Ranking the
  // few categories and placing every row by rank does that in linear time.
  std::vector<size_t> order(records.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ListOrderBefore(records[a], records[b]); });
  std::vector<size_t> next(records.size());
  size_t at = 0;
  // Running sums over the ranked categories give each its first position. Example: A with 3 rows,
  // B with 2; if B ranks first, next[B] = 0 and next[A] = 2, so B fills positions 0-1 and A 2-4.
  for (size_t k : order) {
    next[k] = at;
    at += counts[k];
  }
  list.rows_.resize(table_rows.size());
  // next[slot] moves on with each row placed, so the rows of one category keep table order.
  for (size_t i = 0; i < table_rows.size(); ++i) list.rows_[next[row_slots[i]]++] = table_rows[i];
  list.categories_ = std::move(records);
  return list;
}

int32_t HeadlineList::CategoryNumber(size_t index) const {
  return table_->IntAt(rows_[index], cat_).value_or(0);
}

const CategoryRecord& HeadlineList::RecordOf(int32_t category) const {
  if (category >= 0 && category < kDense && dense_[category] != kNoRecord) {
    return categories_[dense_[category]];
  }
  for (const CategoryRecord& r : categories_) {
    if (r.category == category) return r;
  }
  // Only a closed table gives a row a category it did not have.
  static const CategoryRecord kNone{0, "", "", "", 0};
  // The fallback has empty texts and a percentage of 0.
  return kNone;
}

const CategoryRecord& HeadlineList::CategoryOf(size_t index) const { return RecordOf(CategoryNumber(index)); }

std::string HeadlineList::Cell(size_t index, int column) const {
  // Once the snapshot is no longer valid, every column gives an empty string.
  if (!table_->valid()) return std::string();
  switch (column) {
    case 0:
      return std::string(table_->TextAt(rows_[index], onderwerp_));
    case 1:
      return CategoryOf(index).cat;
    case 2:
      return CategoryOf(index).categorie;
    case 3:
      return std::to_string(table_->IntAt(rows_[index], nr_).value_or(0));
    default:
      return CategoryOf(index).voorkeur;
  }
}

std::string_view HeadlineList::HeadlineOfTableRow(uint32_t table_row) const {
  return table_->valid() ? table_->TextAt(table_row, onderwerp_) : std::string_view();
}

ListRow HeadlineList::Row(size_t index) const {
  // Only Row checks the index; Cell and the other accessors expect one below size().
  if (index >= rows_.size()) throw std::out_of_range("headline list row");
  return {Cell(index, 0), Cell(index, 1), Cell(index, 2), Cell(index, 3), Cell(index, 4)};
}

std::vector<std::string> HeadlinesInListOrder(store::Table& nieuws, store::Table& voorkeuren,
                                              const std::vector<int32_t>& numbers) {
  std::unordered_set<int32_t> wanted(numbers.begin(), numbers.end());
  const HeadlineList list = HeadlineList::Build(nieuws, voorkeuren);
  std::vector<std::string> headlines;
  // A number is taken only at its first row in list order, since erase then empties it from
  // wanted, so each headline appears once; the loop ends as soon as every wanted number is found.
  for (size_t i = 0; i < list.size() && !wanted.empty(); ++i) {
    if (wanted.erase(static_cast<int32_t>(std::stol(list.Cell(i, 3))))) headlines.push_back(list.Cell(i, 0));
  }
  return headlines;
}

}  // namespace kranter::views
