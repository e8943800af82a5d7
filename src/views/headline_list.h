#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/table.h"

namespace kranter::views {

/// A category's preference percentage: 100 x gelezen / aantal, rounded to the
/// nearest whole number with an exact half going to the even neighbour; 100
/// when the category has no counter row or its `aantal` is 0.
int PreferencePercentage(bool has_row, int32_t aantal, int32_t gelezen);

/// The percentage of every category in `voorkeuren`, looked up once per
/// redraw rather than once per row. Categories without a row give 100.
class PercentageTable {
 public:
  explicit PercentageTable(store::Table& voorkeuren);
  int Of(int32_t category) const;

 private:
  std::vector<std::pair<int32_t, int>> sorted_;  // category, percentage
};

/// "005", "042", "100", "125": at least three digits, padded with "0".
std::string PaddedPercentage(int percentage);

/// The list's text comparison: ASCII letters folded to upper case, then the
/// first differing byte decides; a prefix is the lesser.
int CompareListText(std::string_view a, std::string_view b);

/// One row of the headline list as text: the caption and the four sub-items.
struct ListRow {
  std::string onderwerp;  ///< column 0
  std::string cat;        ///< column 1 (hidden)
  std::string categorie;  ///< column 2
  std::string nummer;     ///< column 3 (hidden)
  std::string voorkeur;   ///< column 4, drawn as a bar
};

/// What every row of one category shows alike, worked out once per redraw.
struct CategoryRecord {
  int32_t category = 0;
  std::string cat;        ///< the number as text
  std::string categorie;  ///< its name; empty when the catalogue has none
  std::string voorkeur;   ///< the padded percentage text
  int percentage = 100;   ///< the bar's value
};

/// The headline list's content without its texts: per shown row only the
/// table's row number, in display order, plus one record per category. A cell
/// is made when it is asked for. Rows keep the values they had when the list
/// was built, also when the table is edited afterwards (the table keeps the
/// old cells of an edited row for it); after the table is closed every cell is
/// empty.
class HeadlineList {
 public:
  HeadlineList() = default;

  /// One row per visible row of `nieuws`, ordered as the list's two stable
  /// sorts leave them: percentage text descending, then `cat` text ascending,
  /// then table order.
  static HeadlineList Build(store::Table& nieuws, store::Table& voorkeuren);

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  /// The text of `column` (0 to 4) of the row at `index` (below size()).
  std::string Cell(size_t index, int column) const;
  /// The five cells of the row at `index`; throws std::out_of_range past the end.
  ListRow Row(size_t index) const;
  /// The category record of the row at `index`.
  const CategoryRecord& CategoryOf(size_t index) const;
  /// The headline of the row at `index`, without a copy; valid as long as the list.
  std::string_view HeadlineText(size_t index) const { return HeadlineOfTableRow(rows_[index]); }
  /// The headline of the table's row `table_row` (below table_rows()), as the list knows it.
  std::string_view HeadlineOfTableRow(uint32_t table_row) const;
  /// The category record of the table's row `table_row`.
  const CategoryRecord& CategoryOfTableRow(uint32_t table_row) const {
    return RecordOf(table_->IntAt(table_row, cat_).value_or(0));
  }
  /// The rows of the table the list was built from.
  size_t table_rows() const { return table_ && table_->valid() ? table_->row_count() : 0; }
  /// The table row shown at `index`.
  uint32_t table_row(size_t index) const { return rows_[index]; }
  const std::vector<CategoryRecord>& categories() const { return categories_; }

 private:
  int32_t CategoryNumber(size_t index) const;
  const CategoryRecord& RecordOf(int32_t category) const;

  std::shared_ptr<const store::RowSnapshot> table_;
  int nr_ = -1, cat_ = -1, onderwerp_ = -1;
  std::vector<uint32_t> rows_;
  std::vector<CategoryRecord> categories_;
  std::vector<int32_t> dense_;  // category number below kDense -> record
};

/// The headlines of the visible rows of `nieuws` whose number is in `numbers`,
/// each once, in the order the list shows them.
std::vector<std::string> HeadlinesInListOrder(store::Table& nieuws, store::Table& voorkeuren,
                                              const std::vector<int32_t>& numbers);

}  // namespace kranter::views
