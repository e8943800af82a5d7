#pragma once

#include <string>

namespace kranter::test_support {

/// How a test GIF is built: the declared canvas, then `frames` frames of
/// w x h pixels (all colour 0) placed at (left, top), each shown for
/// `delay_cs` hundredths of a second. Headers may lie on purpose.
struct GifShape {
  int canvas_w = 2;
  int canvas_h = 2;
  int frames = 1;
  int w = 2;
  int h = 2;
  int left = 0;
  int top = 0;
  int delay_cs = 10;
};

inline std::string GifBytes(const GifShape& s) {
  auto word = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  std::string g = "GIF89a" + word(s.canvas_w) + word(s.canvas_h) + std::string("\x80\x00\x00", 3);
  g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
  if (s.frames > 1) g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int i = 0; i < s.frames; ++i) {
    g += std::string("\x21\xF9\x04\x00", 4) + word(s.delay_cs) + std::string("\x00\x00", 2);
    g += "," + word(s.left) + word(s.top) + word(s.w) + word(s.h) + std::string(1, '\0');
    // Clear, four pixels of colour 0, end: 3-bit codes 4,0,0,0,0,5.
    g += std::string("\x02\x03\x04\x80\x02\x00", 6);
  }
  return g + ";";
}

}  // namespace kranter::test_support
