#include "desktop/list_columns.h"

#include <gtest/gtest.h>

namespace kranter::desktop {
namespace {

TEST(StretchListColumnsTest, ShareTheWidthWithinEachColumnsRange) {
  struct Case {
    int available;
    ListColumnWidths expected;  // onderwerp, categorie, voorkeur
  };
  const Case cases[] = {
      {936, {609, 234, 93}},     // the window at its first size
      {680, {442, 170, 68}},     // the window at its minimum width
      {300, {140, 100, 60}},     // category and bar at their minimum
      {100, {100, 100, 60}},     // every column at its minimum: the list scrolls
      {1500, {1000, 375, 100}},  // the headline at its maximum leaves room
      {2400, {1000, 500, 100}},  // every column at its maximum
  };
  for (const Case& c : cases) {
    const ListColumnWidths widths = StretchListColumns(c.available);
    EXPECT_EQ(widths, c.expected) << c.available << ": " << widths.onderwerp << " " << widths.categorie << " "
                                  << widths.voorkeur;
  }
}

}  // namespace
}  // namespace kranter::desktop
