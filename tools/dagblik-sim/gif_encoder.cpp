#include "gif_encoder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dagblik_sim {
namespace {

constexpr size_t kMaxSubBlock = 255;
constexpr int kMaxSide = 65535;

void PutByte(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }

void PutWord(std::string& out, unsigned value) {
  PutByte(out, value);
  PutByte(out, value >> 8);
}

// Bits needed per palette index; GIF's minimum code size is never below 2.
int IndexBits(size_t colours) {
  int bits = 1;
  while ((size_t{1} << bits) < colours) ++bits;
  return bits < 2 ? 2 : bits;
}

void Validate(const GifPicture& picture) {
  if (picture.width < 1 || picture.width > kMaxSide || picture.height < 1 || picture.height > kMaxSide) {
    throw std::invalid_argument("GIF sides must be 1 to 65535 pixels");
  }
  if (picture.palette.size() < 2 || picture.palette.size() > 256) {
    throw std::invalid_argument("GIF palette must hold 2 to 256 colours");
  }
  if (picture.frames.empty()) throw std::invalid_argument("GIF needs at least one frame");
  const size_t area = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  for (const GifFrame& frame : picture.frames) {
    if (frame.pixels.size() != area) throw std::invalid_argument("GIF frame of the wrong size");
    for (uint8_t pixel : frame.pixels) {
      if (pixel >= picture.palette.size()) {
        throw std::invalid_argument("GIF pixel beyond the palette");
      }
    }
  }
}

// Packs codes least significant bit first, as GIF wants.
class BitWriter {
 public:
  void Put(unsigned code, int width) {
    buffer_ |= static_cast<uint32_t>(code) << filled_;
    filled_ += width;
    while (filled_ >= 8) {
      PutByte(bytes_, buffer_);
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  std::string Finish() {
    if (filled_ > 0) PutByte(bytes_, buffer_);
    buffer_ = 0;
    filled_ = 0;
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  uint32_t buffer_ = 0;
  int filled_ = 0;
};

// After a clear code the decoder adds one table entry per code but the first,
// and widens its codes once the next free code reaches 2^(bits+1), that is
// after 2^bits - 1 codes. Clearing after 2^bits - 3 literals keeps one code to
// spare for decoders that widen a code early, so every code has the one width.
std::string LzwData(const std::vector<uint8_t>& pixels, int index_bits) {
  const unsigned clear = 1u << index_bits;
  const unsigned end = clear + 1;
  const int width = index_bits + 1;
  const size_t run = clear - 3;
  BitWriter bits;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % run == 0) bits.Put(clear, width);
    bits.Put(pixels[i], width);
  }
  bits.Put(end, width);
  return bits.Finish();
}

void PutSubBlocks(std::string& out, const std::string& data) {
  for (size_t pos = 0; pos < data.size(); pos += kMaxSubBlock) {
    size_t length = std::min(kMaxSubBlock, data.size() - pos);
    PutByte(out, static_cast<unsigned>(length));
    out.append(data, pos, length);
  }
  PutByte(out, 0);
}

void PutLoopForever(std::string& out) {
  PutByte(out, 0x21);
  PutByte(out, 0xFF);
  PutByte(out, 11);
  out += "NETSCAPE2.0";
  PutByte(out, 3);
  PutByte(out, 1);
  PutWord(out, 0);  // 0 repeats without end
  PutByte(out, 0);
}

void PutDelay(std::string& out, uint16_t centiseconds) {
  PutByte(out, 0x21);
  PutByte(out, 0xF9);
  PutByte(out, 4);
  PutByte(out, 1 << 2);  // leave the frame in place; no transparency
  PutWord(out, centiseconds);
  PutByte(out, 0);  // transparent index, unused
  PutByte(out, 0);
}

}  // namespace

std::string EncodeGif(const GifPicture& picture) {
  Validate(picture);
  const int index_bits = IndexBits(picture.palette.size());
  const bool animated = picture.frames.size() > 1;

  std::string out = animated ? "GIF89a" : "GIF87a";
  PutWord(out, static_cast<unsigned>(picture.width));
  PutWord(out, static_cast<unsigned>(picture.height));
  // Global palette present, 8 bits per primary, table of 2^index_bits entries.
  PutByte(out, 0x80 | (7 << 4) | static_cast<unsigned>(index_bits - 1));
  PutByte(out, 0);  // background colour index
  PutByte(out, 0);  // square pixels
  for (size_t i = 0; i < (size_t{1} << index_bits); ++i) {
    GifColour colour = i < picture.palette.size() ? picture.palette[i] : GifColour{};
    PutByte(out, colour.red);
    PutByte(out, colour.green);
    PutByte(out, colour.blue);
  }
  if (animated) PutLoopForever(out);

  for (const GifFrame& frame : picture.frames) {
    if (animated) PutDelay(out, frame.delay_centiseconds);
    PutByte(out, 0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, static_cast<unsigned>(picture.width));
    PutWord(out, static_cast<unsigned>(picture.height));
    PutByte(out, 0);  // no local palette, not interlaced
    PutByte(out, static_cast<unsigned>(index_bits));
    PutSubBlocks(out, LzwData(frame.pixels, index_bits));
  }
  PutByte(out, 0x3B);
  return out;
}

}  // namespace dagblik_sim
