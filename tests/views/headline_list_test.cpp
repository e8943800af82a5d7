#include "views/headline_list.h"

#include <gtest/gtest.h>

#include "acquire/categories.h"
#include "test_support/table_rows.h"

namespace kranter::views {
namespace {

using store::FieldType;
using store::Table;

TEST(HeadlineListTest, PreferencePercentage) {
  struct Case {
    bool has_row;
    int aantal, gelezen, expected;
  };
  const Case cases[] = {{true, 8, 1, 12},  {true, 8, 3, 38},  {true, 3, 1, 33},   {true, 3, 2, 67},
                        {true, 4, 1, 25},  {true, 8, 5, 62},  {true, 0, 0, 100},  {false, 0, 0, 100},
                        {true, 4, 5, 125}, {true, 200, 1, 0}, {true, 8, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PreferencePercentage(c.has_row, c.aantal, c.gelezen), c.expected)
        << c.gelezen << " of " << c.aantal;
  }
  EXPECT_EQ(PaddedPercentage(5), "005");
  EXPECT_EQ(PaddedPercentage(42), "042");
  EXPECT_EQ(PaddedPercentage(125), "125");
}

TEST(HeadlineListTest, CompareListTextFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareListText("abc", "ABC"), 0);
  EXPECT_LT(CompareListText("10", "9"), 0);
  EXPECT_LT(CompareListText("ab", "abc"), 0);
  EXPECT_NE(CompareListText("\xE9", "\xC9"), 0);  // accented letters are not folded
}

class BuildRowsTest : public ::testing::Test {
 protected:
  Table nieuws_{"nieuws", {{"nr", FieldType::kInteger}, {"cat", FieldType::kInteger},
                           {"onderwerp", FieldType::kText, 200}, {"status", FieldType::kText, 10}}};
  Table voorkeuren_{"voorkeuren", {{"cat", FieldType::kInteger}, {"aantal", FieldType::kInteger},
                                   {"gelezen", FieldType::kInteger}}};
  void SetUp() override {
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
  std::vector<shell::ListRow> rows = BuildHeadlineRows(nieuws_, voorkeuren_);
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.onderwerp);
  EXPECT_EQ(order, (std::vector<std::string>{"twintig", "tien a", "tien b", "negen a", "negen b"}));
  EXPECT_EQ(rows[0].voorkeur, "038");
  EXPECT_EQ(rows[1].cat, "10");
  EXPECT_EQ(rows[1].nummer, "2");
  EXPECT_EQ(rows[1].categorie, "binnenland-algemeen");
  EXPECT_EQ(rows[3].categorie, "");  // category 9 has no name
}

TEST_F(BuildRowsTest, CategoryWithoutCounterShowsAFullBarAndAboveHundredSortsFirst) {
  News(1, 30, "zonder teller");
  News(2, 31, "veel gelezen");
  News(3, 1500, "buiten de catalogus");
  Counter(31, 4, 5);
  std::vector<shell::ListRow> rows = BuildHeadlineRows(nieuws_, voorkeuren_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].voorkeur, "125");
  EXPECT_EQ(rows[1].cat, "1500");  // "1500" sorts before "30" as text
  EXPECT_EQ(rows[1].categorie, "");
  EXPECT_EQ(rows[2].voorkeur, "100");
}

}  // namespace
}  // namespace kranter::views
