#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dagblik_sim::test_support {

// A GIF reader written apart from the simulator's encoder, so tests can check
// the encoder's output by decoding it rather than by comparing bytes.

struct ReadColour {
  uint8_t red, green, blue;
  bool operator==(const ReadColour&) const = default;
};

struct ReadFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int delay_centiseconds = -1;  ///< -1 without a graphic control block
  std::vector<uint8_t> pixels;
};

struct ReadGifResult {
  std::string version;  ///< "87a" or "89a"
  int width = 0, height = 0;
  std::vector<ReadColour> palette;  ///< the global palette as stored
  int loop_count = -1;              ///< -1 without a NETSCAPE2.0 block
  std::vector<ReadFrame> frames;
};

struct ReadOptions {
  /// Widen LZW codes one code early, as some decoders do.
  bool widen_early = false;
};

/// Decodes a whole GIF file with a general LZW decoder. Throws
/// std::runtime_error naming the problem for anything malformed, trailing
/// bytes after the trailer included.
ReadGifResult ReadGif(std::string_view bytes, ReadOptions options = {});

}  // namespace dagblik_sim::test_support
