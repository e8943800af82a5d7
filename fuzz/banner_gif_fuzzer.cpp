// Fuzz target for the banner picture check: any bytes from the ad server are
// either refused with a KranterError or accepted, never read out of bounds, and
// nothing accepted is past the size bound or other than a GIF.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "service/banner_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    kranter::service::CheckBannerGif(bytes);
  } catch (const kranter::KranterError&) {
    return 0;
  }
  if (size > kranter::service::kMaxBannerBytes || bytes.compare(0, 4, "GIF8") != 0) {
    std::fprintf(stderr, "banner_gif_fuzzer: accepted %zu bytes that are no banner\n", size);
    std::abort();
  }
  return 0;
}
