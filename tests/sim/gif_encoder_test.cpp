/*
 * Checks the GIF encoder by decoding its output with an independent reader instead of comparing
 * bytes. Pattern builds a palette and frames whose pixel values vary irregularly, and EncodeGif
 * turns them into bytes. ReadGif then decodes those bytes with both standard and early LZW code
 * widening, and ExpectSamePicture compares the size, the palette and every pixel. Further tests
 * pin which version is chosen for one frame or several, the header and trailer bytes, and the
 * invalid pictures that must raise std::invalid_argument.
 */
#include "gif_encoder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gif_reader.h"

namespace dagblik_sim {
namespace {

using test_support::ReadColour;
using test_support::ReadGif;
using test_support::ReadGifResult;

// A palette of `size` distinct colours and a picture that uses all of them in
// an irregular pattern, so a pixel out of place shows.
GifPicture Pattern(int width, int height, size_t colours, int frames = 1) {
  // Palette and frames start empty and are filled below. Colour i gets red i, green 255-i and blue
  // i*7 cut to a byte, so for up to 256 colours the red channel alone keeps every entry distinct.
  GifPicture picture{width, height, {}, {}};
  for (size_t i = 0; i < colours; ++i) {
    picture.palette.push_back(
        {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  }
  for (int f = 0; f < frames; ++f) {
    // Delays run 10, 20, 30 centiseconds and so on, so frames swapped on the way show up as wrong
    // delays.
    GifFrame frame{{}, static_cast<uint16_t>(10 * (f + 1))};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The x*y term breaks straight stripes. For example, with 4 colours in frame 0, pixel
        // (1,2) gives (7+26+0+2)%4 = 35%4 = 3.
        frame.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 13 + f * 5 + x * y) % colours));
      }
    }
    picture.frames.push_back(std::move(frame));
  }
  return picture;
}

void ExpectSamePicture(const GifPicture& picture, const ReadGifResult& read) {
  EXPECT_EQ(read.width, picture.width);
  EXPECT_EQ(read.height, picture.height);
  ASSERT_GE(read.palette.size(), picture.palette.size());
  // The stored palette is a power of two; its tail is padding.
  EXPECT_EQ(read.palette.size() & (read.palette.size() - 1), 0u);
  // Only the picture's own entries are compared; the padding beyond them may hold anything.
  for (size_t i = 0; i < picture.palette.size(); ++i) {
    const GifColour& c = picture.palette[i];
    EXPECT_EQ(read.palette[i], (ReadColour{c.red, c.green, c.blue})) << "colour " << i;
  }
  ASSERT_EQ(read.frames.size(), picture.frames.size());
  for (size_t f = 0; f < read.frames.size(); ++f) {
    EXPECT_EQ(read.frames[f].left, 0);
    EXPECT_EQ(read.frames[f].top, 0);
    EXPECT_EQ(read.frames[f].width, picture.width);
    EXPECT_EQ(read.frames[f].height, picture.height);
    EXPECT_EQ(read.frames[f].pixels, picture.frames[f].pixels) << "frame " << f;
  }
}

// Palette sizes 2 to 256 step across the powers of two at which the stored palette size and the
// LZW code size change.
TEST(GifEncoderTest, PixelsSurviveDecodingForEveryPaletteSizeAndDecoderKind) {
  struct Case {
    int width, height;
    size_t colours;
  };
  const Case cases[] = {{1, 1, 2},   {7, 3, 2},     {5, 5, 3},    {9, 4, 4},     {31, 7, 5},
                        {64, 9, 16}, {468, 60, 16}, {33, 17, 17}, {50, 50, 200}, {300, 2, 256}};
  for (const Case& c : cases) {
    GifPicture picture = Pattern(c.width, c.height, c.colours);
    std::string bytes = EncodeGif(picture);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " with " +
                 std::to_string(c.colours) + " colours");
    for (bool widen_early : {false, true}) {
      SCOPED_TRACE(widen_early ? "decoder widening early" : "standard decoder");
      ReadGifResult read = ReadGif(bytes, {widen_early});
      // A single frame needs no extensions, so the file is 87a and loop count and delay keep the
      // reader's -1 defaults.
      EXPECT_EQ(read.version, "87a");
      EXPECT_EQ(read.loop_count, -1);
      EXPECT_EQ(read.frames[0].delay_centiseconds, -1);
      ExpectSamePicture(picture, read);
    }
  }
}

TEST(GifEncoderTest, SeveralFramesLoopForeverWithTheirDelays) {
  GifPicture picture = Pattern(40, 10, 16, /*frames=*/3);
  ReadGifResult read = ReadGif(EncodeGif(picture));
  // Several frames need graphic control and looping extensions, which the reader accepts only in
  // 89a files.
  EXPECT_EQ(read.version, "89a");
  EXPECT_EQ(read.loop_count, 0) << "0 means without end";
  ExpectSamePicture(picture, read);
  for (size_t f = 0; f < picture.frames.size(); ++f) {
    EXPECT_EQ(read.frames[f].delay_centiseconds, picture.frames[f].delay_centiseconds);
  }
}

TEST(GifEncoderTest, HeaderAndTrailerAreWhereReadersLookForThem) {
  std::string bytes = EncodeGif(Pattern(468, 60, 16));
  ASSERT_GT(bytes.size(), 13u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // Width and height sit little-endian at bytes 6-7 and 8-9; 468 and 60 both need the high byte to
  // be right.
  EXPECT_EQ(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8), 468);
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]) | (static_cast<uint8_t>(bytes[9]) << 8), 60);
  // 0x3B is the GIF trailer and must be the very last byte.
  EXPECT_EQ(bytes.back(), '\x3B');
}

TEST(GifEncoderTest, RefusesPicturesItCannotWrite) {
  struct Case {
    const char* what;
    void (*spoil)(GifPicture&);
  };
  const Case cases[] = {
      {"no frames", [](GifPicture& p) { p.frames.clear(); }},
      {"zero width", [](GifPicture& p) { p.width = 0; }},
      {"too tall", [](GifPicture& p) { p.height = 65536; }},
      {"short frame", [](GifPicture& p) { p.frames[0].pixels.pop_back(); }},
      {"pixel beyond palette", [](GifPicture& p) { p.frames[0].pixels[3] = 4; }},
      {"one colour", [](GifPicture& p) { p.palette.resize(1); }},
      {"257 colours", [](GifPicture& p) { p.palette.resize(257); }},
  };
  for (const Case& c : cases) {
    GifPicture picture = Pattern(6, 2, 4);
    // Each spoiled picture is first shown to encode, so a throw can only come from the single
    // change made by spoil; pixel value 4 is out of range for a 4-colour palette.
    ASSERT_NO_THROW(EncodeGif(picture));
    c.spoil(picture);
    EXPECT_THROW(EncodeGif(picture), std::invalid_argument) << c.what;
  }
}

}  // namespace
}  // namespace dagblik_sim
