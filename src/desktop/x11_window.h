#pragma once

class QWidget;

namespace kranter::desktop {

/// Gives `window` the focus on the user's behalf, past the time check that
/// stops Qt's own request once the user has focused anything else. Does
/// nothing outside X11 or while the window is not on the screen.
void ActivateOnX11(QWidget* window);

/// Ends the launcher's busy feedback for this start ("remove" of the
/// startup notification named by DESKTOP_STARTUP_ID) when this process shows
/// no window of its own. Does nothing outside X11 or without a startup id.
void EndLaunchFeedbackOnX11();

/// Asks the X server to report when `window` becomes fully covered by other
/// windows and when it shows again. Does nothing outside X11.
void WatchX11Obscured(QWidget* window);

/// For a native event of the xcb platform: 1 when it says `window` is now
/// fully covered, 0 when it says the window shows (in part or whole), -1 for
/// any other event.
int X11ObscuredBy(void* message, QWidget* window);

}  // namespace kranter::desktop
