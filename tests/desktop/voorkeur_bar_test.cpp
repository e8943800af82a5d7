/*
 * Tests the Voorkeur bar, first as arithmetic and then as pixels. VoorkeurBarRect turns a column's
 * left edge, its width and a percentage into a rectangle spanning the row's height. The paint test
 * fills the list with counters and headlines and fixes column widths so kVoorkeurColumn starts at
 * x 350. It then grabs the viewport and checks the outline, the fill and the pixels just past each
 * bar.
 */
#include "desktop/voorkeur_bar.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

TEST(VoorkeurBarRectTest, SpansTheShareOfTheColumnOverTheRow) {
  const QRect row(0, 40, 500, 18);
  struct Case {
    int x0, column_width, percent;
    QRect expected;
  };
  // Width is column_width * percent / 100, truncated. For example, 93 * 38 / 100 = 35.34 gives 35.
  // A result of 0 or below gives an empty QRect, and nothing caps the bar at the column. Top and
  // height are always the row's.
  const Case cases[] = {
      {300, 100, 50, QRect(300, 40, 50, 18)},
      {300, 93, 12, QRect(300, 40, 11, 18)},    // 11.16 truncated
      {300, 93, 38, QRect(300, 40, 35, 18)},    // 35.34 truncated
      {300, 80, 100, QRect(300, 40, 80, 18)},   // the whole column
      {300, 80, 125, QRect(300, 40, 100, 18)},  // wider than the column
      {0, 60, 99, QRect(0, 40, 59, 18)},
      {-20, 100, 10, QRect(-20, 40, 10, 18)},  // scrolled partly out of sight
      {300, 100, 100000, QRect(300, 40, 100000, 18)},
      {300, 100, 0, QRect()},
      {300, 60, 1, QRect()},  // 0.6 pixel truncates to none
      {300, 100, -5, QRect()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoorkeurBarRect(c.x0, c.column_width, c.percent, row), c.expected)
        << c.x0 << " " << c.column_width << " " << c.percent;
  }
}

class VoorkeurBarPaintTest : public WindowTest {};

// Three categories at 125, 100 and 50 percent; the list sorts them in that order.
TEST_F(VoorkeurBarPaintTest, BarsAreBlueWithABlackOutlineAndEndWhereTheShareSays) {
  ShowWithoutRefresh();
  AddCounter(20, 4, 5);
  AddCounter(10, 2, 1);
  AddHeadline(201, 10, "Kop van de helft", "nieuw");
  AddHeadline(202, 20, "Kop van meer dan alles", "nieuw");
  AddHeadline(203, 30, "Kop zonder teller", "nieuw");
  // The list is rebuilt from the added counters and headlines, so it holds three rows.
  form().TabControl1Change();
  QTableView* list = window_->list_view();
  ASSERT_EQ(list->model()->rowCount(), 3);
  // Room to the right of the last column, for the bar above 100 percent.
  list->setColumnWidth(0, 200);
  list->setColumnWidth(2, 150);
  list->setColumnWidth(kVoorkeurColumn, 80);
  const int x0 = 350;
  // This ties the hard-coded x0 to the header's real layout. A change in the columns then fails
  // here instead of in the pixel checks.
  ASSERT_EQ(list->horizontalHeader()->sectionViewportPosition(kVoorkeurColumn), x0);
  const QImage image = list->viewport()->grab().toImage();
  // The image must reach past x0 + 100 so that the widest bar and the pixel after it can be read.
  ASSERT_GT(image.width(), x0 + 101);

  const QColor blue(0, 0, 255), black(0, 0, 0);
  struct Case {
    int row;
    const char* voorkeur;
    int width;
  };
  // Each width is 80 * percent / 100: 125 gives 100, 100 gives 80 and 50 gives 40. The cell data
  // is the zero-padded text.
  const Case cases[] = {{0, "125", 100}, {1, "100", 80}, {2, "050", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voorkeur);
    const QModelIndex cell = list->model()->index(c.row, kVoorkeurColumn);
    ASSERT_EQ(cell.data().toString(), c.voorkeur);
    // The number is never shown, not even as a tip; the headline is.
    EXPECT_FALSE(cell.data(Qt::ToolTipRole).isValid());
    // The headline column's tip is its own display text.
    EXPECT_EQ(list->model()->index(c.row, 0).data(Qt::ToolTipRole), list->model()->index(c.row, 0).data());
    const QRect rect = list->visualRect(cell);
    const int top = rect.top(), bottom = rect.bottom(), middle = rect.center().y();
    // right is the bar's last pixel. The outline is sampled at both ends of the middle row and at
    // the top and bottom of the middle column, and the fill along the middle row and down the
    // column just inside the left edge.
    const int left = x0, right = x0 + c.width - 1;
    EXPECT_EQ(image.pixelColor(left, middle), black);
    EXPECT_EQ(image.pixelColor(right, middle), black);
    EXPECT_EQ(image.pixelColor(left + c.width / 2, top), black);
    EXPECT_EQ(image.pixelColor(left + c.width / 2, bottom), black);
    for (int x = left + 1; x < right; ++x) EXPECT_EQ(image.pixelColor(x, middle), blue) << x;
    for (int y = top + 1; y < bottom; ++y) EXPECT_EQ(image.pixelColor(left + 1, y), blue) << y;
    // The pixels just outside each end are neither blue nor black, so the bar does not run past
    // its computed width.
    for (int x : {left - 1, right + 1}) {
      EXPECT_NE(image.pixelColor(x, middle), blue) << x;
      EXPECT_NE(image.pixelColor(x, middle), black) << x;
    }
  }
}

}  // namespace
}  // namespace kranter::desktop
