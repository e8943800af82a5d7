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

}  // namespace kranter::desktop
