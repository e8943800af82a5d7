/*
 * Builds the generated HTML pages as ordered lists of string pieces, which are written into the
 * document one after another. CategoriesPage walks the voorkeuren table and turns each row into a
 * percentage and a checkbox row. It sorts those rows by percentage and wraps them in fixed heading
 * and intro pieces. InformationPage and ArticleNotice return fixed Dutch text with the given
 * addresses placed into it. Each page opens its first piece with kPageStart and ends with kPageEnd
 * as its last piece, so the tags opened at the start are closed only at the end.
 */
#include "views/pages.h"

#include <utility>

#include "acquire/categories.h"
#include "base/version.h"
#include "store/layouts.h"
#include "views/headline_list.h"

namespace kranter::views {
namespace {

// Opens the body and font tags that kPageEnd closes, so the two must stay matched.
constexpr const char kPageStart[] = "<HTML><BODY BGCOLOR=#CC9966><FONT FACE=\"ARIAL\">";
constexpr const char kPageEnd[] = "</FONT></BODY></HTML>";

// The checkbox is named "c" plus the category number, so category 24 gives NAME="c24", and it
// carries "checked" only when ticked. The name is looked up in acquire::CategoryNames by that
// number, and the percentage is written as a whole number with a percent sign.
std::string CategoryRow(int32_t category, bool ticked, int percentage) {
  return "<TR><TD><INPUT TYPE=checkbox NAME=\"c" + std::to_string(category) + "\" " +
         (ticked ? "checked" : "") + "></TD><TD>" + acquire::CategoryNames[category] + "</TD>" +
         "<TD ALIGN=\"right\">" + std::to_string(percentage) + "%</TD></TR>";
}

}  // namespace

std::vector<std::string> CategoriesPage(store::Table& voorkeuren, store::Usettings& settings) {
  std::vector<std::pair<int, std::string>> rows;  // percentage, row text
  // Field positions are looked up once by layout name, before the walk, and reused for every row.
  const int cat = voorkeuren.FieldIndexOf(store::layout::kCat);
  const int aantal = voorkeuren.FieldIndexOf(store::layout::kAantal);
  const int gelezen = voorkeuren.FieldIndexOf(store::layout::kGelezen);
  // The walk leaves the table's current row past the end.
  for (voorkeuren.First(); !voorkeuren.Eof(); voorkeuren.Next()) {
    // A row with a missing value reads as category 0 and as counts of 0.
    int32_t c = voorkeuren.IntAt(cat).value_or(0);
    int p = PreferencePercentage(true, voorkeuren.IntAt(aantal).value_or(0),
                                 voorkeuren.IntAt(gelezen).value_or(0));
    // The tick is read inside the walk; it never moves the table's current row.
    rows.push_back({p, CategoryRow(c, !settings.IsCategoryUnticked(c), p)});
  }
  // This exchange sort fixes the order of equal percentages: with rows A (50),
  // B (50), C (80) in table order the page shows C, B, A.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].first < rows[j].first) std::swap(rows[i], rows[j]);
    }
  }
  std::vector<std::string> pieces = {
      std::string(kPageStart) + "<H1>Categorie&euml;n</H1>",
      // One piece, split only to fit the line.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "<P>Hier staan de verschillende nieuwscategorie&euml;n. Het percentage geeft uw voorkeur aan. "
      "Dit komt overeen met het blauwe balkje op andere tabbladen.",
      "<P>Nieuwe berichten in de aangevinkte categorie&euml;n komen op het tabblad \"Nieuw\". ",
      "Door het vinkje weg te halen worden nieuwe berichten in die categorie direct naar \"Niet "
      "interessant\" geplaatst.",
      "<FORM name=\"voorkeuren\">", "<TABLE>"};
  // Row texts are moved out, so rows is not read again after this.
  for (auto& row : rows) pieces.push_back(std::move(row.second));
  pieces.insert(pieces.end(), {"</TABLE>", "</FORM>", kPageEnd});
  return pieces;
}

std::string WithoutScheme(const std::string& address) {
  size_t at = address.find("://");
  return at == std::string::npos ? address : address.substr(at + 3);
}

std::vector<std::string> InformationPage(const std::string& installation_number, const std::string& home_url,
                                         const std::string& forum_url, const std::string& contact_email) {
  // home_url is both the link target and, without its scheme, the link text; contact_email
  // likewise fills both the mailto target and its visible text.
  return {std::string(kPageStart) + "<H1>Kranter</H1>", std::string("<P>versie: ") + kProgramVersion,
          "<BR>serienummer: ", installation_number, "<P>Kijk op <A HREF=\"", home_url, "\">",
          WithoutScheme(home_url), "</A> voor meer informatie en de nieuwste versie.",
          // One piece, split only to fit the line.
          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
          "<P>Vind je Kranter een handig programma? Geef dan bovenstaande link door aan familie, "
          "vrienden en bekenden.",
          "<BR>Het kan natuurlijk ook geen kwaad om je waardering te laten blijken door op "
          "onderstaande banner van de sponsor te klikken!",
          "<P>Vragen, opmerkingen en suggesties kun je plaatsen op het <A HREF=\"", forum_url,
          "\" TARGET=\"new\">Kranter forum</A>.",
          "<P>Informeer ook naar de mogelijkheden om te adverteren op Kranter op <A HREF=\"mailto:",
          contact_email, "\">", contact_email, "</A>.", kPageEnd};
}

std::vector<std::string> ArticleNotice(const std::string& site_url) {
  return {std::string(kPageStart) +
              "<H1>Kranter</H1><P>Op dit tabblad wordt het nieuwsbericht getoond. De inhoud van deze "
              "pagina valt geheel onder de verantwoordelijkheid van <A HREF=\"",
          site_url, "\">Dagblik</A>.", kPageEnd};
}

}  // namespace kranter::views
