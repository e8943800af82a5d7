/*
 * Feeds hand-built pages to ParseHeadlines against empty nieuws, voorkeuren and instellingen
 * tables, then checks what it stores. The tests cover which links become rows and with what text
 * and status, how the per-category counts grow, when the nieuws filter is switched off, and what
 * is left after a failure halfway through a page. Items reads every nieuws row with the filter
 * off, and Aantal reads one category's count.
 */
#include "acquire/headline_parser.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "store/layouts.h"

namespace kranter::acquire {
namespace {

using store::Table;
using store::Value;

// Mirrors four nieuws fields; the defaulted == and the << printer let EXPECT_EQ compare vectors of
// them and print any mismatch.
struct Item {
  int32_t nr;
  int32_t cat;
  std::string onderwerp;
  std::string status;
  bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.nr << ", " << i.cat << ", \"" << i.onderwerp << "\", " << i.status << "}";
}

// The address is "number/category/file", so "123456/10/abc.html" is number 123456 in category 10.
std::string Link(const std::string& address, const std::string& text) {
  return "<a class=\"link\" href=\"/news/" + address + "\">" + text + "</a>";
}

class HeadlineParserTest : public ::testing::Test {
 protected:
  Table nieuws_{"nieuws", store::layout::NieuwsFields()};
  Table voorkeuren_{"voorkeuren", store::layout::VoorkeurenFields()};
  Table instellingen_{"instellingen", store::layout::InstellingenFields()};
  // Declared after instellingen_ because members are built in declaration order and settings_ is
  // given that table.
  store::Usettings settings_{instellingen_};

  // LinkShapes calls this again before each case and relies on it to leave all three tables empty.
  void SetUp() override {
    for (Table* t : {&nieuws_, &voorkeuren_, &instellingen_}) t->CreateDataSet();
  }
  void Parse(const std::string& page) { ParseHeadlines(page, nieuws_, voorkeuren_, settings_); }

  std::vector<Item> Items() {
    std::vector<Item> items;
    // Filtering is switched off first so that rows a filter would hide are returned too; it stays
    // off afterwards.
    nieuws_.SetFiltered(false);
    for (nieuws_.First(); !nieuws_.Eof(); nieuws_.Next()) {
      items.push_back({nieuws_.FieldByName("nr").AsInt(), nieuws_.FieldByName("cat").AsInt(),
                       nieuws_.FieldByName("onderwerp").AsText(), nieuws_.FieldByName("status").AsText()});
    }
    return items;
  }
  int Aantal(int cat) {
    // Locate moves voorkeuren to the found row; a category without a row counts as 0.
    return voorkeuren_.Locate("cat", cat) ? voorkeuren_.FieldByName("aantal").AsInt() : 0;
  }
};

TEST_F(HeadlineParserTest, LinkShapes) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<Item> stored;
  };
  // From the cases: text is trimmed of outer blanks, but a leading line feed is dropped without
  // trimming the blanks after it, and CR LF stays. Other bytes are kept unescaped. A tag in the
  // text, an empty or blank text, number or category 0, or a malformed address skips the link. A
  // nine-digit number is refused, and text is cut to 200 bytes.
  const std::vector<Case> cases = {
      {"plain link", Link("123456/10/abc.html", "  Kabinet valt  "), {{123456, 10, "Kabinet valt", "nieuw"}}},
      {"no marker", "<a href=\"/news/1/10/x.html\">Niets</a>", {}},
      {"accents and ampersand kept as bytes",
       Link("5/24/a.html", "Azi\xEB & \"meer\""),
       {{5, 24, "Azi\xEB & \"meer\"", "nieuw"}}},
      {"line feed then blanks keep the blanks",
       Link("6/10/a.html", "\n  Tekst"),
       {{6, 10, "  Tekst", "nieuw"}}},
      {"carriage return and line feed stay",
       Link("7/10/a.html", "\r\nTekst"),
       {{7, 10, "\r\nTekst", "nieuw"}}},
      {"another tag before </a> skips",
       Link("8/10/a.html", "<img src=\"x.gif\">Foto") + Link("9/10/a.html", "Na"),
       {{9, 10, "Na", "nieuw"}}},
      {"number 0 skips", Link("0/10/a.html", "Nul"), {}},
      {"category 0 skips", Link("10/0/a.html", "Nul"), {}},
      {"empty text skips", Link("11/10/a.html", "") + Link("12/10/a.html", "   "), {}},
      {"text the table keeps as nothing skips", Link("19/10/a.html", std::string("\0weg", 4)), {}},
      // Malformed links are skipped; the rest of the page goes on.
      {"empty number",
       Link("/10/x.html", "Leeg") + Link("13/10/a.html", "Goed"),
       {{13, 10, "Goed", "nieuw"}}},
      {"no category part",
       Link("123/x.html", "Geen") + Link("14/10/a.html", "Goed"),
       {{14, 10, "Goed", "nieuw"}}},
      {"number of nine digits",
       Link("15/10/a.html", "Eerst") + Link("123456789/10/a.html", "Lang"),
       {{15, 10, "Eerst", "nieuw"}}},
      {"non-numeric number",
       Link("abc/10/a.html", "Fout") + Link("16/10/a.html", "Goed"),
       {{16, 10, "Goed", "nieuw"}}},
      {"same link twice in a row stores once",
       Link("17/10/a.html", "Dubbel") + Link("17/10/a.html", "Dubbel"),
       {{17, 10, "Dubbel", "nieuw"}}},
      {"long headline cut to 200",
       Link("18/10/a.html", std::string(250, 'x')),
       {{18, 10, std::string(200, 'x'), "nieuw"}}},
  };
  for (const Case& c : cases) {
    SetUp();
    Parse(c.page);
    EXPECT_EQ(Items(), c.stored) << c.name;
  }
}

