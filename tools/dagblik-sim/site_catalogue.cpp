/*
 * Holds the fixed table of site categories, each with its number, name, section page and topic.
 * For a new headline it picks a section by weight, then usually that section's own category,
 * otherwise one filed under it. Every draw goes through the caller's Rng, so the same generator
 * state always gives the same category. Lookups find a category by number and a section page by
 * its n and c pair.
 */
#include "site_catalogue.h"

#include <vector>

namespace dagblik_sim {
namespace {

using T = Topic;

// Sections 0-7 follow kSectionPages. Foreign news has no section page of its
// own on this site; it is filed with the home news.
constexpr SiteCategory kCategories[] = {
    {10, "binnenland-algemeen", 0, T::kBinnenland},
    {11, "binnenland-politiek", 0, T::kBinnenland},
    {12, "binnenland-lokaal", 0, T::kBinnenland},
    {13, "binnenland-criminaliteit", 0, T::kBinnenland},
    {14, "binnenland-politie", 0, T::kBinnenland},
    {15, "binnenland-rechtszaken", 0, T::kBinnenland},
    {16, "binnenland-energie", 0, T::kBinnenland},
    {19, "binnenland-ramp", 0, T::kBinnenland},
    {20, "buitenland-algemeen", 0, T::kBuitenland},
    {21, "buitenland-europa", 0, T::kBuitenland},
    {22, "buitenland-vs", 0, T::kBuitenland},
    {23, "buitenland-midden-oosten", 0, T::kBuitenland},
    {24, "buitenland-azië", 0, T::kBuitenland},
    {25, "buitenland-afrika", 0, T::kBuitenland},
    {29, "buitenland-ramp", 0, T::kBuitenland},
    {30, "economie-algemeen", 1, T::kEconomie},
    {31, "economie-macro", 1, T::kEconomie},
    {32, "economie-groot bedrijven", 1, T::kEconomie},
    {33, "economie-mkb", 1, T::kEconomie},
    {34, "economie-politiek", 1, T::kEconomie},
    {35, "economie-beurs", 1, T::kEconomie},
    {36, "economie-arbeid", 1, T::kWerk},
    {37, "economie-consumenten", 1, T::kEconomie},
    {38, "economie-energie", 1, T::kEconomie},
    {110, "financieel-overig", 1, T::kEconomie},
    {111, "financieel-sparen", 1, T::kEconomie},
    {113, "financieel-belastingen", 1, T::kEconomie},
    {116, "financieel-krediet", 1, T::kEconomie},
    {117, "financieel-hypotheek", 1, T::kEconomie},
    {118, "financieel-pensioen", 1, T::kEconomie},
    {50, "net-algemeen", 2, T::kNet},
    {51, "net-telecom", 2, T::kNet},
    {52, "net-politiek", 2, T::kNet},
    {53, "net-virus", 2, T::kNet},
    {54, "net-muziek/film", 2, T::kNet},
    {55, "net-games", 2, T::kNet},
    {56, "net-wetenschap", 2, T::kNet},
    {57, "net-e-business", 2, T::kNet},
    {80, "wetenschap", 2, T::kNet},
    {81, "wetenschap-ruimte", 2, T::kNet},
    {131, "plugged-telecom", 2, T::kNet},
    {155, "RSS", 2, T::kNet},
    {60, "achterklap-algemeen", 3, T::kAchterklap},
    {61, "achterklap-nederland", 3, T::kAchterklap},
    {62, "achterklap-internationaal", 3, T::kAchterklap},
    {63, "achterklap-koningshuis", 3, T::kAchterklap},
    {119, "opmerkelijk", 3, T::kAchterklap},
    {122, "opmerkelijk", 3, T::kAchterklap},
    {71, "overig-film", 4, T::kFilm},
    {140, "Boek", 4, T::kFilm},
    {600, "tvfilm", 4, T::kFilm},
    {40, "sport-algemeen", 5, T::kSport},
    {41, "sport-voetbal nl", 5, T::kSport},
    {42, "sport-voetbal int competitie", 5, T::kSport},
    {43, "sport-voetbal int", 5, T::kSport},
    {44, "sport-voetbal europa cup", 5, T::kSport},
    {45, "sport-wielrennen", 5, T::kSport},
    {46, "sport-schaatsen", 5, T::kSport},
    {47, "sport-autosport", 5, T::kSport},
    {48, "sport-tennis", 5, T::kSport},
    {90, "athene2004", 5, T::kSport},
    {120, "EK 2004", 5, T::kSport},
    {73, "overig-auto", 6, T::kVerkeer},
    {74, "overig-weer", 6, T::kVerkeer},
    {75, "overig-verkeer", 6, T::kVerkeer},
    {77, "overig-werk", 7, T::kWerk},
    {70, "overig-algemeen", 7, T::kWerk},
    {98, "voorpagina", kNoSection, T::kBinnenland},
    {951, "kolommer", kNoSection, T::kEconomie},
};

// Chance, in percent, that a headline of a section gets the section's own
// category rather than one of its sub-categories.
constexpr uint64_t kOwnCategoryPercent = 75;

// The categories filed under each section, the last entry for kNoSection.
using CategoryList = std::vector<const SiteCategory*>;
// The lists are built once on first use and hold pointers into kCategories, which has static
// storage, so the returned references stay valid. Each list keeps table order, which keeps draws
// repeatable.
const CategoryList& CategoriesOf(int section) {
  static const std::array<CategoryList, kSectionPages.size() + 1> kBySection = [] {
    std::array<CategoryList, kSectionPages.size() + 1> lists;
    for (const SiteCategory& category : kCategories) {
      // Sections count from 0, so kNoSection goes to the extra last slot, which here collects
      // voorpagina and kolommer.
      size_t slot =
          category.section == kNoSection ? kSectionPages.size() : static_cast<size_t>(category.section);
      lists[slot].push_back(&category);
    }
    return lists;
  }();
  return kBySection[section == kNoSection ? kSectionPages.size() : static_cast<size_t>(section)];
}

// Draws in [0, total) and walks the weights. E.g. if the first two weights were 3 and 2, a draw of
// 4 falls past the first (4-3=1) and into the second (1-2=-1), giving section 1. A draw beyond all
// section weights falls into kFrontOnlyWeight and returns kNoSection.
int PickSection(Rng& rng) {
  int total = kFrontOnlyWeight;
  for (const SectionPage& page : kSectionPages) total += page.weight;
  auto draw = static_cast<int>(rng.Below(static_cast<uint64_t>(total)));
  for (size_t i = 0; i < kSectionPages.size(); ++i) {
    draw -= kSectionPages[i].weight;
    if (draw < 0) return static_cast<int>(i);
  }
  return kNoSection;
}

}  // namespace

// Linear scan; an unknown number gives nullptr. The numbers in the table are unique, so the first
// match is the only one.
const SiteCategory* FindCategory(int number) {
  for (const SiteCategory& category : kCategories) {
    if (category.number == number) return &category;
  }
  return nullptr;
}

// Both n and c must match; the result is the page's index in kSectionPages.
std::optional<int> FindSectionPage(int64_t n, int64_t c) {
  for (size_t i = 0; i < kSectionPages.size(); ++i) {
    if (kSectionPages[i].n == n && kSectionPages[i].c == c) return static_cast<int>(i);
  }
  return std::nullopt;
}

const SiteCategory& PickCategory(Rng& rng) {
  int section = PickSection(rng);
  // Below(100) gives 0 to 99, so 75 of the 100 values take the section's own category c;
  // kNoSection always goes to the list instead.
  if (section != kNoSection && rng.Below(100) < kOwnCategoryPercent) {
    return *FindCategory(kSectionPages[static_cast<size_t>(section)].c);
  }
  const CategoryList& choices = CategoriesOf(section);
  // For kNoSection this is a choice between the two listed categories, voorpagina and kolommer.
  return *choices[rng.Below(choices.size())];
}

}  // namespace dagblik_sim
