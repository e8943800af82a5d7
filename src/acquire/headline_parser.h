#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/settings.h"
#include "store/table.h"

namespace kranter::acquire {

/// The text that opens every headline link of the site.
inline constexpr std::string_view NewsMarker = "<a class=\"link\" href=\"/news/";

/// Stores every headline link of `page` in `nieuws`: a new item with status
/// "nieuw" (or "ongelezen" when its category is unticked) and one more in its
/// category's `aantal` in `voorkeuren`; a known item whose text or category
/// changed is updated and gets that status again. Links that do not have the
/// expected shape, whose number or category is not a whole number, or whose
/// text is empty are skipped. Fails (after storing the links before it) when a
/// category's tick setting is not a whole number or a table operation fails.
/// The numbers of the items stored with status "nieuw" go to `stored_new`
/// when given.
void ParseHeadlines(std::string_view page, store::Table& nieuws, store::Table& voorkeuren,
                    store::Usettings& settings, std::vector<int32_t>* stored_new = nullptr);

}  // namespace kranter::acquire
