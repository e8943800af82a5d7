/*
 * Tests the headline list: the percentage and padding helpers, the text comparison, and
 * HeadlineList::Build over a nieuws and a voorkeuren table. Build is checked against
 * ReferenceRows, which rebuilds the list with a stable sort on category text followed by a stable
 * sort on descending percentage text. This is done for random tables under twenty seeds and each
 * status filter. The built list must then keep showing the same rows while the table under it is
 * edited, appended to and recreated. BuildRowsTest loads the category names and creates empty
 * datasets before each test.
 */
#include "views/headline_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "acquire/categories.h"
#include "store/layouts.h"
#include "test_support/table_rows.h"

namespace kranter::views {
namespace {

using store::Table;

TEST(HeadlineListTest, PreferencePercentage) {
  struct Case {
    bool has_row;
    int aantal, gelezen, expected;
  };
  // The cases show halves rounding to even: 1 of 8 (12.5) gives 12, 3 of 8 (37.5) gives 38, 5 of 8
  // gives 62, and 1 of 200 (0.5) gives 0. A missing counter or 0 of 0 gives 100, and reads above
  // aantal may pass 100, e.g. 5 of 4 gives 125.
  const Case cases[] = {{true, 8, 1, 12},  {true, 8, 3, 38},  {true, 3, 1, 33},  {true, 3, 2, 67},
                        {true, 4, 1, 25},  {true, 8, 5, 62},  {true, 0, 0, 100}, {false, 0, 0, 100},
                        {true, 4, 5, 125}, {true, 200, 1, 0}, {true, 8, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PreferencePercentage(c.has_row, c.aantal, c.gelezen), c.expected)
        << c.gelezen << " of " << c.aantal;
  }
  // Padding to three digits makes a text comparison of the results order them like numbers up to
  // 999.
  EXPECT_EQ(PaddedPercentage(5), "005");
  EXPECT_EQ(PaddedPercentage(42), "042");
  EXPECT_EQ(PaddedPercentage(125), "125");
}

TEST(HeadlineListTest, CompareListTextFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareListText("abc", "ABC"), 0);
  // Digits compare as text, so "10" comes before "9", which is how category numbers end up ordered
  // in the list.
  EXPECT_LT(CompareListText("10", "9"), 0);
  EXPECT_LT(CompareListText("ab", "abc"), 0);
  EXPECT_NE(CompareListText("\xE9", "\xC9"), 0);  // accented letters are not folded
}

class BuildRowsTest : public ::testing::Test {
 protected:
  Table nieuws_{"nieuws", store::layout::NieuwsFields()};
  Table voorkeuren_{"voorkeuren", store::layout::VoorkeurenFields()};
  void SetUp() override {
    // Needed for the categorie texts, e.g. category 10 resolving to "binnenland-algemeen" below.
    acquire::CategoryNames.Fill();
    nieuws_.CreateDataSet();
    voorkeuren_.CreateDataSet();
  }
  void News(int nr, int cat, const char* text, const char* status = "nieuw") {
    test_support::AddNews(nieuws_, nr, cat, text, status);
  }

  void Counter(int cat, int aantal, int gelezen) {
    test_support::AddCounter(voorkeuren_, cat, aantal, gelezen);
  }
};

std::vector<ListRow> Rows(const HeadlineList& list) {
  std::vector<ListRow> rows;
  for (size_t i = 0; i < list.size(); ++i) rows.push_back(list.Row(i));
  return rows;
}

// Row 6 is dropped by the status filter. Category 20 (38) leads; categories 9 and 10 tie at 12, so
// text order puts "10" before "9", and each category keeps table order.
TEST_F(BuildRowsTest, OrderByPercentageThenCategoryTextThenTableOrder) {
  News(1, 9, "negen a");
  News(2, 10, "tien a");
  News(3, 20, "twintig");
  News(4, 9, "negen b");
  News(5, 10, "tien b");
  News(6, 24, "azie", "gelezen");
  Counter(9, 8, 1);   // 12
  Counter(10, 8, 1);  // 12
  Counter(20, 8, 3);  // 38
  nieuws_.SetFilterText("status='nieuw'");
  nieuws_.SetFiltered(true);
  std::vector<ListRow> rows = Rows(HeadlineList::Build(nieuws_, voorkeuren_));
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.onderwerp);
  EXPECT_EQ(order, (std::vector<std::string>{"twintig", "tien a", "tien b", "negen a", "negen b"}));
  EXPECT_EQ(rows[0].voorkeur, "038");
  EXPECT_EQ(rows[1].cat, "10");
  EXPECT_EQ(rows[1].nummer, "2");
  EXPECT_EQ(rows[1].categorie, "binnenland-algemeen");
  EXPECT_EQ(rows[3].categorie, "");  // category 9 has no name
}

