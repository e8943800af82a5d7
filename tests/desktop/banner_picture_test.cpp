#include "desktop/banner_picture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "base/error.h"
#include "test_support/gif_bytes.h"
#include "window_fixture.h"

namespace kranter::desktop {
namespace {

using test_support::GifBytes;

TEST(BannerPictureTest, ShowsStillAndAnimatedPicturesAndKeepsTheOldOneOnFailure) {
  QLabel label;
  label.setFixedSize(468, 60);
  QFile placeholder(":/kranter/placeholder.gif");
  ASSERT_TRUE(placeholder.open(QIODevice::ReadOnly));
  ShowBannerGif(&label, placeholder.readAll().toStdString());
  // Drawn from the top-left corner and cut at the label's edges.
  EXPECT_EQ(label.pixmap().size(), QSize(468, 60));
  EXPECT_FALSE(BannerAnimates(&label));

  ShowBannerGif(&label, GifBytes({.frames = 2}));
  EXPECT_EQ(label.pixmap().size(), QSize(2, 2));
  EXPECT_TRUE(BannerAnimates(&label));

  EXPECT_THROW(ShowBannerGif(&label, "GIF89a\x02\x00\x02\x00\x00\x00\x00garbage"), KranterError);
  EXPECT_TRUE(BannerAnimates(&label));  // the previous picture stays
  EXPECT_EQ(label.pixmap().size(), QSize(2, 2));

  ShowBannerGif(&label, GifBytes({.canvas_w = 3, .canvas_h = 3, .w = 3, .h = 3}));
  EXPECT_FALSE(BannerAnimates(&label));
  EXPECT_EQ(label.pixmap().size(), QSize(3, 3));
}

// Frames declared at 0 ms would spin a core; they stay for 100 ms instead.
TEST(BannerPictureTest, ZeroDelayFramesStayForATenthOfASecond) {
  QLabel label;
  label.setFixedSize(468, 60);
  label.show();  // only a banner that can be seen runs its timer
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  for (auto [declared_cs, shown_ms] :
       {std::pair{0, 100}, std::pair{1, 100}, std::pair{2, 20}, std::pair{50, 500}}) {
    ShowBannerGif(&label, GifBytes({.frames = 2, .delay_cs = declared_cs}));
    const auto timers = label.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), shown_ms) << declared_cs;
  }
}

// An animation nobody can see costs nothing: its timer stops while the window
// is minimised or the banner hidden, and the frame it was on comes back after.
TEST(BannerPictureTest, AnimatesOnlyWhileItCanBeSeen) {
  QWidget window;
  window.resize(500, 100);
  auto* label = new QLabel(&window);
  label->setFixedSize(468, 60);
  ShowBannerGif(label, GifBytes({.frames = 3, .delay_cs = 50}));
  EXPECT_TRUE(BannerAnimates(label));
  EXPECT_FALSE(BannerTimerRuns(label)) << "never shown yet";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BannerTimerRuns(label); }, 2000));

  struct Case {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  };
  const Case cases[] = {
      {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
      {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
      {"banner hidden", [&] { label->hide(); }, [&] { label->show(); }},
  };
  for (const Case& c : cases) {
    c.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !BannerTimerRuns(label); }, 2000)) << c.what;
    // Taken once stopped: until the window system said so, a frame may still come.
    const QPixmap frame = label->pixmap();
    QTest::qWait(600);  // longer than a frame: a running timer would have moved on
    EXPECT_EQ(label->pixmap().cacheKey(), frame.cacheKey()) << c.what;
    c.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return BannerTimerRuns(label); }, 2000)) << c.what;
    EXPECT_TRUE(BannerAnimates(label)) << c.what;
  }
}

// Counts the paint events of every widget it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class BannerInWindowTest : public WindowTest {};

// In the window a frame repaints the banner's own pixels and no widget: a
// widget repaint there composes the whole window.
TEST_F(BannerInWindowTest, AFrameRepaintsOnlyTheBanner) {
  ShowWithoutRefresh();
  auto* banner = qobject_cast<BannerLabel*>(window_->banner());
  ASSERT_NE(banner, nullptr);
  ShowBannerGif(banner,
                GifBytes({.canvas_w = 468, .canvas_h = 60, .frames = 3, .w = 468, .h = 60, .delay_cs = 5}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BannerTimerRuns(banner); }, 2000));
  QTest::qWait(200);  // the surface has come up
  PaintCounter counter;
  window_->installEventFilter(&counter);
  for (QWidget* widget : window_->findChildren<QWidget*>()) widget->installEventFilter(&counter);
  std::set<qint64> frames;
  const bool all_frames = QTest::qWaitFor(
      [&] {
        frames.insert(banner->shown().cacheKey());
        return frames.size() == 3;
      },
      3000);
  EXPECT_TRUE(all_frames) << "the animation did not run through its frames";
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(banner->pixmap().size(), QSize(468, 60));  // the still picture stays the first frame
}

}  // namespace
}  // namespace kranter::desktop
