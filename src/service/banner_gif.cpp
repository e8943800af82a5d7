/*
 * Walks a GIF's block structure without decoding it and throws a KranterError as soon as a limit
 * from banner_gif.h is passed. The header's screen size starts a FrameTally, which each image
 * descriptor then grows and counts. Extensions and image data are skipped by their sub-block
 * lengths, and anything it does not recognise ends the walk without an error.
 */
#include "service/banner_gif.h"

#include <algorithm>

#include "base/error.h"

namespace kranter::service {
namespace {

constexpr char kRefused[] = "Bannerafbeelding geweigerd: ";

int Word(const std::string& b, size_t at) {
  // A little-endian 16-bit value; the caller must make sure that at + 1 lies inside the string.
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

void CheckSize(long width, long height, const char* what) {
  if (width > kMaxBannerSide || height > kMaxBannerSide || width * height > kMaxBannerPixels) {
    throw KranterError(std::string(kRefused) + what + " van " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels is te groot");
  }
}

// Skips the data sub-blocks at `at`; false when they run past the end.
bool SkipSubBlocks(const std::string& b, size_t& at) {
  while (at < b.size()) {
    // Each sub-block starts with its length byte, and a zero length ends the chain; at may step
    // past the end, which the loop condition then catches.
    size_t n = static_cast<unsigned char>(b[at++]);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

// What the frames ask of the decoder, added up while the blocks are walked.
struct FrameTally {
  long canvas_width;
  long canvas_height;
  long frames = 0;
  long pixels = 0;

  void Add(long left, long top, long width, long height) {
    CheckSize(width, height, "een frame");
    // The decoder grows its canvas to hold every frame where it is placed.
    canvas_width = std::max(canvas_width, left + width);
    canvas_height = std::max(canvas_height, top + height);
    CheckSize(canvas_width, canvas_height, "een beeld");
    ++frames;
    pixels += width * height;
    if (frames > kMaxBannerFrames) {
      throw KranterError(std::string(kRefused) + "meer dan " + std::to_string(kMaxBannerFrames) + " frames");
    }
    if (pixels > kMaxBannerFramePixels) {
      throw KranterError(std::string(kRefused) + "de frames samen hebben meer dan " +
                         std::to_string(kMaxBannerFramePixels) + " pixels");
    }
  }
};

}  // namespace

void CheckBannerGif(const std::string& b) {
  if (b.size() > kMaxBannerBytes) {
    throw KranterError(std::string(kRefused) + std::to_string(b.size()) + " bytes, hoogstens " +
                       std::to_string(kMaxBannerBytes));
  }
  if (b.size() < 13 || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) {
    throw KranterError(std::string(kRefused) + "geen GIF-afbeelding");
  }
  FrameTally tally{Word(b, 6), Word(b, 8)};
  CheckSize(tally.canvas_width, tally.canvas_height, "een beeld");
  size_t at = 13;
  const unsigned char flags = static_cast<unsigned char>(b[10]);
  // A global colour table follows the header: 3 bytes for each of 2^(n+1) entries, n being the low
  // three flag bits, so n = 7 skips 768 bytes.
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);
  while (at < b.size()) {
    const unsigned char block = static_cast<unsigned char>(b[at++]);
    // 0x3B is the trailer, 0x21 an extension and 0x2C an image descriptor.
    if (block == 0x3B) break;
    if (block == 0x21) {
      ++at;  // the extension's label
      if (!SkipSubBlocks(b, at)) break;
    } else if (block == 0x2C) {
      // A descriptor that is cut short ends the walk; the frames counted so far have already
      // passed.
      if (at + 9 > b.size()) break;
      tally.Add(Word(b, at), Word(b, at + 2), Word(b, at + 4), Word(b, at + 6));
      const unsigned char frame_flags = static_cast<unsigned char>(b[at + 8]);
      at += 9;
      // A local colour table is sized like the global one.
      if (frame_flags & 0x80) at += 3u << ((frame_flags & 7) + 1);
      ++at;  // the code size
      if (!SkipSubBlocks(b, at)) break;
    } else {
      break;  // the decoder will say what is wrong
    }
  }
}

}  // namespace kranter::service
