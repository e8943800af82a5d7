#include "desktop/banner_picture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTimer>

#include "base/error.h"
#include "test_support/gif_bytes.h"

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
  for (auto [declared_cs, shown_ms] :
       {std::pair{0, 100}, std::pair{1, 100}, std::pair{2, 20}, std::pair{50, 500}}) {
    ShowBannerGif(&label, GifBytes({.frames = 2, .delay_cs = declared_cs}));
    const auto timers = label.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), shown_ms) << declared_cs;
  }
}

}  // namespace
}  // namespace kranter::desktop
