#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/ports.h"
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

/// Builds one list row per visible row of `nieuws`, in table order, and sorts
/// them as the two stable sorts of the list do: by percentage text descending,
/// then by `cat` text ascending, then table order.
std::vector<shell::ListRow> BuildHeadlineRows(store::Table& nieuws, store::Table& voorkeuren);

/// The headlines of the visible rows of `nieuws` whose number is in `numbers`,
/// each once, in the order the list shows them.
std::vector<std::string> HeadlinesInListOrder(store::Table& nieuws, store::Table& voorkeuren,
                                              const std::vector<int32_t>& numbers);

/// Sorts `rows` in place: the list's two stable sorts in one.
void SortHeadlineRows(std::vector<shell::ListRow>& rows);

}  // namespace kranter::views
