/*
 * Simulates an advertising server over a fixed sponsor list. The sponsor's position in Sponsors()
 * is its banner number, counted from 1. Every banner is drawn and GIF-encoded once in the
 * constructor and kept in images_ at the same index. NextSnippet hands out snippets round-robin
 * through an atomic counter, and Snippet builds each one in the fixed order the reader's
 * positional parsing needs. BannerImage and SponsorPage serve the banner images and sponsor pages.
 * Atomic counters record snippets, images and clicks for Stats.
 */
#include "ad_model.h"

#include "page_templates.h"

namespace dagblik_sim {
namespace {

// These are the two colour sets of the last sponsor; passing a pointer to the second one makes
// that banner blink. Both have static storage, so the pointer held in BannerArt stays valid.
constexpr BannerColours kHereNavy = {kNavy, kYellow, kRed, kWhite, kYellow, kWhite};
constexpr BannerColours kHereYellow = {kYellow, kNavy, kNavy, kYellow, kNavy, kRed};

// SponsorPage fills {{name}} and {{text}}; page_text is inserted as HTML.
constexpr std::string_view kSponsorPageTemplate =
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<title>{{name}}</title>
</head>
<body bgcolor="#ffffff">
<h1>{{name}}</h1>
{{text}}
<p><small>U bent hier via een advertentie in Kranter.</small></p>
</body>
</html>
)";

// With the four sponsors below, numbers 1 to 4 are valid, and 0 or 5 are rejected.
bool ValidNumber(int number) { return number >= 1 && number <= static_cast<int>(Sponsors().size()); }

// Performs no range check, so the caller must pass a number that ValidNumber accepts.
const Sponsor& SponsorOf(int number) { return Sponsors()[static_cast<size_t>(number - 1)]; }

}  // namespace

// The function-local static is built once, on first use. The order of entries fixes the banner
// numbers, so the fourth entry is banner 4.
const std::vector<Sponsor>& Sponsors() {
  static const std::vector<Sponsor> sponsors = {
      {"KOFFIE",
       "1041",
       "Koffiebar De Boon",
       "<p>Vers gebrande bonen, elke ochtend vanaf zeven uur. Lezers van Kranter krijgen "
       "bij hun eerste bezoek een kop koffie van het huis.</p>",
       {'B',
        "KOFFIEBAR DE BOON",
        "VERS GEBRAND, ELKE DAG OPEN",
        {kCoffee, kBlack, kOrange, kCream, kCream, kYellow}}},
      {"FIETS",
       "1187",
       "Rijwielhandel Tromp",
       "<p>Stadsfietsen, tandems en reparaties terwijl u wacht. Bel voor een proefrit "
       "of kom langs in de werkplaats.</p>",
       {'T',
        "RIJWIELHANDEL TROMP",
        "NIEUWE FIETSEN VANAF 299 EURO",
        {kGreen, kDarkGreen, kYellow, kDarkGreen, kWhite, kPaleYellow}}},
      {"BOEK",
       "1203",
       "Boekhandel De Letter",
       "<p>Romans, reisgidsen en kranten uit binnen- en buitenland. Bestel vandaag, "
       "morgen in huis.</p>",
       {'L',
        "BOEKHANDEL DE LETTER",
        "LEES MEER DAN HET NIEUWS",
        {kCream, kBurgundy, kBurgundy, kCream, kBurgundy, kDarkGrey}}},
      {"HIER",
       "1000",
       "Adverteren in Kranter",
       "<p>Uw banner onder de koppen van Dagblik, elke vijf minuten opnieuw in beeld. "
       "Vraag naar de tarieven.</p>",
       {'K', "ADVERTEER HIER!", "BEREIK ELKE DAG DUIZENDEN LEZERS", kHereNavy, &kHereYellow}},
  };
  return sponsors;
}

AdModel::AdModel(AdConfig config) : config_(config) {
  // images_[i] is banner i + 1. DrawBanner throws std::logic_error for an overlong text, which
  // makes construction fail.
  for (const Sponsor& sponsor : Sponsors()) images_.push_back(EncodeGif(DrawBanner(sponsor.art)));
}

std::string AdModel::NextSnippet(std::string_view base) {
  ++snippets_;
  // The atomic post-increment gives each concurrent caller its own turn. With four sponsors, turn
  // 0 yields banner 1 and turn 5 yields banner 2 (5 % 4 + 1).
  uint64_t turn = next_++;
  return Snippet(static_cast<int>(turn % Sponsors().size()) + 1, base);
}

std::string AdModel::ClickAddress(int number, std::string_view base) {
  const Sponsor& sponsor = SponsorOf(number);
  // For banner 1 this appends "/ads/klik?p=KOFFIE&a=1041" to base.
  return std::string(base) + "/ads/klik?p=" + std::string(sponsor.programme) +
         "&a=" + std::string(sponsor.advertiser);
}

std::string AdModel::ImageAddress(int number, std::string_view base) {
  // The number is written in decimal, which matches the one-to-three-digit pattern of the image
  // route.
  return std::string(base) + "/ads/banner/" + std::to_string(number) + ".gif";
}

std::string AdModel::Snippet(int number, std::string_view base) {
  const Sponsor& sponsor = SponsorOf(number);
  // The pieces follow the layout the reader expects: prefix, then click address, then link end,
  // then img attributes, then "src=\"" with the image address, then the suffix. Moving the image
  // address anywhere but last would break how the reader picks it out.
  std::string snippet(kSnippetPrefix);
  snippet += ClickAddress(number, base);
  snippet += kSnippetLinkEnd;
  // Every attribute goes before src: the image address must run to the suffix.
  snippet += "<img width=\"" + std::to_string(kBannerWidth) + "\" height=\"" + std::to_string(kBannerHeight) +
             "\" border=\"0\" alt=\"" + std::string(sponsor.name) + "\" ";
  snippet += kSnippetImageStart;
  snippet += ImageAddress(number, base);
  snippet += kSnippetSuffix;
  return snippet;
}

std::optional<std::string> AdModel::BannerImage(int number) {
  // Unknown numbers are not counted. Valid ones are counted even when bad_banner replaces the
  // image.
  if (!ValidNumber(number)) return std::nullopt;
  ++images_served_;
  if (config_.bad_banner) return std::string(kBrokenBannerBody);
  return images_[static_cast<size_t>(number - 1)];
}

std::optional<std::string> AdModel::SponsorPage(std::string_view programme) {
  for (const Sponsor& sponsor : Sponsors()) {
    // The match is exact and case-sensitive, and the first matching sponsor wins. Only known
    // programmes increase clicks_.
    if (sponsor.programme == programme) {
      ++clicks_;
      return FillTemplate(kSponsorPageTemplate, {{"name", sponsor.name}, {"text", sponsor.page_text}});
    }
  }
  return std::nullopt;
}

// The three counters are read one after another, so under concurrent traffic they are not a single
// consistent snapshot.
AdStats AdModel::Stats() const { return {snippets_.load(), images_served_.load(), clicks_.load()}; }

}  // namespace dagblik_sim
