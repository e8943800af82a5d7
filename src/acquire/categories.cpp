/*
 * Holds the program-wide table from category number to name: Fill loads the fixed pairs into a
 * 1000-slot array, and operator[] reads them back by number. Until Fill runs, every slot holds a
 * default-constructed empty string, so lookups give no names.
 */
#include "acquire/categories.h"

#include <utility>

namespace kranter::acquire {

CategoryNameTable CategoryNames;

namespace {

// Pairs of category number and name. Every number lies within 1 to 999, so each one lands in a
// slot of names_. Two numbers may carry the same name, as 119 and 122 do.
const std::pair<int, const char*> kNamed[] = {
    {10, "binnenland-algemeen"},
    {11, "binnenland-politiek"},
    {12, "binnenland-lokaal"},
    {13, "binnenland-criminaliteit"},
    {14, "binnenland-politie"},
    {15, "binnenland-rechtszaken"},
    {16, "binnenland-energie"},
    {19, "binnenland-ramp"},
    {20, "buitenland-algemeen"},
    {21, "buitenland-europa"},
    {22, "buitenland-vs"},
    {23, "buitenland-midden-oosten"},
    {24, "buitenland-azi\xEB"},
    {25, "buitenland-afrika"},
    {29, "buitenland-ramp"},
    {30, "economie-algemeen"},
    {31, "economie-macro"},
    {32, "economie-groot bedrijven"},
    {33, "economie-mkb"},
    {34, "economie-politiek"},
    {35, "economie-beurs"},
    {36, "economie-arbeid"},
    {37, "economie-consumenten"},
    {38, "economie-energie"},
    {40, "sport-algemeen"},
    {41, "sport-voetbal nl"},
    {42, "sport-voetbal int competitie"},
    {43, "sport-voetbal int"},
    {44, "sport-voetbal europa cup"},
    {45, "sport-wielrennen"},
    {46, "sport-schaatsen"},
    {47, "sport-autosport"},
    {48, "sport-tennis"},
    {50, "net-algemeen"},
    {51, "net-telecom"},
    {52, "net-politiek"},
    {53, "net-virus"},
    {54, "net-muziek/film"},
    {55, "net-games"},
    {56, "net-wetenschap"},
    {57, "net-e-business"},
    {60, "achterklap-algemeen"},
    {61, "achterklap-nederland"},
    {62, "achterklap-internationaal"},
    {63, "achterklap-koningshuis"},
    {70, "overig-algemeen"},
    {71, "overig-film"},
    {73, "overig-auto"},
    {74, "overig-weer"},
    {75, "overig-verkeer"},
    {77, "overig-werk"},
    {80, "wetenschap"},
    {81, "wetenschap-ruimte"},
    {90, "athene2004"},
    {96, "colofon"},
    {98, "voorpagina"},
    {99, "archief"},
    {110, "financieel-overig"},
    {111, "financieel-sparen"},
    {113, "financieel-belastingen"},
    {114, "financieel-verzekeringen"},
    {115, "financieel-salaris"},
    {116, "financieel-krediet"},
    {117, "financieel-hypotheek"},
    {118, "financieel-pensioen"},
    {119, "opmerkelijk"},
    {120, "EK 2004"},
    {122, "opmerkelijk"},
    {131, "plugged-telecom"},
    {132, "plugged-geluid"},
    {140, "Boek"},
    {155, "RSS"},
    {600, "tvfilm"},
    {900, "nieuwsbrief"},
    {951, "kolommer"},
};

// Returned by reference for numbers outside the range, so it must outlive every caller, which an
// object at namespace scope does.
const std::string kNoName;

}  // namespace

void CategoryNameTable::Fill() {
  // Clearing first means that the numbers the list skips, such as 17 or 18, end up empty whatever
  // they held before.
  for (std::string& name : names_) name.clear();
  for (const auto& [number, name] : kNamed) names_[number] = name;
}

const std::string& CategoryNameTable::operator[](int number) const {
  // This check keeps the index inside the 1000-element array. Both 0 and 1000 give the empty name,
  // and 999 reads the last slot.
  if (number < 1 || number > kSlots) return kNoName;
  return names_[number];
}

}  // namespace kranter::acquire
