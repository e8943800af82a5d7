// A restored position never leaves the title bar where nobody can grab it.

#include "desktop/window_placement.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

TEST(WindowPlacementTest, ATitleBarOffEveryScreenComesOntoThePrimary) {
  // Two screens side by side; the primary's free area starts below a panel.
  const QList<QRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const QRect primary(0, 32, 1920, 1048);
  struct Case {
    const char* what;
    QPoint at;
    QPoint expected;
  };
  const Case cases[] = {
      {"on the first screen", {100, 100}, {100, 100}},
      {"on the second screen", {2500, 300}, {2500, 300}},
      {"across both", {1500, 200}, {1500, 200}},
      {"title bar just grabbable at the left", {40 - 940, 10}, {40 - 940, 10}},
      {"title bar too little at the left", {39 - 940, 10}, {0, 32}},
      {"above every screen (a platform's frame offset)", {-3, -30}, {0, 32}},
      {"title bar half above the screen", {100, -12}, {0, 32}},
      {"below the second screen, beside the first", {2500, 1050}, {0, 32}},
      {"where a third screen used to be", {3300, 100}, {0, 32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceTitleBarOnScreen(QRect(c.at, QSize(940, 736)), 24, screens, primary), c.expected)
        << c.what;
  }
}

class RestoredPlacementTest : public WindowTest {};

// The real window, its stored position off the screen: it comes onto it, and
// the corrected position is what program end stores.
TEST_F(RestoredPlacementTest, AStoredPositionOffTheScreenIsCorrected) {
  Show();
  window_->SetTop(-5000);
  window_->SetLeft(9000);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Top() == screen.top(); }, 2000)) << window_->Top();
  EXPECT_EQ(window_->Left(), screen.left());
  window_->SetTop(200);
  window_->SetLeft(300);
  QTest::qWait(100);
  EXPECT_EQ(window_->Top(), 200);
  EXPECT_EQ(window_->Left(), 300);
}

}  // namespace
}  // namespace kranter::desktop
