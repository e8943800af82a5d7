#pragma once

#include <string>

class QLabel;

namespace kranter::desktop {

/// Shows a GIF that passed the core's checks in `label`, at its own size from
/// the top-left corner and cut at the label's edges, animated when it has
/// several frames. The frames are decoded once and kept cut to the label, so
/// that an animation costs a timer and a small repaint per frame. Throws
/// KranterError with the decoder's text, leaving the previous picture, when
/// the data cannot be decoded.
void ShowBannerGif(QLabel* label, const std::string& bytes);

/// True when `label` shows an animation that is running.
bool BannerAnimates(const QLabel* label);

}  // namespace kranter::desktop
