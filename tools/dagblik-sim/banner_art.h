#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gif_encoder.h"

namespace dagblik_sim {

/// The size of a sponsor banner, the standard full banner of its day.
inline constexpr int kBannerWidth = 468;
inline constexpr int kBannerHeight = 60;

/// Indexes into BannerPalette().
enum BannerColour : uint8_t {
  kWhite,
  kBlack,
  kNavy,
  kYellow,
  kRed,
  kCream,
  kCoffee,
  kGreen,
  kLightGrey,
  kDarkGrey,
  kOrange,
  kSkyBlue,
  kDarkGreen,
  kBurgundy,
  kPaleYellow,
  kPaleBlue,
};

/// The 16 colours every banner shares.
const std::vector<GifColour>& BannerPalette();

/// Colours of one banner picture.
struct BannerColours {
  BannerColour background;
  BannerColour border;
  BannerColour logo;     ///< the square behind the initial
  BannerColour initial;  ///< the letter in the square
  BannerColour headline;
  BannerColour slogan;
};

/// What a banner shows: an initial in a square at the left, a headline in
/// large block letters and a slogan in smaller ones beside it. With a second
/// set of colours the banner blinks between the two.
struct BannerArt {
  char initial;
  std::string_view headline;  ///< at most kMaxHeadlineChars
  std::string_view slogan;    ///< at most kMaxSloganChars
  BannerColours colours;
  const BannerColours* blink_colours = nullptr;
};

/// Characters of block letters: A-Z, 0-9, blank and . , ! - ' :
inline constexpr std::string_view kBlockLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,!-':";
inline constexpr int kMaxHeadlineChars = 22;
inline constexpr int kMaxSloganChars = 33;

/// A palette-indexed canvas to draw on.
class Canvas {
 public:
  Canvas(int width, int height, uint8_t colour);

  int Width() const { return width_; }
  int Height() const { return height_; }
  uint8_t At(int x, int y) const;
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  /// Fills the rectangle, clipped to the canvas.
  void Fill(int x, int y, int width, int height, uint8_t colour);
  /// Block letters `scale` pixels per dot, 5 x 7 dots per character with one
  /// dot of space between characters. Throws std::logic_error for a character
  /// outside kBlockLetters: texts come from our own tables.
  void Text(int x, int y, std::string_view text, int scale, uint8_t colour);

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

/// Width in pixels of `text` in block letters at `scale`.
int TextWidth(std::string_view text, int scale);

/// The banner as a GIF picture, one frame or two blinking ones. Throws
/// std::logic_error when a text is too long for the banner.
GifPicture DrawBanner(const BannerArt& art);

}  // namespace dagblik_sim
