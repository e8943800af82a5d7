#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "views/headline_list.h"

namespace kranter::views {

/// `text` (Windows-1252) as the list's search compares it: ASCII letters in
/// lower case, and every accented letter as its plain lower-case letter
/// ("É", "é" and "ë" all read "e"; "ß", "æ" and "œ" stay themselves).
std::string FoldForSearch(std::string_view text);

/// The positions in `list` of the rows whose headline or category name
/// contains `query`, compared folded, in the list's order. An empty query
/// matches every row. With `among` only those positions (ascending) are
/// looked at: a query that extends the previous one narrows its matches.
std::vector<uint32_t> SearchList(const HeadlineList& list, std::string_view query,
                                 const std::vector<uint32_t>* among = nullptr);

}  // namespace kranter::views
