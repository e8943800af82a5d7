/*
 * Decodes GIF files independently of the simulator's encoder, so tests can check that encoder's
 * output. Bytes is a cursor over the input that throws when read past its end. ReadGif walks the
 * header, the global palette and the block sequence with it, and gives each image's joined
 * sub-block data to DecodeLzw along with the pixel count the image needs. A graphic control delay
 * is held until the next image takes it, and a looping application block sets the loop count.
 * Local palettes, interlacing, extensions in 87a files, trailing bytes and other unexpected input
 * raise std::runtime_error.
 */
#include "gif_reader.h"

#include <stdexcept>

namespace dagblik_sim::test_support {
namespace {

// GIF caps LZW codes at 12 bits, so the table stops growing at 4096 entries and the width never
// passes 12.
constexpr int kMaxCodeBits = 12;

class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  uint8_t Byte() {
    if (pos_ >= data_.size()) throw std::runtime_error("GIF ends early");
    return static_cast<uint8_t>(data_[pos_++]);
  }
  int Word() {
    // The low byte is read in its own statement because C++ leaves the evaluation order of the two
    // operands of | unspecified.
    int low = Byte();
    return low | (Byte() << 8);
  }
  std::string Text(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(Byte());
    return out;
  }
  // Concatenated data of a run of sub-blocks up to its zero terminator.
  std::string SubBlocks() {
    std::string out;
    // Each sub-block starts with a length byte; a zero length ends the run, so a run with only a
    // terminator gives an empty string.
    for (uint8_t size; (size = Byte()) != 0;) out += Text(size);
    return out;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Codes are packed least significant bit first. Codes below clear stand for single pixels, clear
// resets the table and the width, and end stops decoding. After each other code, the table gains
// the previous code's entry plus the first pixel of the current one.
std::vector<uint8_t> DecodeLzw(const std::string& data, int min_bits, size_t pixel_count, bool widen_early) {
  if (min_bits < 2 || min_bits > 8) throw std::runtime_error("bad LZW minimum code size");
  // For example, min_bits 4 gives clear 16 and end 17; the first added entry gets code 18, and
  // codes are read 5 bits wide.
  const int clear = 1 << min_bits;
  const int end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  int width = 0;
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < clear; ++i) table.push_back({static_cast<uint8_t>(i)});
    table.push_back({});  // clear
    table.push_back({});  // end
    width = min_bits + 1;
  };
  reset();

  std::vector<uint8_t> out;
  size_t bit = 0;
  int previous = -1;
  while (true) {
    // A code that would run past the data means the stream ended without an end code.
    if (bit + static_cast<size_t>(width) > data.size() * 8) {
      throw std::runtime_error("LZW data ends without an end code");
    }
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) {
      // Bit b sits in byte b/8 at position b%8. For example, bit 13 is bit 5 of byte 1, and it
      // becomes bit i of the code.
      if (static_cast<uint8_t>(data[bit / 8]) & (1 << (bit % 8))) code |= 1 << i;
    }
    if (code == clear) {
      reset();
      previous = -1;
      continue;
    }
    if (code == end) break;
    std::vector<uint8_t> entry;
    // Clear and end have empty entries and are handled above, so they are excluded here to keep
    // them from being output as pixels.
    if (code < static_cast<int>(table.size()) && (code < clear || code > end)) {
      entry = table[static_cast<size_t>(code)];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      entry = table[static_cast<size_t>(previous)];
      entry.push_back(entry.front());
    } else {
      throw std::runtime_error("LZW code " + std::to_string(code) + " not in the table");
    }
    // Nothing is added right after a clear, since there is no previous code, and nothing once the
    // table holds 4096 entries.
    if (previous >= 0 && table.size() < (size_t{1} << kMaxCodeBits)) {
      std::vector<uint8_t> added = table[static_cast<size_t>(previous)];
      added.push_back(entry.front());
      table.push_back(std::move(added));
    }
    // At width 5 the standard decoder moves to 6 bits when the table reaches 32 entries; with
    // widen_early it moves at 31.
    const size_t limit = (size_t{1} << width) - (widen_early ? 1 : 0);
    if (table.size() >= limit && width < kMaxCodeBits) ++width;
    out.insert(out.end(), entry.begin(), entry.end());
    previous = code;
  }
  // The image descriptor fixes the pixel count, so extra or missing pixels count as malformed.
  if (out.size() != pixel_count) {
    throw std::runtime_error("LZW data holds " + std::to_string(out.size()) + " pixels, not " +
                             std::to_string(pixel_count));
  }
  return out;
}

}  // namespace

ReadGifResult ReadGif(std::string_view data, ReadOptions options) {
  Bytes in(data);
  ReadGifResult gif;
  std::string signature = in.Text(6);
  if (signature != "GIF87a" && signature != "GIF89a") throw std::runtime_error("not a GIF");
  gif.version = signature.substr(3);
  gif.width = in.Word();
  gif.height = in.Word();
  uint8_t flags = in.Byte();
  in.Byte();  // background
  in.Byte();  // aspect
  if (!(flags & 0x80)) throw std::runtime_error("no global palette");
  // The low three flag bits n give 2^(n+1) entries, for example 16 for n=3. Padding entries are
  // read too, so the palette is kept as stored.
  for (int i = 0; i < (2 << (flags & 7)); ++i) {
    uint8_t r = in.Byte(), g = in.Byte(), b = in.Byte();
    gif.palette.push_back({r, g, b});
  }
  int pending_delay = -1;
  while (true) {
    uint8_t kind = in.Byte();
    // Per GIF, 0x3B is the trailer, 0x21 starts an extension and 0x2C an image descriptor.
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      if (gif.version != "89a") throw std::runtime_error("extension in a GIF87a file");
      uint8_t label = in.Byte();
      std::string block = in.SubBlocks();
      if (label == 0xF9) {
        if (block.size() != 4) throw std::runtime_error("graphic control block of wrong size");
        // In the graphic control block, byte 0 holds packed flags and bytes 1-2 the delay in
        // centiseconds, low byte first.
        pending_delay = static_cast<uint8_t>(block[1]) | (static_cast<uint8_t>(block[2]) << 8);
      } else if (label == 0xFF && block.starts_with("NETSCAPE2.0") && block.size() == 14 && block[11] == 1) {
        gif.loop_count = static_cast<uint8_t>(block[12]) | (static_cast<uint8_t>(block[13]) << 8);
      }
      continue;
    }
    if (kind != 0x2C) throw std::runtime_error("unknown block " + std::to_string(kind));
    ReadFrame frame;
    frame.left = in.Word();
    frame.top = in.Word();
    frame.width = in.Word();
    frame.height = in.Word();
    uint8_t frame_flags = in.Byte();
    if (frame_flags & 0x80) throw std::runtime_error("local palettes are not expected");
    if (frame_flags & 0x40) throw std::runtime_error("interlacing is not expected");
    int min_bits = in.Byte();
    frame.pixels =
        DecodeLzw(in.SubBlocks(), min_bits,
                  static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), options.widen_early);
    // A delay applies only to the next image; resetting it leaves images without their own control
    // block at -1.
    frame.delay_centiseconds = pending_delay;
    pending_delay = -1;
    gif.frames.push_back(std::move(frame));
  }
  if (!in.AtEnd()) throw std::runtime_error("bytes after the GIF trailer");
  if (gif.frames.empty()) throw std::runtime_error("GIF without a picture");
  return gif;
}

}  // namespace dagblik_sim::test_support
