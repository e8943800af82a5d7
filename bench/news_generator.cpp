/*
 * Builds deterministic synthetic news rows for the benchmarks. Fixed word lists feed
 * HeadlineMaker, whose single xorshift state drives every random pick. AppendNews draws each row's
 * number gap, category, headline and status from one maker in a fixed order. Reordering those
 * calls changes every table a given seed produces.
 */
#include "bench/news_generator.h"

#include "store/layouts.h"

namespace kranter::bench {
namespace {

// Windows-1252 bytes: \xE9 e-acute, \xEB e-diaeresis, \xEF i-diaeresis,
// \xFC u-diaeresis, \xE7 c-cedilla, \xE8 e-grave, \x80 euro sign, \x96 en dash.
// A literal is split ("\xEB" "n") wherever a hex digit would follow an escape.
const std::vector<const char*> kPrefixes = {
    "",
    "",
    "",
    "",
    "Kabinet: ",
    "LIVE: ",
    "Column: ",
    "Update: ",
    "Analyse: ",
    "Opmerkelijk: ",
    "Belgi\xEB: ",
    "Europa: ",
};

// Subjects open each headline and, with one chance in three, also follow a joiner as filler.
const std::vector<const char*> kSubjects = {
    "Kabinet",
    "Tweede Kamer",
    "Ahold & Delhaize",
    "KPN",
    "Ajax",
    "PSV",
    "Feyenoord",
    "Oranje",
    "Koningin",
    "Politie",
    "Brandweer",
    "De Nederlandsche Bank",
    "Philips",
    "Shell",
    "Rijkswaterstaat",
    "Minister van Financi\xEB"
    "n",
    "Het Openbaar Ministerie",
    "Vakbonden",
    "Boeren",
    "Cura\xE7"
    "ao",
    "Pati\xEB"
    "nten",
    "Premier",
    "De gemeente 's-Hertogenbosch",
    "Buren",
    "M&M's",
    "Studenten",
    "Caf\xE9"
    "-eigenaren",
    "Wielrenner Kn\xFC"
    "ppel",
    "Een na\xEF"
    "eve belegger",
    "Zwemmers",
    "Het RIVM",
    "Supermarkten",
};

const std::vector<const char*> kVerbs = {
    "wil",        "krijgt",   "verliest", "wint",    "zoekt",  "eist",      "waarschuwt voor",
    "onderzoekt", "verhoogt", "schrapt",  "opent",   "sluit",  "steunt",    "verbiedt",
    "ontdekt",    "betaalt",  "vreest",   "belooft", "hervat", "stopt met",
};

const std::vector<const char*> kObjects = {
    "nieuwe financi\xEB"
    "le regels",
    "idee\xEB"
    "n voor \xE9\xE9"
    "n Europa",
    "\x80 5 miljoen",
    "een re\xFC"
    "nie in Z\xFC"
    "rich",
    "privacy van auto's",
    "foto's van de priv\xE9"
    "-vakantie",
    "ge\xEB"
    "vacueerde dorpen",
    "de co\xEB"
    "ffici\xEB"
    "nt van de pensioenen",
    "\"onaanvaardbare\" risico's",
    "cr\xE8"
    "me br\xFB"
    "l\xE9"
    "e in de kantine",
    "zee\xEB"
    "n van plastic",
    "de A2 bij Utrecht",
    "huurprijzen & hypotheken",
    "\"de grootste fout ooit\"",
    "baby's in de couveuse",
    "\xE9\xE9"
    "n op de drie scholen",
    "het WK in Belgi\xEB",
    "de euro \x96 weer",
    "een 'tijdelijke' oplossing",
    "knie\xEB"
    "n van de keeper",
    "extra geld voor zorg",
    "de dijken langs de Maas",
};

const std::vector<const char*> kJoiners = {
    " na ", " door ", " ondanks ", " met ", " en ", " & ", " in ", " over ", ", ", " \x96 ",
};

// Half the tails are empty, so about half the headlines end without one.
const std::vector<const char*> kTails = {
    "", "", "", "", " (update)", " - video", ": 'Dit is pas het begin'", " \"Wij zijn klaar\"",
};

}  // namespace

// Returns the store's own `nieuws` layout, so generated tables have the program's fields.
std::vector<store::FieldInfo> NewsFields() { return store::layout::NieuwsFields(); }

uint64_t HeadlineMaker::Bits() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The final multiply scrambles the shifted state. Below takes only the top 32 bits of the
  // result.
  return state_ * 0x2545F4914F6CDD1DULL;
}

std::string HeadlineMaker::Next() {
  // Below(121) yields 0..120; for example, top bits of 0x80000000 give 60, so the target is 100.
  const size_t target = 40 + Below(121);  // 40..160 bytes
  std::string h = Pick(kPrefixes);
  h += Pick(kSubjects);
  h += ' ';
  h += Pick(kVerbs);
  h += ' ';
  h += Pick(kObjects);
  // Each joined piece is a subject one time in three and an object otherwise. The loop stops at
  // the first length that reaches the target, so it can overshoot by one piece.
  while (h.size() < target) {
    h += Pick(kJoiners);
    h += Below(3) == 0 ? Pick(kSubjects) : Pick(kObjects);
  }
  h += Pick(kTails);
  if (h.size() > 160) {
    // Cut at a word boundary so the headline still reads as one.
    size_t cut = h.rfind(' ', 160);
    h.resize(cut != std::string::npos && cut >= 40 ? cut : 160);
  }
  while (!h.empty() && (h.back() == ' ' || h.back() == ',')) h.pop_back();
  while (h.size() < 40) h += " en meer";
  return h;
}

int32_t HeadlineMaker::NextCategory() {
  static const int32_t kBusy[] = {10, 11, 13, 20, 21, 22, 30, 35, 40, 41, 43, 45, 50, 51};
  static const int32_t kOther[] = {12,  14,  15,  16,  19,  23,  24,  25,  29,  31, 32, 33, 34,
                                   36,  37,  38,  42,  44,  46,  47,  48,  52,  53, 54, 55, 56,
                                   57,  60,  61,  62,  63,  70,  71,  73,  74,  75, 77, 80, 81,
                                   110, 111, 113, 114, 115, 116, 117, 118, 119, 122};
  // Two draws in three pick a busy section, and the rest pick from the long list.
  if (Below(3) != 0) return kBusy[Below(std::size(kBusy))];
  return kOther[Below(std::size(kOther))];
}

const char* HeadlineMaker::NextStatus() {
  // r runs from 0 to 99: 0–4 gives 5% "nieuw", 5–74 gives 70% "ongelezen", and 75–99 gives 25%
  // "gelezen".
  uint32_t r = Below(100);
  if (r < 5) return "nieuw";
  return r < 75 ? "ongelezen" : "gelezen";
}

void AppendNews(store::Table& news, size_t rows, uint64_t seed) {
  HeadlineMaker maker(seed);
  int32_t nr = 112000;
  for (size_t i = 0; i < rows; ++i) {
    // Gaps of 1 to 4 keep the numbers strictly rising, starting between 112001 and 112004.
    nr += 1 + static_cast<int32_t>(maker.Below(4));
    news.Append();
    news.SetField("nr", nr);
    news.SetField("cat", maker.NextCategory());
    news.SetField("onderwerp", maker.Next());
    news.SetField("status", maker.NextStatus());
    news.Post();
    // Committing every row, rather than once at the end, matches how the program stores headlines,
    // so the append timing includes it.
    news.Commit();
  }
}

}  // namespace kranter::bench
