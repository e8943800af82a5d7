#pragma once

#include <cstdint>
#include <string_view>

namespace kranter {

/// CRC-32 (IEEE, as zlib computes it) of `bytes`, continuing from `crc`.
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace kranter
