#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dagblik_sim {

struct GifColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

/// One picture of a GIF: palette indexes row by row, top-left first.
struct GifFrame {
  std::vector<uint8_t> pixels;
  uint16_t delay_centiseconds = 0;  ///< shown this long before the next frame
};

/// A GIF as our banners need it: one global palette (2 to 256 colours), frames
/// that all cover the whole picture, and endless looping when there is more
/// than one frame.
struct GifPicture {
  int width = 0;
  int height = 0;
  std::vector<GifColour> palette;
  std::vector<GifFrame> frames;
};

/// The GIF file for `picture`. A single frame is written as plain GIF87a;
/// several frames as GIF89a with a NETSCAPE2.0 loop block and a graphic
/// control block per frame carrying its delay.
///
/// The pixel data is LZW-coded without compressing: every pixel is a literal
/// code and a clear code follows before the decoder's table would grow, so the
/// code width never changes. Banners are small, and this keeps the encoder
/// short enough to trust. Throws std::invalid_argument for a picture it cannot
/// write (no frames, sizes outside 1 to 65535, a frame of the wrong size, a
/// pixel beyond the palette, a palette of fewer than 2 or more than 256).
std::string EncodeGif(const GifPicture& picture);

}  // namespace dagblik_sim
