/*
 * Draws sponsor banners as palette-indexed pixels. It uses a 5 by 7 dot font and a Canvas whose
 * rectangle fills are clipped to its edges. DrawFrame lays out, in painting order, the border, the
 * background, the logo square with its centred initial, the headline and the slogan. DrawBanner
 * rejects overlong texts, then builds one frame, or two when blink colours are given, each with
 * the same delay, into a GifPicture for the encoder. Compile-time checks tie the layout constants
 * to the maximum text lengths.
 */
#include "banner_art.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace dagblik_sim {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Each character takes its glyph width plus one blank column.
constexpr int kAdvance = kGlyphWidth + 1;

// Rows top to bottom, bit 4 the leftmost dot; in kBlockLetters order.
using Glyph = std::array<uint8_t, kGlyphHeight>;
// Entries must follow the order of kBlockLetters, because GlyphOf uses a character's position in
// that string as the index here.
constexpr std::array<Glyph, kBlockLetters.size()> kGlyphs = {{
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // blank
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
}};

// Layout of a banner: an inset border, the logo square at the left, and two
// lines of text beside it, sized so the longest allowed texts just fit.
constexpr int kBorder = 2;
constexpr int kLogoLeft = 8;
constexpr int kLogoSide = 44;
constexpr int kInitialScale = 4;
// Text starts at x = 8 + 44 + 12 = 64 and must end by kTextRight = 468 - 8 = 460.
constexpr int kTextLeft = kLogoLeft + kLogoSide + 12;
constexpr int kTextRight = kBannerWidth - 8;
constexpr int kHeadlineScale = 3;
constexpr int kHeadlineTop = 9;
constexpr int kSloganScale = 2;
constexpr int kSloganTop = 38;
// GIF delays are in hundredths of a second, so each frame shows for 0.7 s.
constexpr uint16_t kBlinkCentiseconds = 70;

// The last character needs no trailing gap. For 22 headline characters at scale 3, (22 * 6 - 1) *
// 3 = 393, and 64 + 393 = 457 fits. For 23 characters the width is 411, reaching 475, which does
// not fit.
constexpr int WidthOf(int chars, int scale) { return chars > 0 ? (chars * kAdvance - 1) * scale : 0; }
static_assert(kTextLeft + WidthOf(kMaxHeadlineChars, kHeadlineScale) <= kTextRight);
static_assert(kTextLeft + WidthOf(kMaxHeadlineChars + 1, kHeadlineScale) > kTextRight);
static_assert(kTextLeft + WidthOf(kMaxSloganChars, kSloganScale) <= kTextRight);
static_assert(kTextLeft + WidthOf(kMaxSloganChars + 1, kSloganScale) > kTextRight);
// The slogan's bottom is 38 + 7 * 2 = 52, inside the 58 pixels left above the lower border.
static_assert(kSloganTop + kGlyphHeight * kSloganScale <= kBannerHeight - kBorder);

const Glyph& GlyphOf(char c) {
  // Lowercase letters and any other character not in kBlockLetters are not found, so they throw.
  size_t index = kBlockLetters.find(c);
  if (index == std::string_view::npos) {
    throw std::logic_error(std::string("no block letter for '") + c + "'");
  }
  return kGlyphs[index];
}

