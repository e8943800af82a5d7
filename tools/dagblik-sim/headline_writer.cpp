/*
 * Builds Dutch headlines and article text from fixed phrase tables for each topic. Each topic's
 * PhraseBank holds subjects and actions for statements, and speakers and quotes for quoted lines.
 * WriteHeadline spreads a slot number over the topic's whole space with a coprime stride and
 * splits the result into a core and one of the shared tails. It composes the text in UTF-8, then
 * converts it to Windows-1252 and pads short results. ReviseHeadline either puts a prefix before
 * the old text or writes the headline half the variety away, and WriteArticleBody draws sentences
 * from one shared table using the caller's Rng.
 */
#include "headline_writer.h"

#include <array>
#include <numeric>
#include <span>

#include "text_codec.h"

namespace dagblik_sim {
namespace {

using Phrases = std::span<const std::string_view>;

// The phrase tables are UTF-8 so they read naturally here; they are turned into
// Windows-1252 when a headline is made. Subjects take a singular verb, so any
// subject fits any action of its topic.

constexpr std::string_view kBinnenlandSubjects[] = {
    "Kabinet",
    "Tweede Kamer",
    "Gemeente 's-Hertogenbosch",
    "Minister van Justitie",
    "Politie Rotterdam",
    "Rechtbank Zwolle",
    "Provincie Groningen",
    "Waterschap Rivierenland",
    "Burgemeester van Delft",
    "Coördinator van het crisisteam",
    "Brandweer Friesland",
    "Wethouder van Tilburg",
    "Comité tegen nachtlawaai",
    "Bakkerij Kaas & Brood",
};
// Every subject of a topic pairs with every action of the same topic, here 14 × 15 = 210
// statements; adding, removing or reordering any entry in these tables changes the text each slot
// yields.
constexpr std::string_view kBinnenlandActions[] = {
    "wil strengere regels voor vuurwerk",
    "trekt extra geld uit voor hogere dijken",
    "stelt onderzoek in naar lekkende gasleiding",
    "schrapt omstreden plan voor nieuwe snelweg",
    "krijgt kritiek op aanpak van wachtlijsten",
    "eist opheldering over verdwenen dossiers",
    "noemt voorstel \"onuitvoerbaar\"",
    "pakt drie verdachten op na overval op café",
    "sluit coffeeshop na klachten van buurtbewoners",
    "opent meldpunt voor overlast door scooters",
    "belooft snelle hulp voor patiënten op de wachtlijst",
    "zet streep door bezuiniging op bibliotheken",
    "ziet ideeën over rekeningrijden niet zitten",
    "waarschuwt voor oplichters met valse pinpassen",
    "komt met privé-regeling voor ambtenaren",
};
// Speakers times quotes give the quoted cores, 4 × 5 = 20 here, so this topic has 230 cores in
// all.
constexpr std::string_view kBinnenlandSpeakers[] = {"Premier", "Minister Verhoeven", "Burgemeester Van Dam",
                                                    "Kamerlid De Wit"};
constexpr std::string_view kBinnenlandQuotes[] = {
    "Wij gaan niet over één nacht ijs", "Dit kabinet maakt zijn beloften waar", "Er komt geen cent extra bij",
    "De burger verdient beter dan dit", "Van een crisis is geen sprake",
};

constexpr std::string_view kBuitenlandSubjects[] = {
    "Duitse regering",          "Franse president",   "VN-gezant",
    "Belgische premier",        "Israëlische leger",  "Oekraïense oppositie",
    "Zwitserse bank in Zürich", "Europese Commissie", "Amerikaanse senator",
    "Egyptische politie",       "Rechter op Curaçao",
};
constexpr std::string_view kBuitenlandActions[] = {
    "roept op tot een staakt-het-vuren",           "bezoekt getroffen gebied na aardbeving",
    "ontkent betrokkenheid bij aanslag",           "sluit grens voor vrachtverkeer",
    "kondigt vervroegde verkiezingen aan",         "zegt steun toe aan vluchtelingen in Afrika",
    "praat in Brussel over gezamenlijke defensie", "wijst verzoek om uitlevering af",
    "houdt crisisberaad na overstromingen",        "krijgt in München een koele ontvangst",
};
constexpr std::string_view kBuitenlandSpeakers[] = {"VN-chef", "Franse minister", "Belgische premier",
                                                    "Amerikaanse president"};
constexpr std::string_view kBuitenlandQuotes[] = {
    "De dialoog moet doorgaan",
    "Europa staat voor een keuze",
    "Wij laten ons niet intimideren",
    "Het conflict is nog lang niet voorbij",
};

constexpr std::string_view kEconomieSubjects[] = {
    "Beurs in Amsterdam",
    "Centrale bank",
    "Zuivelconcern Noorderland",
    "Bouwbedrijf Van Dijk & Zonen",
    "Supermarktketen Kaas & Co",
    "Pensioenfonds",
    "Staalbedrijf in IJmuiden",
    "Verzekeraar",
    "Hypotheekrente",
    "Inflatie",
    "Benzineprijs",
    "AEX-index",
};
constexpr std::string_view kEconomieActions[] = {
    "stijgt voor het derde kwartaal op rij",
    "daalt na teleurstellende cijfers uit de VS",
    "schrapt 400 banen in Twente",
    "neemt Belgische concurrent over voor 80 miljoen euro",
    "verhoogt de premie per 1 januari",
    "vraagt financiële steun aan de overheid",
    "ziet winst halveren door de dure euro",
    "opent nieuwe fabriek in Göteborg",
    "verkoopt minder auto's dan verwacht",
    "noemt kwartaalcijfers \"uitstekend\"",
    "krijgt boete van 2 miljoen euro van toezichthouder",
    "belooft klanten lagere tarieven",
};
constexpr std::string_view kEconomieSpeakers[] = {"Topman Noorderland", "Centrale bank", "Econoom",
                                                  "Minister van Financiën"};
constexpr std::string_view kEconomieQuotes[] = {
    "Het ergste is achter de rug",
    "De euro is gewoon te duur",
    "Er gaan geen banen verloren",
    "Consumenten moeten meer uitgeven",
};

constexpr std::string_view kNetSubjects[] = {
    "Internetprovider", "Softwaremaker",       "Hacker uit Eindhoven",
    "Zoekmachine",      "Nieuw computervirus", "Telecombedrijf",
    "Spelfabrikant",    "Muziekindustrie",     "Onderzoeker van de TU Delft",
    "Ruimtesonde",      "Privacywaakhond",     "Webwinkel",
};
constexpr std::string_view kNetActions[] = {
    "lanceert breedband voor 20 euro per maand",
    "waarschuwt voor virus in e-mailbijlage",
    "klaagt downloaders van mp3's aan",
    "brengt nieuwe spelcomputer uit",
    "verliest gegevens van 30.000 klanten",
    "stopt met gratis e-mail",
    "kraakt beveiliging van draadloze netwerken",
    "ontdekt ijs op een maan van Jupiter",
    "noemt spam \"de grootste ergernis\" van gebruikers",
    "test mobiel internet in Utrecht",
    "krijgt patent op dubbelklikken",
    "verkoopt cd's en dvd's voortaan alleen online",
};
// Three speakers and three quotes make only 9 quoted cores beside 12 × 12 = 144 statements.
constexpr std::string_view kNetSpeakers[] = {"Beveiligingsexpert", "Topman softwaremaker", "Privacywaakhond"};
constexpr std::string_view kNetQuotes[] = {
    "Open nooit een onbekende bijlage",
    "Breedband wordt net zo gewoon als water",
    "Spam kost bedrijven miljoenen",
};

constexpr std::string_view kAchterklapSubjects[] = {
    "Zangeres Linda de V.",
    "Presentator Marco B.",
    "Voetbalvrouw",
    "Topmodel",
    "Soapster",
    "Tv-kok",
    "Popgroep De Dijken",
    "Realityster",
    "Barones van Zuylenburg",
};
constexpr std::string_view kAchterklapActions[] = {
    "trouwt in het geheim op Curaçao",
    "gaat scheiden na tien jaar huwelijk",
    "krijgt een tweeling",
    "zegt sorry na ruzie in café",
    "verhuist naar villa in 's-Graveland",
    "begint eigen parfumlijn",
    "ontkent relatie met collega",
    "viert verjaardag met crème brûlée en champagne",
    "duikt op bij première in Parijs",
    "is \"dolgelukkig\" met nieuwe liefde",
    "verkoopt foto's van baby aan tijdschrift",
};
constexpr std::string_view kAchterklapSpeakers[] = {"Zangeres Linda", "Soapster", "Topmodel"};
constexpr std::string_view kAchterklapQuotes[] = {
    "Ik ben nog nooit zo gelukkig geweest",
    "We blijven gewoon goede vrienden",
    "Het was liefde op het eerste gezicht",
};

constexpr std::string_view kFilmSubjects[] = {
    "Regisseur Van den Berg",
    "Nieuwe film van Pieter K.",
    "Filmfestival Rotterdam",
    "Actrice Sanne V.",
    "Tv-serie",
    "Bioscoopketen",
    "Documentaire over de Afsluitdijk",
    "Schrijver Jan de M.",
    "Boekenweekgeschenk",
    "Stripheld",
};
constexpr std::string_view kFilmActions[] = {
    "wint prijs op festival in Cannes",
    "trekt 200.000 bezoekers in eerste week",
    "krijgt een vervolg in 2005",
    "stopt na drie seizoenen",
    "is \"schokkend eerlijk\" volgens critici",
    "verschijnt op dvd met extra scènes",
    "maakt remake van Franse klassieker",
    "zoekt figuranten in Zaandam",
    "wordt bekroond met Gouden Kalf",
    "krijgt eigen tentoonstelling in het museum",
};
constexpr std::string_view kFilmSpeakers[] = {"Regisseur", "Actrice", "Recensent"};
constexpr std::string_view kFilmQuotes[] = {
    "Dit is mijn persoonlijkste film",
    "Hollywood belde, maar ik bleef hier",
    "Een meesterwerk, maar veel te lang",
};

constexpr std::string_view kSportSubjects[] = {
    "FC Polderstad",      "Sparta Noord", "Oranje",     "Wielrenner Erik D.",      "Schaatser Jorien van S.",
    "Tennisster Kiki B.", "Coureur",      "Bondscoach", "Trainer van Willem Twee", "Hockeyploeg",
};
constexpr std::string_view kSportActions[] = {
    "wint na spannende slotfase met 2-1", "verliest thuis van degradatiekandidaat",
    "plaatst zich voor de Europa Cup",    "stopt per direct als trainer",
    "rijdt baanrecord in Heerenveen",     "haalt de finale op Wimbledon",
    "breekt sleutelbeen in Tour-etappe",  "noemt arbitrage \"schandalig\"",
    "tekent contract tot 2008",           "moet vrezen voor de Spelen in Athene",
    "wint de etappe naar Alpe d'Huez",    "verrast met zege in München",
};
constexpr std::string_view kSportSpeakers[] = {"Bondscoach", "Trainer", "Aanvoerder", "Kopman"};
constexpr std::string_view kSportQuotes[] = {
    "We hebben gewoon slecht gespeeld",
    "De Tour is nog lang",
    "Dit is de mooiste dag van mijn leven",
    "De scheidsrechter floot ons eruit",
};

constexpr std::string_view kVerkeerSubjects[] = {
    "Rijkswaterstaat", "Wegenwacht", "Nieuwe Citroën", "Automerk",        "Weerdienst",
    "Dichte mist",     "Storm",      "Gladheid",       "Spoorvervoerder", "Verkeerspolitie",
};
constexpr std::string_view kVerkeerActions[] = {
    "zorgt voor lange files rond Utrecht",
    "legt treinverkeer in het oosten plat",
    "waarschuwt voor ijzel op de A28",
    "haalt een miljoen auto's terug voor controle",
    "opent nieuw stuk snelweg bij Nijmegen",
    "meet recordtemperatuur in De Bilt",
    "voert rekeningrijden in na proef",
    "noemt nieuwe flitspaal \"geldklopperij\"",
    "voorspelt een witte kerst",
    "test zelfrijdende bus op de Veluwe",
};
constexpr std::string_view kVerkeerSpeakers[] = {"Wegenwacht", "Weerman", "Verkeersminister"};
constexpr std::string_view kVerkeerQuotes[] = {
    "Neem vandaag liever de trein",
    "Het wordt een natte week",
    "Rekeningrijden komt er hoe dan ook",
};

constexpr std::string_view kWerkSubjects[] = {
    "Vakbond",     "Werkgeversorganisatie", "Uitzendbureau",    "Bouwvakker", "Thuiswerker",
    "Sollicitant", "Docentenvakbond",       "Ondernemingsraad", "Stagiair",
};
constexpr std::string_view kWerkActions[] = {
    "eist drie procent meer loon",
    "dreigt met staking in de haven",
    "zoekt 500 monteurs en lassers",
    "krijgt recht op langer ouderschapsverlof",
    "wil minder regels voor zzp'ers",
    "klaagt over werkdruk in ziekenhuizen",
    "ziet vacatures in de zorg verdubbelen",
    "tekent nieuwe cao na maanden overleg",
    "noemt ontslagregeling \"onfatsoenlijk\"",
    "verdient volgens onderzoek te weinig",
};
constexpr std::string_view kWerkSpeakers[] = {"Vakbondsleider", "Werkgeversvoorzitter", "Onderzoeker"};
constexpr std::string_view kWerkQuotes[] = {
    "De rek is eruit",
    "Jongeren willen flexibel werken",
    "Zonder cao geen vrede",
};

// Shared by all topics: tail index t from 1 to 12 appends kTails[t - 1] and index 0 appends
// nothing, which is why HeadlineVariety multiplies by size + 1. In a statement the tail follows
// the action; in a quote it sits between the speaker and the colon.
constexpr std::string_view kTails[] = {
    "na lang overleg",
    "volgens ingewijden",
    "ondanks protest van omwonenden",
    "in 's-Hertogenbosch",
    "in België",
    "voor het eerst sinds 1998",
    "tot ergernis van de oppositie",
    "ondanks financiële zorgen",
    "na een geëmotioneerd debat",
    "tot verbazing van experts",
    "na een reünie in Zürich",
    "na overleg met Kaas & Brood",
};

// Added to a headline that would otherwise be too short.
constexpr std::string_view kFillers[] = {", zo blijkt vandaag", ", meldt een woordvoerder"};

// Shared by all topics and drawn without repeats; WriteArticleBody takes at most 11 of these 14
// per article, so the table must keep at least 11 entries.
constexpr std::string_view kBodySentences[] = {
    "Dat werd vanochtend bekendgemaakt.",
    "Een woordvoerder bevestigde het nieuws tegenover Dagblik.",
    "Over de precieze gevolgen is nog weinig bekend.",
    "Critici spreken van een \"naïeve\" beslissing.",
    "De betrokkenen willen voorlopig niet reageren.",
    "Volgens deskundigen was dit al maanden te verwachten.",
    "In de Tweede Kamer worden vragen gesteld.",
    "Het besluit geldt vooralsnog tot het eind van het jaar.",
    "Omwonenden reageerden verbaasd op het nieuws.",
    "Eerder dit jaar ging het ook al eens mis.",
    "De coördinatie lag in handen van een speciaal comité.",
    "Meer informatie volgt later vandaag.",
    "Het gaat om een bedrag van ruim één miljoen euro.",
    "Bij de ingang van het café stond een lange rij.",
};

// Views over one topic's four tables; every span must be non-empty, since Pick and ComposeUtf8
// index into them and divide by their sizes.
struct PhraseBank {
  Phrases subjects;
  Phrases actions;
  Phrases speakers;
  Phrases quotes;
};

// Indexed by Topic.
const std::array<PhraseBank, kTopicCount> kBanks = {{
    {kBinnenlandSubjects, kBinnenlandActions, kBinnenlandSpeakers, kBinnenlandQuotes},
    {kBuitenlandSubjects, kBuitenlandActions, kBuitenlandSpeakers, kBuitenlandQuotes},
    {kEconomieSubjects, kEconomieActions, kEconomieSpeakers, kEconomieQuotes},
    {kNetSubjects, kNetActions, kNetSpeakers, kNetQuotes},
    {kAchterklapSubjects, kAchterklapActions, kAchterklapSpeakers, kAchterklapQuotes},
    {kFilmSubjects, kFilmActions, kFilmSpeakers, kFilmQuotes},
    {kSportSubjects, kSportActions, kSportSpeakers, kSportQuotes},
    {kVerkeerSubjects, kVerkeerActions, kVerkeerSpeakers, kVerkeerQuotes},
    {kWerkSubjects, kWerkActions, kWerkSpeakers, kWerkQuotes},
}};

// Plain ASCII, so its 8 bytes are the same in UTF-8 and Windows-1252, and it is put before the
// headline without conversion.
constexpr std::string_view kUpdatePrefix = "Update: ";

// Relies on kBanks listing the banks in the order of the Topic enumerators; a reordered enum would
// give headlines from the wrong topic.
const PhraseBank& BankFor(Topic topic) { return kBanks[static_cast<size_t>(topic)]; }

// Uniform choice from a table through rng.Below, copied into a std::string but still UTF-8.
std::string Pick(Phrases phrases, Rng& rng) { return std::string(phrases[rng.Below(phrases.size())]); }

// A headline is a "core" (a statement: subject and action, or a quote: speaker
// and quote) with an optional tail. Slot k of a topic names core k % cores and
// tail k / cores, where tail 0 is none.
uint64_t CoreCount(const PhraseBank& bank) {
  // Statements and quotes share one numbering: cores below subjects × actions are statements, and
  // the rest are quotes.
  return bank.subjects.size() * bank.actions.size() + bank.speakers.size() * bank.quotes.size();
}

std::string ComposeUtf8(const PhraseBank& bank, uint64_t k) {
  // Worked for Binnenland (230 cores): k = 1849 gives core 9 and tail 8, that is subject 9, action
  // 0 and kTails[7].
  uint64_t core = k % CoreCount(bank);
  uint64_t tail_index = k / CoreCount(bank);
  // tail_index stays at most 12 only because callers keep k below HeadlineVariety.
  std::string tail = tail_index == 0 ? "" : " " + std::string(kTails[tail_index - 1]);
  uint64_t statements = bank.subjects.size() * bank.actions.size();
  if (core < statements) {
    // The subject varies fastest: consecutive cores keep one action and walk through the subjects.
    return std::string(bank.subjects[core % bank.subjects.size()]) + " " +
           std::string(bank.actions[core / bank.subjects.size()]) + tail;
  }
  // Quote cores restart at 0; core 215 in Binnenland becomes 5, so speaker 5 % 4 = 1 and quote 5 /
  // 4 = 1.
  core -= statements;
  return std::string(bank.speakers[core % bank.speakers.size()]) + tail + ": \"" +
         std::string(bank.quotes[core / bank.speakers.size()]) + "\"";
}

// Lengthens a short headline with words no tail uses, so it cannot come out
// equal to the same core with a tail.
std::string LongEnough(std::string text) {
  // Length is measured in Windows-1252 bytes, after conversion, so an accented letter counts once.
  // The fillers alternate, starting with the first: a 30-byte headline gains the 19 bytes of the
  // first and stops at 49.
  for (size_t i = 0; text.size() < kMinHeadlineBytes; ++i) {
    text += Utf8ToCp1252(kFillers[i % std::size(kFillers)]);
  }
  return text;
}

// Steps through the slots of a topic in an order where neighbours are far
// apart in the tables: a multiplier near the golden section of n that shares
// no factor with it, so the walk visits every slot once per n steps.
uint64_t StrideFor(uint64_t n) {
  // Integer arithmetic: n = 2990 gives 2990 × 618 / 1000 + 1 = 1848, which shares the factor 2
  // with 2990, so the loop settles on 1849. The loop ends at n + 1 at the latest, because n + 1
  // shares no factor with n.
  uint64_t stride = n * 618 / 1000 + 1;
  while (std::gcd(stride, n) != 1) ++stride;
  return stride;
}

}  // namespace

// Binnenland: 230 cores × 13 tail choices = 2990.
uint64_t HeadlineVariety(Topic topic) { return CoreCount(BankFor(topic)) * (std::size(kTails) + 1); }

// Depends only on topic and slot, with no Rng, so the same slot always yields the same bytes.
std::string WriteHeadline(Topic topic, uint64_t slot) {
  uint64_t n = HeadlineVariety(topic);
  // Evaluated as ((slot % n) × stride) % n; reducing slot first keeps the product below n ×
  // stride, and a stride coprime to n makes this a permutation of 0 to n - 1. Slot 1 of Binnenland
  // maps to k = 1849.
  uint64_t k = slot % n * StrideFor(n) % n;
  // Conversion comes before LongEnough, so the padding tops up the Windows-1252 length in which
  // the limits are stated.
  return LongEnough(Utf8ToCp1252(ComposeUtf8(BankFor(topic), k)));
}

// rng is read only when the prefixed text fits, because && stops early; whether a call uses up a
// random number therefore depends on the headline's length.
std::string ReviseHeadline(std::string_view headline, Topic topic, uint64_t slot, Rng& rng) {
  // Editors mostly mark a developing story; sometimes they rewrite it.
  if (headline.size() + kUpdatePrefix.size() <= kMaxHeadlineBytes && !rng.OneIn(3)) {
    // The prefix makes the text longer, so it can never equal the original, and the size check
    // above keeps it within kMaxHeadlineBytes.
    return std::string(kUpdatePrefix) + std::string(headline);
  }
  // Half the variety away is another slot, and distinct slots hold distinct texts.
  return WriteHeadline(topic, slot + HeadlineVariety(topic) / 2);
}

// Sentences and phrases are chosen in UTF-8, and each finished paragraph is converted once.
std::vector<std::string> WriteArticleBody(Topic topic, Rng& rng) {
  const PhraseBank& bank = BankFor(topic);
  // Sentences are drawn without repeats: at most 4 paragraphs of 3 fit the table.
  std::array<size_t, std::size(kBodySentences)> order;
  // order starts as the identity; the entries drawn from it form a partial Fisher–Yates shuffle of
  // the sentence indexes.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  size_t drawn = 0;
  auto next_sentence = [&] {
    // Swaps a random index that has not yet been drawn into position drawn; drawn reaches at most
    // 11, so the range passed to Below never falls below 3.
    std::swap(order[drawn], order[drawn + rng.Below(order.size() - drawn)]);
    // Each sentence carries a leading space so it can be appended to the paragraph so far.
    return " " + std::string(kBodySentences[order[drawn++]]);
  };
  std::vector<std::string> paragraphs;
  // count is 3 or 4, drawn once when the loop starts.
  for (uint64_t p = 0, count = 3 + rng.Below(2); p < count; ++p) {
    // The first paragraph opens with a fresh subject and action of the topic, chosen independently
    // of any headline; later paragraphs open with a drawn sentence whose leading space substr(1)
    // removes.
    std::string utf8 =
        p == 0 ? Pick(bank.subjects, rng) + " " + Pick(bank.actions, rng) + "." : next_sentence().substr(1);
    // One or two more sentences follow, so paragraph 0 draws up to 2 sentences and each later
    // paragraph up to 3, at most 11 across four paragraphs.
    for (uint64_t s = 0, more = 1 + rng.Below(2); s < more; ++s) utf8 += next_sentence();
    paragraphs.push_back(Utf8ToCp1252(utf8));
  }
  return paragraphs;
}

}  // namespace dagblik_sim