// Category 31 reads 5 of 4 and sorts first at 125. Categories 30 and 1500 have no counter and tie
// at 100, where "1500" precedes "30" as text.
TEST_F(BuildRowsTest, CategoryWithoutCounterShowsAFullBarAndAboveHundredSortsFirst) {
  News(1, 30, "zonder teller");
  News(2, 31, "veel gelezen");
  News(3, 1500, "buiten de catalogus");
  Counter(31, 4, 5);
  HeadlineList list = HeadlineList::Build(nieuws_, voorkeuren_);
  std::vector<ListRow> rows = Rows(list);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].voorkeur, "125");
  EXPECT_EQ(list.CategoryOf(0).percentage, 125);
  EXPECT_EQ(rows[1].cat, "1500");  // "1500" sorts before "30" as text
  EXPECT_EQ(rows[1].categorie, "");
  EXPECT_EQ(rows[2].voorkeur, "100");
  EXPECT_EQ(list.categories().size(), 3u);
  EXPECT_THROW(list.Row(3), std::out_of_range);
}

// The list as the window's two stable sorts make it, row by row with texts: the
// independent account the row-number list is held to.
std::vector<ListRow> ReferenceRows(Table& nieuws, Table& voorkeuren) {
  // Lifts any filter on the counter table for the lookup and restores it afterwards, so a filter
  // cannot hide a counter; a category without a counter row counts as 100.
  auto percentage_of = [&](int32_t cat) {
    bool filtered = voorkeuren.filtered();
    voorkeuren.SetFiltered(false);
    bool found = voorkeuren.Locate("cat", cat);
    int p = found ? PreferencePercentage(true, voorkeuren.FieldByName("aantal").AsInt(),
                                         voorkeuren.FieldByName("gelezen").AsInt())
                  : 100;
    voorkeuren.SetFiltered(filtered);
    return p;
  };
  std::vector<ListRow> rows;
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    store::Value nr = nieuws.FieldByName("nr"), cat = nieuws.FieldByName("cat");
    store::Value text = nieuws.FieldByName("onderwerp");
    // A null cat counts as category 0, a null nr shows as "0", and a null onderwerp shows as empty
    // text.
    int32_t c = cat.is_null() ? 0 : cat.AsInt();
    rows.push_back({text.is_null() ? "" : text.AsText(), std::to_string(c), acquire::CategoryNames[c],
                    std::to_string(nr.is_null() ? 0 : nr.AsInt()), PaddedPercentage(percentage_of(c))});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ListRow& a, const ListRow& b) { return CompareListText(a.cat, b.cat) < 0; });
  // Negating the comparison sorts percentages in descending order. Because both sorts are stable,
  // equal percentages stay in category-text order, and equal categories stay in table order.
  std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
    return -CompareListText(a.voorkeur, b.voorkeur) < 0;
  });
  return rows;
}

bool SameRows(const std::vector<ListRow>& a, const std::vector<ListRow>& b, std::string& why) {
  if (a.size() != b.size()) {
    why = std::to_string(a.size()) + " rows, expected " + std::to_string(b.size());
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const ListRow& x = a[i];
    const ListRow& y = b[i];
    if (x.onderwerp != y.onderwerp || x.cat != y.cat || x.categorie != y.categorie || x.nummer != y.nummer ||
        x.voorkeur != y.voorkeur) {
      why = "row " + std::to_string(i) + ": " + x.onderwerp + "|" + x.cat + "|" + x.nummer + "|" +
            x.voorkeur + " expected " + y.onderwerp + "|" + y.cat + "|" + y.nummer + "|" + y.voorkeur;
      return false;
    }
  }
  return true;
}

