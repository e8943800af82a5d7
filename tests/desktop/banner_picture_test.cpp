#include "desktop/banner_picture.h"

#include <QFile>
#include <QLabel>
#include <QMovie>
#include <gtest/gtest.h>

namespace kranter::desktop {
namespace {

// A GIF of `frames` frames of w x h pixels (all colour 0), with the canvas size
// declared separately, so that lying headers can be built.
std::string Gif(int canvas_w, int canvas_h, int frames, int w = 2, int h = 2) {
  auto word = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  std::string g = "GIF89a" + word(canvas_w) + word(canvas_h) + std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\xFF\xFF\xFF\xFF", 6);  // black, white
  if (frames > 1) g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int i = 0; i < frames; ++i) {
    g += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 0.1 s per frame
    g += "," + word(0) + word(0) + word(w) + word(h) + std::string(1, '\0');
    // Clear, four pixels of colour 0, end: 3-bit codes 4,0,0,0,0,5.
    g += std::string("\x02\x03\x04\x80\x02\x00", 6);
  }
  return g + ";";
}

TEST(BannerPictureTest, RefusesWhatCouldExhaustTheDecoder) {
  struct Case {
    const char* name;
    std::string bytes;
    bool refused;
  };
  const Case cases[] = {
      {"small GIF", Gif(2, 2, 1), false},
      {"huge canvas in a tiny file", Gif(65535, 65535, 1), true},
      {"too many pixels", Gif(2048, 2048, 1), true},
      {"frame larger than allowed", Gif(2, 2, 1, 4000, 10), true},
      {"over a megabyte", Gif(2, 2, 1) + std::string(1 << 20, '\0'), true},
      {"not a GIF", "<html>Not found</html>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(!CheckBannerGif(c.bytes).empty(), c.refused) << c.name;
  EXPECT_EQ(CheckBannerGif(Gif(65535, 65535, 1)),
            "Bannerafbeelding geweigerd: een beeld van 65535 x 65535 pixels is te groot");
}

TEST(BannerPictureTest, ShowsStillAndAnimatedPicturesAndKeepsTheOldOneOnFailure) {
  QLabel label;
  QFile placeholder(":/kranter/placeholder.gif");
  ASSERT_TRUE(placeholder.open(QIODevice::ReadOnly));
  EXPECT_EQ(ShowBannerGif(&label, placeholder.readAll().toStdString()), "");
  EXPECT_EQ(label.pixmap().size(), QSize(480, 90));
  EXPECT_EQ(label.movie(), nullptr);

  EXPECT_EQ(ShowBannerGif(&label, Gif(2, 2, 2)), "");
  ASSERT_NE(label.movie(), nullptr);
  EXPECT_EQ(label.movie()->state(), QMovie::Running);

  EXPECT_NE(ShowBannerGif(&label, "GIF89a\x02\x00\x02\x00\x00\x00\x00garbage"), "");
  EXPECT_NE(label.movie(), nullptr);  // the previous picture stays
}

}  // namespace
}  // namespace kranter::desktop
