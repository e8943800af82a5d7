/*
 * Decides where a restored window goes, so that its title bar can still be grabbed on some screen.
 */
#include "desktop/window_placement.h"

#include <algorithm>

namespace kranter::desktop {

QPoint PlaceTitleBarOnScreen(const QRect& frame, int title_height, const QList<QRect>& screens,
                             const QRect& primary) {
  // A height of at least 1 keeps the title strip from being empty when the given title height is
  // zero.
  const QRect title(frame.topLeft(), QSize(frame.width(), std::max(title_height, 1)));
  for (const QRect& screen : screens) {
    const QRect shown = title.intersected(screen);
    // The whole title height must lie on one screen; a title narrower than kTitleGrip must lie on
    // it entirely.
    if (shown.width() >= std::min(kTitleGrip, title.width()) && shown.height() == title.height()) {
      return frame.topLeft();
    }
  }
  return primary.topLeft();
}

}  // namespace kranter::desktop
