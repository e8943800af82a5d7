#include "views/list_search.h"

#include <gtest/gtest.h>

#include "acquire/categories.h"
#include "store/layouts.h"
#include "store/table.h"
#include "test_support/table_rows.h"

namespace kranter::views {
namespace {

class ListSearchTest : public ::testing::Test {
 protected:
  store::Table nieuws_{"nieuws", store::layout::NieuwsFields()};
  store::Table voorkeuren_{"voorkeuren", store::layout::VoorkeurenFields()};

  void SetUp() override {
    acquire::CategoryNames.Fill();
    nieuws_.CreateDataSet();
    voorkeuren_.CreateDataSet();
    // Category 24 is "buitenland-azi\xEB"; 10 is "binnenland-algemeen".
    test_support::AddNews(nieuws_, 1, 10, "Caf\xE9 De Zon open", "nieuw");
    test_support::AddNews(nieuws_, 2, 10, "Kaas & brood duurder", "nieuw");
    test_support::AddNews(nieuws_, 3, 24, "Storm op zee", "nieuw");
    test_support::AddNews(nieuws_, 4, 10, "\xC9\xC9N MAN GERED", "nieuw");
    test_support::AddNews(nieuws_, 5, 10, "Cafe zonder accent", "nieuw");
  }
  /// The numbers of the matching rows, in list order.
  std::vector<std::string> Find(const std::string& query) {
    const HeadlineList list = HeadlineList::Build(nieuws_, voorkeuren_);
    std::vector<std::string> numbers;
    for (uint32_t i : SearchList(list, query)) numbers.push_back(list.Cell(i, 3));
    return numbers;
  }
};

TEST_F(ListSearchTest, FindsHeadlinesAndCategoriesBlindToCaseAndAccents) {
  struct Case {
    const char* query;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {"", {"1", "2", "4", "5", "3"}},  // everything, in list order
      {"cafe", {"1", "5"}},             // "e" finds "é" and "e"
      {"CAF\xC9", {"1", "5"}},          // and the other way round
      {"\xE9\xE9n man", {"4"}},         // accented capitals
      {"kaas & brood", {"2"}},          // an ampersand is a byte like any other
      {"azi\xEB", {"3"}},               // the category's name
      {"azie", {"3"}},
      {"binnenland", {"1", "2", "4", "5"}},  // every row of a matching category
      {"fiets", {}},
      {"zon open extra lang", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.query), c.numbers) << c.query;
}

TEST_F(ListSearchTest, ALongerQueryNarrowsThePreviousMatches) {
  const HeadlineList list = HeadlineList::Build(nieuws_, voorkeuren_);
  const std::vector<uint32_t> caf = SearchList(list, "caf");
  EXPECT_EQ(SearchList(list, "cafe", &caf), SearchList(list, "cafe"));
  EXPECT_EQ(SearchList(list, "cafe", &caf).size(), 2u);
  EXPECT_EQ(SearchList(list, "cafe z", &caf).size(), 1u);
}

TEST(FoldForSearchTest, FoldsOnlyLetters) {
  EXPECT_EQ(FoldForSearch("\xC0\xE7\xC8\xCF\xD1\xD6\xDC\xDD\x8A\x8E"), "aceinouysz");
  EXPECT_EQ(FoldForSearch("A-Z & 0-9 \xDF\xC6\x8C"), "a-z & 0-9 \xDF\xE6\x9C");
}

}  // namespace
}  // namespace kranter::views
