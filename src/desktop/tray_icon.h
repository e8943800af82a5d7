#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace kranter::desktop {

/// What the tray icon's menu and activation ask of the window.
struct TrayActions {
  std::function<void()> open;     ///< "Kranter openen" and activating the icon
  std::function<void()> refresh;  ///< "Nu verversen"
  std::function<void()> quit;     ///< "Afsluiten": as closing the window
};

/// The icon in the desktop's tray (StatusNotifierItem on today's desktops),
/// only where the desktop offers a tray. Its tip is the application title and
/// its picture the application icon with the number of new headlines on it.
class TrayIcon : public QObject {
 public:
  TrayIcon(QObject* parent, QIcon icon, TrayActions actions);
  ~TrayIcon() override;

  /// The application title, as the task bar shows it.
  void SetTitle(const QString& title);
  /// The number of new headlines; 0 shows the bare icon.
  void SetCount(int count);

  /// The tray icon itself; null where the desktop has no tray.
  QSystemTrayIcon* icon() const { return tray_; }

 private:
  QIcon base_;
  TrayActions actions_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* menu_ = nullptr;
  int count_ = -1;
};

/// The icon with `count` drawn on it ("99+" above 99); the icon itself for 0.
QIcon IconWithCount(const QIcon& icon, int count);

}  // namespace kranter::desktop
