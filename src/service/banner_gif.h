#pragma once

#include <cstddef>
#include <string>

namespace kranter::service {

/// Limits for the banner picture, which comes from an outside server: a tiny
/// GIF can declare a huge canvas, place a frame far outside it, or pile up
/// frames, and make a decoder allocate hundreds of MB or keep a core busy.
inline constexpr size_t kMaxBannerBytes = 1 << 20;
inline constexpr int kMaxBannerSide = 2048;
inline constexpr long kMaxBannerPixels = 4L * 1000 * 1000;
/// All frames together.
inline constexpr long kMaxBannerFramePixels = 16L * 1000 * 1000;
inline constexpr int kMaxBannerFrames = 256;

/// Checks a GIF from the ad server before anything decodes it: at most
/// kMaxBannerBytes; the canvas the decoder really allocates (the declared one
/// grown to cover every frame's left + width and top + height) and every frame
/// within kMaxBannerSide and kMaxBannerPixels; at most kMaxBannerFrames frames
/// of at most kMaxBannerFramePixels together. Throws KranterError with a clear
/// Dutch text ("Bannerafbeelding geweigerd: ...") when refused. Broken block
/// structure past the header is left for the decoder to report.
void CheckBannerGif(const std::string& bytes);

/// How long a frame stays: delays under 20 ms (0 included, as many GIFs
/// declare) are shown for 100 ms, as web browsers do.
inline int ShownFrameDelayMs(int declared_ms) { return declared_ms < 20 ? 100 : declared_ms; }

}  // namespace kranter::service
