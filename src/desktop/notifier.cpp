/*
 * Sends a desktop notification through the session bus's Notify method whenever new headlines come
 * while the window is not active, passing the id of the previous notice so that the service
 * replaces it. The reply arrives asynchronously, and the id it carries is kept in last_id_. A
 * later ActionInvoked signal that names this id with the "default" action runs the open callback.
 * NoticeBody turns each headline from CP1252 into text with markup characters escaped.
 */
#include "desktop/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QWidget>

#include "desktop/text_codec.h"

namespace kranter::desktop {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

}  // namespace

DBusNotifier::DBusNotifier(QWidget* window, std::function<void()> open)
    : QObject(window), window_(window), open_(std::move(open)) {
  QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "ActionInvoked", this,
                                        SLOT(OnActionInvoked(uint, QString)));
}

void DBusNotifier::NotifyNewHeadlines(const std::string& summary, const std::vector<std::string>& headlines) {
  // The user is looking at the window already.
  if (window_->isActiveWindow()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  const QVariantMap hints{{"desktop-entry", QString("nl.kranter.Kranter")}};
  // Notify's arguments in order: application name, id to replace (0 asks for a new notice), icon,
  // summary, body, actions as key and label pairs, hints, and an expiry of -1 that leaves the
  // timeout to the service.
  call << QString("Kranter") << last_id_ << QString("nl.kranter.Kranter") << FromCp1252(summary)
       << NoticeBody(headlines) << QStringList{"default", "Openen"} << hints << int(-1);
  // The watcher is a child of this notifier and deletes itself once the reply is in.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    QDBusPendingReply<uint> reply = *done;
    // An error reply, such as one from a missing service, leaves the earlier id in place.
    if (reply.isValid()) last_id_ = reply.value();
    done->deleteLater();
  });
}

void DBusNotifier::OnActionInvoked(uint id, const QString& action) {
  // The signal reaches this notifier for every application's notices, so only the latest notice of
  // its own opens the window. Until a reply has come, last_id_ is 0 and nothing matches.
  if (id == last_id_ && last_id_ != 0 && action == "default") open_();
}

QString NoticeBody(const std::vector<std::string>& headlines) {
  QStringList lines;
  for (const std::string& headline : headlines) {
    QString line = FromCp1252(headline);
    // '&' is escaped first, otherwise the '&' of each "&lt;" would be escaped again; "A<B" becomes
    // "A&lt;B".
    line.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    lines << line;
  }
  return lines.join('\n');
}

}  // namespace kranter::desktop
