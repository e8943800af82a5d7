#pragma once

namespace kranter::desktop {

/// Teaches Qt's accessibility what a screen reader should see of the
/// window's own widgets: the headline list as a table of its visible
/// columns, the banner as a named picture with a "klikken" action. Call
/// before the window is built; a second call does nothing.
void InstallAccessibleFactory();

}  // namespace kranter::desktop
