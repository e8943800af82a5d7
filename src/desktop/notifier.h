#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "shell/ports.h"

class QWidget;

namespace kranter::desktop {

/// Notifications through the desktop's notification service
/// (org.freedesktop.Notifications on the session bus). Nothing happens where
/// no bus or no service is there; a notice replaces the one before it.
class DBusNotifier : public QObject, public shell::NotifierPort {
  Q_OBJECT

 public:
  /// `open` runs when the user picks the notice's default action.
  DBusNotifier(QWidget* window, std::function<void()> open);
  void NotifyNewHeadlines(const std::string& summary, const std::vector<std::string>& headlines) override;

 private slots:
  void OnActionInvoked(uint id, const QString& action);

 private:
  QWidget* window_;
  std::function<void()> open_;
  uint last_id_ = 0;  // the service's number of the notice shown last
};

/// The notice's body: one headline a line, as plain text with "&", "<" and
/// ">" escaped, since a service may read the body as markup.
QString NoticeBody(const std::vector<std::string>& headlines);

}  // namespace kranter::desktop
