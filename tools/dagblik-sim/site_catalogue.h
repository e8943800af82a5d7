#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim_random.h"

namespace dagblik_sim {

/// The phrase bank a headline is written from.
enum class Topic { kBinnenland, kBuitenland, kEconomie, kNet, kAchterklap, kFilm, kSport, kVerkeer, kWerk };
inline constexpr int kTopicCount = 9;

/// One of the eight section pages the reader polls after the front page.
struct SectionPage {
  int n;                   ///< the page's "n" query value
  int c;                   ///< the page's "c" query value, also its own category
  std::string_view title;  ///< heading shown on the page (ASCII)
  int weight;              ///< share of new headlines filed under this section
};

/// The eight section pages, in the order the reader polls them.
inline constexpr std::array<SectionPage, 8> kSectionPages = {{
    {100, 10, "Binnenland", 10},
    {99, 30, "Economie", 8},
    {224, 50, "Net", 6},
    {125, 60, "Achterklap", 4},
    {127, 71, "Film", 4},
    {149, 40, "Sport", 8},
    {169, 73, "Auto", 3},
    {211, 77, "Werk", 3},
}};

/// Share of new headlines filed under no section: only the front page lists them.
inline constexpr int kFrontOnlyWeight = 1;
inline constexpr int kNoSection = -1;

/// A category the site files articles under.
struct SiteCategory {
  int number;
  std::string_view name_utf8;  ///< the label the site prints, UTF-8
  int section;                 ///< index into kSectionPages, or kNoSection
  Topic topic;
};

/// The category with this number, or nullptr when the site has none.
const SiteCategory* FindCategory(int number);

/// Index into kSectionPages of the page with these query values.
std::optional<int> FindSectionPage(int64_t n, int64_t c);

/// Draws the category of a new headline. Most land in a section's own
/// category, so each section page is dominated by it.
const SiteCategory& PickCategory(Rng& rng);

}  // namespace dagblik_sim
