/*
 * Tests the check that runs on banner GIF bytes before they reach the decoder, and the delay used
 * for very short frames. Each case builds bytes with the test GIF builder and expects either
 * acceptance or one exact refusal text that names the limit crossed and the numbers that crossed
 * it.
 */
#include "service/banner_gif.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "test_support/gif_bytes.h"

namespace kranter::service {
namespace {

using test_support::GifBytes;
using test_support::GifShape;

// The thrown text, or "" when the bytes pass, so that acceptance and refusal both compare as plain
// strings.
std::string Refusal(const std::string& bytes) {
  try {
    CheckBannerGif(bytes);
  } catch (const KranterError& e) {
    return e.what();
  }
  return "";
}

TEST(BannerGifTest, RefusesWhatWouldExhaustTheDecoder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string refusal;  // "" when accepted
  };
  // These cases mark the limits. An image of 2000 x 2000 (4,000,000 pixels) passes and 2048 x 2048
  // is refused. The frame sums pass at 4 x 2000 x 2000 = 16,000,000 and fail at five frames. A
  // frame at offset 800 with size 2000 needs 2800 x 2800. 256 frames pass and 257 do not. The
  // default GIF plus 1,048,576 zero bytes comes to 1,048,620 bytes, one file too large.
  const Case cases[] = {
      {"small GIF", GifBytes({}), ""},
      {"a real banner, animated",
       GifBytes({.canvas_w = 468, .canvas_h = 60, .frames = 20, .w = 468, .h = 60}), ""},
      {"huge canvas in a tiny file", GifBytes({.canvas_w = 65535, .canvas_h = 65535}),
       "Bannerafbeelding geweigerd: een beeld van 65535 x 65535 pixels is te groot"},
      {"canvas of 2048 x 2048 is past 4 Mpx", GifBytes({.canvas_w = 2048, .canvas_h = 2048}),
       "Bannerafbeelding geweigerd: een beeld van 2048 x 2048 pixels is te groot"},
      {"frame wider than allowed", GifBytes({.w = 4000, .h = 10}),
       "Bannerafbeelding geweigerd: een frame van 4000 x 10 pixels is te groot"},
      // The decoder grows a 0 x 0 canvas to 2800 x 2800 to hold this frame.
      {"frame placed far outside its canvas",
       GifBytes({.canvas_w = 0, .canvas_h = 0, .w = 2000, .h = 2000, .left = 800, .top = 800}),
       "Bannerafbeelding geweigerd: een beeld van 2800 x 2800 pixels is te groot"},
      {"frame placed so the canvas just fits",
       GifBytes({.canvas_w = 0, .canvas_h = 0, .w = 1000, .h = 1000, .left = 1000, .top = 1000}), ""},
      {"frames together past 16 Mpx",
       GifBytes({.canvas_w = 2000, .canvas_h = 2000, .frames = 5, .w = 2000, .h = 2000}),
       "Bannerafbeelding geweigerd: de frames samen hebben meer dan 16000000 pixels"},
      {"frames together at 16 Mpx",
       GifBytes({.canvas_w = 2000, .canvas_h = 2000, .frames = 4, .w = 2000, .h = 2000}), ""},
      {"too many frames", GifBytes({.frames = 257}), "Bannerafbeelding geweigerd: meer dan 256 frames"},
      {"over a megabyte", GifBytes({}) + std::string(1 << 20, '\0'),
       "Bannerafbeelding geweigerd: 1048620 bytes, hoogstens 1048576"},
      {"not a GIF", "<html>Not found</html>", "Bannerafbeelding geweigerd: geen GIF-afbeelding"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.bytes), c.refusal) << c.name;
}

TEST(BannerGifTest, VeryShortDelaysAreShownAsBrowsersShowThem) {
  // Declared delays below 20 ms (here 0, 10 and 19) are shown as 100 ms. Delays from 20 ms up stay
  // as declared.
  const std::pair<int, int> cases[] = {{0, 100}, {10, 100}, {19, 100}, {20, 20}, {100, 100}, {5000, 5000}};
  for (auto [declared, shown] : cases) EXPECT_EQ(ShownFrameDelayMs(declared), shown) << declared;
}

}  // namespace
}  // namespace kranter::service