// Only a number not stored before raises its category's aantal, and gelezen stays 0.
TEST_F(HeadlineParserTest, CountsNewItemsPerCategoryOnly) {
  Parse(Link("1/10/a.html", "Een") + Link("2/10/a.html", "Twee") + Link("3/17/a.html", "Drie"));
  EXPECT_EQ(Aantal(10), 2);
  EXPECT_EQ(Aantal(17), 1);
  EXPECT_EQ(voorkeuren_.FieldByName("gelezen"), Value(0));
  // A repeat after another link is looked up again and left alone.
  Parse(Link("1/10/a.html", "Een") + Link("2/10/a.html", "Twee") + Link("1/10/a.html", "Een"));
  EXPECT_EQ(Aantal(10), 2);
  // The count is three, the same as after the first parse's three new rows: the repeats change
  // nothing in nieuws.
  EXPECT_EQ(nieuws_.modification_count(), 3);
  // A category change keeps the count under the first category.
  Parse(Link("1/11/a.html", "Een"));
  // Moving number 1 to category 11 neither lowers category 10's count nor adds one for 11.
  EXPECT_EQ(Aantal(10), 2);
  EXPECT_EQ(Aantal(11), 0);
}

// A link right after one of the same number is dropped, whatever its text; a
// repeat with another link between is handled as any link.
TEST_F(HeadlineParserTest, ALinkRepeatingTheNumberJustBeforeIsDropped) {
  // The second link repeats number 1 right away and is dropped, though its text differs. In the
  // next parse the repeat comes after number 2, so it rewrites row 1 with category 12 and its new
  // text.
  Parse(Link("1/10/a.html", "Eerste tekst") + Link("1/10/b.html", "Tweede tekst"));
  EXPECT_EQ(Items(), (std::vector<Item>{{1, 10, "Eerste tekst", "nieuw"}}));
  Parse(Link("1/10/a.html", "Eerste tekst") + Link("2/10/a.html", "Ander") +
        Link("1/12/a.html", "Derde tekst"));
  EXPECT_EQ(Items(), (std::vector<Item>{{1, 12, "Derde tekst", "nieuw"}, {2, 10, "Ander", "nieuw"}}));
}

TEST_F(HeadlineParserTest, ChangedHeadlineTakesTheTickStatusAgain) {
  // The second headline is 221 bytes; cut to 200 it matches on the next parse, so it counts as
  // unchanged.
  Parse(Link("1/10/a.html", "Oud") + Link("2/20/a.html", std::string(220, 'y') + " "));
  nieuws_.Locate("nr", 1);
  nieuws_.Edit();
  nieuws_.SetField("status", "gelezen");
  nieuws_.Post();
  nieuws_.Locate("nr", 2);
  nieuws_.Edit();
  nieuws_.SetField("status", "gelezen");
  nieuws_.Post();
  // With category 10 unticked, the changed headline gets "ongelezen" rather than "nieuw".
  settings_.SetCategoryUnticked(10, true);
  Parse(Link("1/10/a.html", "Nieuw") + Link("2/20/a.html", std::string(220, 'y') + " "));
  std::vector<Item> items = Items();
  EXPECT_EQ(items[0], (Item{1, 10, "Nieuw", "ongelezen"}));
  // The unchanged long headline stays read.
  EXPECT_EQ(items[1].status, "gelezen");
}

TEST_F(HeadlineParserTest, UntickedCategoryGoesStraightToNotInteresting) {
  settings_.SetCategoryUnticked(40, true);
  Parse(Link("1/40/a.html", "Sport") + Link("2/41/a.html", "Voetbal"));
  EXPECT_EQ(Items(), (std::vector<Item>{{1, 40, "Sport", "ongelezen"}, {2, 41, "Voetbal", "nieuw"}}));
}

// A filter set before parsing survives a page without links and is switched off by a single
// handled link.
TEST_F(HeadlineParserTest, FilterIsLeftOffOnlyWhenALinkWasHandled) {
  nieuws_.SetFilterText("status='gelezen'");
  nieuws_.SetFiltered(true);
  Parse("<html>geen koppen</html>");
  EXPECT_TRUE(nieuws_.filtered());
  Parse(Link("1/10/a.html", "Een"));
  EXPECT_FALSE(nieuws_.filtered());
}

TEST_F(HeadlineParserTest, ABrokenTickSettingFailsThePageAfterEarlierLinks) {
  // Category 20's tick setting holds a non-integer, so reading it throws when the second link is
  // reached, and the third link is never handled.
  settings_.SetSetting("cat20", "ja");
  try {
    Parse(Link("1/10/a.html", "Een") + Link("2/20/a.html", "Twee") + Link("3/10/a.html", "Drie"));
    FAIL() << "no failure";
  } catch (const KranterError& e) {
    EXPECT_STREQ(e.what(), "'ja' is not a valid integer value");
  }
  // The links before it stay stored; the failing one leaves no row behind.
  EXPECT_EQ(Items(), (std::vector<Item>{{1, 10, "Een", "nieuw"}}));
}

}  // namespace
}  // namespace kranter::acquire
