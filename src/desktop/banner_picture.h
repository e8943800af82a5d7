#pragma once

#include <string>

class QLabel;

namespace kranter::desktop {

/// Limits for the banner picture, which comes from an outside server: a tiny
/// GIF can declare a huge canvas and make a decoder allocate hundreds of MB.
inline constexpr size_t kMaxBannerBytes = 1 << 20;
inline constexpr int kMaxBannerSide = 2048;
inline constexpr long kMaxBannerPixels = 4L * 1000 * 1000;

/// Checks the GIF's size and every declared canvas and frame size before
/// decoding; empty when acceptable, else a clear text.
std::string CheckBannerGif(const std::string& bytes);

/// Shows the GIF in `label` at its own size from the top-left corner, animated
/// when it has several frames. Returns an error text and leaves the previous
/// picture when the data is refused or cannot be decoded.
std::string ShowBannerGif(QLabel* label, const std::string& bytes);

}  // namespace kranter::desktop
