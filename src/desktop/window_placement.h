#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace kranter::desktop {

/// How much of a title bar must lie on a screen for the user to grab it.
inline constexpr int kTitleGrip = 40;

/// Where a window whose frame (title bar included) is `frame` goes: where it
/// is when at least kTitleGrip pixels of its title bar, the top `title_height`
/// pixels of the frame, lie on one of `screens`; otherwise at the top-left of
/// `primary` (the primary screen's free area), so that a position stored on a
/// screen that is gone, or made up by a platform that gives none, never hides
/// the title bar.
QPoint PlaceTitleBarOnScreen(const QRect& frame, int title_height, const QList<QRect>& screens,
                             const QRect& primary);

}  // namespace kranter::desktop