// Random tables (categories in and outside the catalogue, null fields, counters
// with aantal 0 or duplicated), every list filter; then the table changes under
// the built list (edits of every field, appends, emptying) and the list still
// shows what it showed.
TEST_F(BuildRowsTest, MatchesTheTwoStableSortsOnRandomTablesAndKeepsItsRowsUnderChanges) {
  const char* statuses[] = {"nieuw", "ongelezen", "gelezen"};
  const int32_t categories[] = {1, 9, 10, 11, 20, 100, 999, 1500, -4, 0};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    nieuws_.CreateDataSet();
    voorkeuren_.CreateDataSet();
    std::mt19937 rng(seed);
    // Between 0 and 399 rows. About one row in thirty leaves nr or cat null, and the category list
    // includes numbers outside the catalogue, negative ones and 0.
    const int rows = static_cast<int>(rng() % 400);
    for (int i = 0; i < rows; ++i) {
      nieuws_.Append();
      if (rng() % 30 != 0) nieuws_.SetField("nr", static_cast<int32_t>(rng() % 1000));
      if (rng() % 30 != 0) nieuws_.SetField("cat", categories[rng() % std::size(categories)]);
      // Alternates the case of the trailing letters so that case folding in comparisons gets
      // exercised on the row texts.
      nieuws_.SetField("onderwerp", "kop " + std::to_string(i) + (rng() % 2 ? " Ab" : " ab"));
      nieuws_.SetField("status", statuses[rng() % 3]);
      nieuws_.Post();
      nieuws_.Commit();
    }
    for (int32_t c : categories) {
      // About a third of the categories get no counter at all and therefore read as 100; aantal
      // may be 0.
      if (rng() % 3 == 0) continue;
      int32_t aantal = static_cast<int32_t>(rng() % 10);
      Counter(c, aantal, static_cast<int32_t>(rng() % 12));
      if (rng() % 4 == 0) Counter(c, 5, 5);  // a second row of the category is never read
    }
    for (const char* status : statuses) {
      nieuws_.SetFilterText(std::string("status='") + status + "'");
      nieuws_.SetFiltered(true);
      std::vector<ListRow> expected = ReferenceRows(nieuws_, voorkeuren_);
      HeadlineList list = HeadlineList::Build(nieuws_, voorkeuren_);
      std::string why;
      ASSERT_TRUE(SameRows(Rows(list), expected, why)) << "seed " << seed << " " << status << ": " << why;

      // The rows > 0 guard keeps the modulo below from dividing by zero. Lifting the filter lets
      // any row be edited, including rows the list does not show.
      for (int change = 0; change < 30 && rows > 0; ++change) {
        nieuws_.SetFiltered(false);
        nieuws_.First();
        for (unsigned skip = rng() % rows; skip > 0; --skip) nieuws_.Next();
        nieuws_.Edit();
        nieuws_.SetField("onderwerp", "gewijzigd");
        nieuws_.SetField("cat", categories[rng() % std::size(categories)]);
        nieuws_.SetField("nr", 77777);
        nieuws_.SetField("status", statuses[rng() % 3]);
        nieuws_.Post();
        nieuws_.Commit();
        // Every tenth change also appends a row, so the table grows under the list as well as
        // changing.
        if (change % 10 == 0) News(88888, 10, "erbij");
      }
      // Compares against the expected rows from before the changes, so Build must not depend on
      // the table's later contents.
      ASSERT_TRUE(SameRows(Rows(list), expected, why)) << "after changes, seed " << seed << ": " << why;
    }
  }
  // The table is emptied (as at program end): the list keeps its rows alive.
  std::vector<ListRow> expected = ReferenceRows(nieuws_, voorkeuren_);
  HeadlineList list = HeadlineList::Build(nieuws_, voorkeuren_);
  ASSERT_GT(list.size(), 0u);
  // Recreating the dataset empties the table, and the new row confirms the table is live again
  // while the old list keeps its own rows.
  nieuws_.CreateDataSet();
  News(1, 1, "na het legen");
  std::string why;
  EXPECT_TRUE(SameRows(Rows(list), expected, why)) << why;
}

}  // namespace
}  // namespace kranter::views
