#include "acquire/headline_parser.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/text.h"
#include "store/layouts.h"

namespace kranter::acquire {
namespace {

constexpr std::string_view kPageEnd = ".html\">";
constexpr size_t kHeadlineWidth = store::layout::kOnderwerpWidth;

std::optional<int32_t> WholeNumber(std::string_view text) {
  try {
    return text::StrToInt(text);
  } catch (const KranterError&) {
    return std::nullopt;
  }
}

// Blanks at the end, then blanks at the start, then line feeds at the start;
// nothing else (a carriage return or the blanks after a line feed stay).
std::string_view TrimHeadline(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return text;
}

struct Link {
  int32_t number = 0;
  int32_t category = 0;
  std::string_view headline;
};

/// Cuts the next link out of `rest` (which starts right after a marker) and
/// moves `rest` on. Empty when the link is to be skipped.
std::optional<Link> CutLink(std::string_view& rest) {
  Link link;
  // The item number: at most eight characters before a slash.
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash > 8) return std::nullopt;
  std::optional<int32_t> number = WholeNumber(rest.substr(0, slash));
  if (!number) return std::nullopt;
  link.number = *number;
  rest.remove_prefix(slash + 1);

  // The category: everything up to the next slash; rest is not shortened.
  slash = rest.find('/');
  std::string_view category = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
  if (!category.empty()) {
    std::optional<int32_t> value = WholeNumber(category);
    if (!value) return std::nullopt;
    link.category = *value;
  }

  size_t end = rest.find(kPageEnd);
  rest.remove_prefix(std::min(rest.size(), end == std::string_view::npos ? 6 : end + kPageEnd.size()));

  // The text runs up to "</a>"; another tag before it skips the link.
  size_t lt = rest.find('<');
  std::string_view after = lt == std::string_view::npos ? rest : rest.substr(lt + 1);
  if (after.substr(0, 3) != "/a>") return std::nullopt;
  link.headline = TrimHeadline(rest.substr(0, lt == std::string_view::npos ? 0 : lt));
  // A text the table would keep as nothing (a zero byte first) is empty too.
  if (store::ApplyTextRules(link.headline, kHeadlineWidth).empty()) return std::nullopt;
  if (link.number == 0 || link.category == 0) return std::nullopt;
  return link;
}

const char* TickStatus(store::Usettings& settings, int32_t category) {
  return settings.IsCategoryUnticked(category) ? store::layout::kStatusOngelezen
                                               : store::layout::kStatusNieuw;
}

void CountNewItem(store::Table& voorkeuren, int32_t category) {
  if (voorkeuren.Locate(store::layout::kCat, category)) {
    voorkeuren.Edit();
    voorkeuren.SetField(store::layout::kAantal,
                        voorkeuren.FieldByName(store::layout::kAantal).is_int()
                            ? voorkeuren.FieldByName(store::layout::kAantal).AsInt() + 1
                            : 1);
  } else {
    voorkeuren.Append();
    voorkeuren.SetField(store::layout::kCat, category);
    voorkeuren.SetField(store::layout::kAantal, 1);
    voorkeuren.SetField(store::layout::kGelezen, 0);
  }
  voorkeuren.Post();
  voorkeuren.Commit();
}

void StoreLink(const Link& link, store::Table& nieuws, store::Table& voorkeuren, store::Usettings& settings,
               std::vector<int32_t>* stored_new) {
  // Compare with the text as the table keeps it, so an unchanged headline of
  // more than 200 characters is not reset on every pass.
  std::string headline(link.headline);
  bool known = nieuws.Locate(store::layout::kNr, link.number);
  if (known) {
    std::string_view stored_as = store::ApplyTextRules(headline, kHeadlineWidth);
    if (nieuws.FieldByName(store::layout::kOnderwerp) == store::Value(std::string(stored_as)) &&
        nieuws.FieldByName(store::layout::kCat) == store::Value(link.category)) {
      return;
    }
  }
  // The tick is read before the row is touched, so a broken tick setting
  // leaves no half-stored row without a status behind.
  const char* status = TickStatus(settings, link.category);
  if (stored_new && status == std::string_view(store::layout::kStatusNieuw))
    stored_new->push_back(link.number);
  if (known) {
    nieuws.Edit();
    nieuws.SetField(store::layout::kOnderwerp, headline);
    nieuws.SetField(store::layout::kCat, link.category);
    nieuws.SetField(store::layout::kStatus, status);
    nieuws.Post();
    nieuws.Commit();
    return;
  }
  nieuws.Append();
  nieuws.SetField(store::layout::kNr, link.number);
  nieuws.SetField(store::layout::kCat, link.category);
  nieuws.SetField(store::layout::kOnderwerp, headline);
  nieuws.SetField(store::layout::kStatus, status);
  nieuws.Post();
  nieuws.Commit();
  CountNewItem(voorkeuren, link.category);
}

}  // namespace

void ParseHeadlines(std::string_view page, store::Table& nieuws, store::Table& voorkeuren,
                    store::Usettings& settings, std::vector<int32_t>* stored_new) {
  std::string_view rest = page;
  int32_t last_link_number = 0;
  for (;;) {
    size_t marker = rest.find(NewsMarker);
    if (marker == std::string_view::npos) return;
    rest.remove_prefix(marker + NewsMarker.size());
    std::optional<Link> link = CutLink(rest);
    if (!link) continue;
    nieuws.SetFiltered(false);
    // A link that repeats the number of the link just before it is dropped.
    if (link->number == last_link_number) continue;
    last_link_number = link->number;
    StoreLink(*link, nieuws, voorkeuren, settings, stored_new);
  }
}

}  // namespace kranter::acquire
