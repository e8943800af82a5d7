#pragma once

class QApplication;
class QIcon;

namespace kranter::desktop {

/// The id of the desktop entry and the AppStream metadata.
inline constexpr char kDesktopFileName[] = "nl.kranter.Kranter";

/// The application icon at every size the package installs.
QIcon ApplicationIcon();

/// Ties the running program to its desktop entry: the window class
/// ("Kranter", matching StartupWMClass), the Wayland app id and the icon
/// that the window and the task bar show.
void SetDesktopIdentity(QApplication& app);

}  // namespace kranter::desktop