// The order matters: the border colour fills the whole canvas, the background then covers all but
// a 2-pixel rim, and the logo and texts are drawn on top.
std::vector<uint8_t> DrawFrame(const BannerArt& art, const BannerColours& colours) {
  Canvas canvas(kBannerWidth, kBannerHeight, colours.border);
  canvas.Fill(kBorder, kBorder, kBannerWidth - 2 * kBorder, kBannerHeight - 2 * kBorder, colours.background);
  // (60 - 44) / 2 = 8, which centres the square vertically.
  const int logo_top = (kBannerHeight - kLogoSide) / 2;
  canvas.Fill(kLogoLeft, logo_top, kLogoSide, kLogoSide, colours.logo);
  // A terminated one-character array, so it converts to a string_view of length 1.
  const char initial[] = {art.initial, '\0'};
  // The initial is 20 pixels wide ((6 - 1) * 4) and 28 high, so it lands at x = 8 + 12 = 20 and y
  // = 8 + 8 = 16.
  canvas.Text(kLogoLeft + (kLogoSide - TextWidth(initial, kInitialScale)) / 2,
              logo_top + (kLogoSide - kGlyphHeight * kInitialScale) / 2, initial, kInitialScale,
              colours.initial);
  canvas.Text(kTextLeft, kHeadlineTop, art.headline, kHeadlineScale, colours.headline);
  canvas.Text(kTextLeft, kSloganTop, art.slogan, kSloganScale, colours.slogan);
  // Pixels() returns a reference; returning it by value copies the vector out of the local canvas.
  return canvas.Pixels();
}

}  // namespace

const std::vector<GifColour>& BannerPalette() {
  // Entries must stay in BannerColour enum order, since the enum values are the palette indexes.
  static const std::vector<GifColour> palette = {
      {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x1F, 0x3A, 0x93}, {0xFF, 0xD4, 0x00},
      {0xC0, 0x39, 0x2B}, {0xF5, 0xE6, 0xC8}, {0x5D, 0x3A, 0x1A}, {0x2E, 0x8B, 0x57},
      {0xD0, 0xD0, 0xD0}, {0x40, 0x40, 0x40}, {0xE6, 0x7E, 0x22}, {0x34, 0x98, 0xDB},
      {0x14, 0x5A, 0x32}, {0x7B, 0x1E, 0x3A}, {0xFF, 0xF5, 0xB0}, {0xDC, 0xEB, 0xFA},
  };
  return palette;
}

Canvas::Canvas(int width, int height, uint8_t colour)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), colour) {}

uint8_t Canvas::At(int x, int y) const {
  // There is no bounds check; the index is y * width + x.
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Canvas::Fill(int x, int y, int width, int height, uint8_t colour) {
  // Clipping clamps the start to 0 and the end to the canvas edge. Fill(-3, 0, 5, 1) touches only
  // columns 0 and 1, and a zero or negative size touches nothing.
  for (int row = std::max(y, 0); row < std::min(y + height, height_); ++row) {
    for (int column = std::max(x, 0); column < std::min(x + width, width_); ++column) {
      pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(column)] = colour;
    }
  }
}

void Canvas::Text(int x, int y, std::string_view text, int scale, uint8_t colour) {
  for (char c : text) {
    const Glyph& glyph = GlyphOf(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int dot = 0; dot < kGlyphWidth; ++dot) {
        // Bit 4 is the leftmost dot: dot 0 tests 0x10 and dot 4 tests 0x01.
        if (glyph[row] & (0x10 >> dot)) {
          // Each set dot becomes a scale by scale square, clipped like any Fill.
          Fill(x + dot * scale, y + row * scale, scale, scale, colour);
        }
      }
    }
    // The next character starts six dots over, which leaves one blank dot column between
    // characters.
    x += kAdvance * scale;
  }
}

int TextWidth(std::string_view text, int scale) { return WidthOf(static_cast<int>(text.size()), scale); }

GifPicture DrawBanner(const BannerArt& art) {
  // The check runs before any drawing, so an overlong text produces no picture at all.
  if (art.headline.size() > kMaxHeadlineChars || art.slogan.size() > kMaxSloganChars) {
    throw std::logic_error("banner text too long: " + std::string(art.headline) + " / " +
                           std::string(art.slogan));
  }
  // The frame list starts empty and gets one frame per colour set below.
  GifPicture picture{kBannerWidth, kBannerHeight, BannerPalette(), {}};
  picture.frames.push_back({DrawFrame(art, art.colours), kBlinkCentiseconds});
  // The second frame uses the same text and layout, so only the colours change between frames.
  if (art.blink_colours) {
    picture.frames.push_back({DrawFrame(art, *art.blink_colours), kBlinkCentiseconds});
  }
  return picture;
}

}  // namespace dagblik_sim
