/*
 * Computes the CRC-32 from a 256-entry table built once, on the first call. Because the input crc
 * is inverted on entry and the result is inverted again, passing each result back in while feeding
 * pieces in order gives the CRC of the whole.
 */
#include "base/crc32.h"

#include <array>

namespace kranter {

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace kranter
