#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "site_catalogue.h"

namespace dagblik_sim {

/// What makes one simulated site differ from another.
struct SiteConfig {
  uint64_t seed = 1;
  int64_t initial_headlines = 1000;  ///< published before tick 0
  bool glitches = true;              ///< whether broken links ever appear
};

/// Page numbers: the front page, then the section pages in kSectionPages order.
inline constexpr int kFrontPage = 0;
inline constexpr int kPageCount = 1 + static_cast<int>(kSectionPages.size());

inline constexpr size_t kFrontPageSize = 30;
inline constexpr size_t kSectionPageSize = 40;
/// Keeps every article number within 8 digits.
inline constexpr int64_t kMaxHeadlines = 30'000'000;
/// Ticks during which one glitch (a broken link on one page) lasts.
inline constexpr int64_t kGlitchWindowTicks = 12;

/// One headline as the site shows it at some tick.
struct Headline {
  int64_t index = 0;   ///< publication order, 0 for the oldest
  int32_t number = 0;  ///< article number: positive, rising with index
  const SiteCategory* category = nullptr;
  std::string text;  ///< Windows-1252, as it stands in the link
  std::string slug;  ///< page name in the link address; kept when the text changes
  bool revised = false;
  int section = kNoSection;        ///< section page that files it
  int extra_section = kNoSection;  ///< another section page that also lists it
};

/// The news site as a pure function of (config, tick): no state changes after
/// construction, so one model serves all request threads and tests can ask
/// for any moment directly. Time is counted in ticks; the site publishes one
/// new headline per tick, and the server decides how long a tick lasts.
class SiteModel {
 public:
  explicit SiteModel(SiteConfig config);

  /// Headlines published up to and including `tick`.
  int64_t HeadlineCount(int64_t tick) const;

  /// Headline `index` as it reads at `tick`; index must be below
  /// HeadlineCount(tick).
  Headline HeadlineAt(int64_t index, int64_t tick) const;

  /// The published headline with this article number, if any.
  std::optional<Headline> FindHeadline(int64_t number, int64_t tick) const;

  /// The headlines `page` lists at `tick`, newest first.
  std::vector<Headline> ListedOn(int page, int64_t tick) const;

  /// The page that carries a broken headline link at `tick`, if any. Such a
  /// link makes a strict reader give up on the page, so glitches are rare,
  /// last kGlitchWindowTicks, and never happen in the first window.
  std::optional<int> GlitchPage(int64_t tick) const;

  /// HTML of the front page or a section page, Windows-1252.
  std::string RenderPage(int page, int64_t tick) const;

  /// HTML of an article page, or nothing for an unknown number.
  std::optional<std::string> RenderArticle(int64_t number, int64_t tick) const;

 private:
  struct Placement;
  Placement PlacementOf(int64_t index) const;
  int64_t NumberOf(int64_t index) const;
  int64_t RevisionTick(int64_t index) const;
  bool IsListedOn(int page, const Placement& placement) const;
  std::string RenderItems(const std::vector<Headline>& headlines, int page, int64_t tick) const;
  std::string RenderItem(const Headline& headline) const;
  std::string RenderBrokenLink(int page, int64_t tick) const;
  std::string RenderSidebar(const std::vector<Headline>& headlines, int64_t tick) const;
  uint64_t HashOf(int64_t key, uint64_t salt) const;

  SiteConfig config_;
  int64_t first_number_;
  uint64_t text_offset_;
};

}  // namespace dagblik_sim
