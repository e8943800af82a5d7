/*
 * Tests the page builders in views. CategoriesPage turns rows of a counter table, plus
 * per-category tick settings, into HTML fragments. InformationPage and ArticleNotice produce fixed
 * HTML with the given values filled in. The fixture builds two tables and a settings object on the
 * second table. SetUp loads the category names and creates both data sets, so Counter rows can
 * only be added after it has run. Each test joins the returned fragments and compares the whole
 * markup, or checks the fragment count or where a row appears.
 */
#include "views/pages.h"

#include <gtest/gtest.h>

#include "acquire/categories.h"
#include "store/layouts.h"
#include "test_support/table_rows.h"

namespace kranter::views {
namespace {

using store::Table;

// The page builders return fragments in output order, so concatenating them in sequence gives the
// full page that the tests compare.
std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& p : pieces) all += p;
  return all;
}

class PagesTest : public ::testing::Test {
 protected:
  Table voorkeuren_{"voorkeuren", store::layout::VoorkeurenFields()};
  Table instellingen_{"instellingen", store::layout::InstellingenFields()};
  // Members are constructed in declaration order, so instellingen_ already exists when settings_
  // is built from it.
  store::Usettings settings_{instellingen_};
  void SetUp() override {
    // Rows print names from this list, for example category 119 as "opmerkelijk" in the sort test,
    // so it must be filled before any page is drawn.
    acquire::CategoryNames.Fill();
    voorkeuren_.CreateDataSet();
    instellingen_.CreateDataSet();
  }
  // The percentage shown is gelezen out of aantal: 1 of 2 gives 50% and 4 of 5 gives 80%, as the
  // expected rows below confirm.
  void Counter(int cat, int aantal, int gelezen) {
    test_support::AddCounter(voorkeuren_, cat, aantal, gelezen);
  }
};

// With no counter rows, the page is exactly kHead followed by kTail.
const char kHead[] =
    "<HTML><BODY BGCOLOR=#CC9966><FONT FACE=\"ARIAL\"><H1>Categorie&euml;n</H1>"
    "<P>Hier staan de verschillende nieuwscategorie&euml;n. Het percentage geeft uw voorkeur aan. Dit komt "
    "overeen met het blauwe balkje op andere tabbladen."
    "<P>Nieuwe berichten in de aangevinkte categorie&euml;n komen op het tabblad \"Nieuw\". "
    "Door het vinkje weg te halen worden nieuwe berichten in die categorie direct naar \"Niet interessant\" "
    "geplaatst.<FORM name=\"voorkeuren\"><TABLE>";
const char kTail[] = "</TABLE></FORM></FONT></BODY></HTML>";

TEST_F(PagesTest, EmptyCategoriesPage) {
  std::vector<std::string> pieces = CategoriesPage(voorkeuren_, settings_);
  // An empty page has nine fragments; each category row adds one more, as the 999-row test relies
  // on.
  EXPECT_EQ(pieces.size(), 9u);
  EXPECT_EQ(Joined(pieces), std::string(kHead) + kTail);
}

TEST_F(PagesTest, CategoriesPageRowsAndExchangeSortOrder) {
  Counter(10, 2, 1);   // A 50
  Counter(24, 4, 2);   // B 50
  Counter(119, 5, 4);  // C 80
  // An unticked category's checkbox is written without the "checked" attribute, as the c24 row
  // below shows.
  settings_.SetCategoryUnticked(24, true);
  // The rows were added in rising order (10, 24, 119). The 80% row moves to the top, and the two
  // 50% rows come out as 24 before 10, the reverse of their insertion order.
  EXPECT_EQ(Joined(CategoriesPage(voorkeuren_, settings_)),
            std::string(kHead) +
                "<TR><TD><INPUT TYPE=checkbox NAME=\"c119\" checked></TD><TD>opmerkelijk</TD>"
                "<TD ALIGN=\"right\">80%</TD></TR>"
                "<TR><TD><INPUT TYPE=checkbox NAME=\"c24\" ></TD><TD>buitenland-azi\xEB</TD>"
                "<TD ALIGN=\"right\">50%</TD></TR>"
                "<TR><TD><INPUT TYPE=checkbox NAME=\"c10\" checked></TD><TD>binnenland-algemeen</TD>"
                "<TD ALIGN=\"right\">50%</TD></TR>" +
                kTail);
}

// Here the input is already in descending order, and the tied 50% rows 2 and 3 keep their
// insertion order.
TEST_F(PagesTest, ExchangeSortKeepsDescendingInput) {
  Counter(1, 5, 4);  // 80
  Counter(2, 2, 1);  // 50
  Counter(3, 2, 1);  // 50
  std::string page = Joined(CategoriesPage(voorkeuren_, settings_));
  // The closing quote in each search string stops "c1" from matching a longer name such as "c10".
  size_t a = page.find("NAME=\"c1\""), b = page.find("NAME=\"c2\""), c = page.find("NAME=\"c3\"");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST_F(PagesTest, MoreThanNineHundredCategoriesAreAllDrawn) {
  // Each category gets a 0% row, and the count check shows that every one becomes a fragment.
  for (int c = 1; c <= 999; ++c) Counter(c, 1, 0);
  EXPECT_EQ(CategoriesPage(voorkeuren_, settings_).size(), 9u + 999u);
}

TEST(InformationPagesTest, InformationPageAndNotice) {
  EXPECT_EQ(
      Joined(InformationPage("", "http://www.kranter.nl", "http://www.kranter.nl/forum", "info@kranter.nl")),
      "<HTML><BODY BGCOLOR=#CC9966><FONT FACE=\"ARIAL\"><H1>Kranter</H1><P>versie: 01.20.00"
      "<BR>serienummer: <P>Kijk op <A HREF=\"http://www.kranter.nl\">www.kranter.nl</A> voor meer "
      "informatie en de nieuwste versie.<P>Vind je Kranter een handig programma? Geef dan bovenstaande "
      "link door aan familie, vrienden en bekenden.<BR>Het kan natuurlijk ook geen kwaad om je "
      "waardering te laten blijken door op onderstaande banner van de sponsor te klikken!<P>Vragen, "
      "opmerkingen en suggesties kun je plaatsen op het <A HREF=\"http://www.kranter.nl/forum\" "
      "TARGET=\"new\">Kranter forum</A>.<P>Informeer ook naar de mogelijkheden om te adverteren op "
      "Kranter op <A HREF=\"mailto:info@kranter.nl\">info@kranter.nl</A>.</FONT></BODY></HTML>");
  // Fragment 3 is the serial number, passed through unchanged. With the empty serial above,
  // "serienummer: " runs straight into the next "<P>".
  EXPECT_EQ(InformationPage("4711", "h", "f", "e")[3], "4711");
  // The given address becomes the link target inside the notice.
  EXPECT_EQ(Joined(ArticleNotice("http://www.dagblik.nl")),
            "<HTML><BODY BGCOLOR=#CC9966><FONT FACE=\"ARIAL\"><H1>Kranter</H1><P>Op dit tabblad wordt het "
            "nieuwsbericht getoond. De inhoud van deze pagina valt geheel onder de verantwoordelijkheid van "
            "<A HREF=\"http://www.dagblik.nl\">Dagblik</A>.</FONT></BODY></HTML>");
}

}  // namespace
}  // namespace kranter::views
