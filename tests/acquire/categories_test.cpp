/*
 * Checks the category name table after Fill, and the fixed list of section pages with their paths
 * and progress values.
 */
#include "acquire/categories.h"

#include <gtest/gtest.h>

namespace kranter::acquire {
namespace {

TEST(CategoriesTest, NamesSlotsAndGaps) {
  CategoryNameTable names;
  names.Fill();
  const std::vector<std::pair<int, std::string>> cases = {
      {951, "kolommer"}, {950, ""},  {952, ""}, {119, "opmerkelijk"},       {122, "opmerkelijk"},
      {1, ""},           {999, ""},  {17, ""},  {24, "buitenland-azi\xEB"}, {54, "net-muziek/film"},
      {0, ""},           {1000, ""}, {-5, ""}};
  // Numbers outside the table, such as 0, 1000 and -5, give an empty name instead of failing.
  for (const auto& [number, name] : cases) EXPECT_EQ(names[number], name) << number;
  int named = 0;
  for (int n = 1; n <= CategoryNameTable::kSlots; ++n) named += !names[n].empty();
  EXPECT_EQ(named, 75);
}

TEST(CategoriesTest, SectionPagesInOrderWithProgress) {
  ASSERT_EQ(SectionPages.size(), 8u);
  EXPECT_EQ(SectionPages[0].path, "/rubriek.jsp?n=100&c=10");
  EXPECT_EQ(SectionPages[7].path, "/rubriek.jsp?n=211&c=77");
  // Progress rises by one per page, starting from 2 for the first page.
  for (size_t i = 0; i < SectionPages.size(); ++i) EXPECT_EQ(SectionPages[i].progress, int(i) + 2);
}

}  // namespace
}  // namespace kranter::acquire
