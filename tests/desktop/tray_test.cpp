// The tray icon on a session bus of the test's own (dbus-run-session), with a
// stand-in for the desktop's StatusNotifierWatcher: the icon registers, its
// tip follows the application title, and its menu opens, refreshes and quits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>
#include <fstream>
#include <memory>

#include "desktop/main_window.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"
#include "window_fixture.h"

namespace kranter::desktop {

/// Owns org.kde.StatusNotifierWatcher on its own connection, as a desktop's
/// panel does, and records the items that register.
class FakeStatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  explicit FakeStatusNotifierWatcher(QDBusConnection bus) : bus_(bus) {
    bus_.registerObject("/StatusNotifierWatcher", this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    registered_ = bus_.registerService("org.kde.StatusNotifierWatcher");
  }
  ~FakeStatusNotifierWatcher() override {
    bus_.unregisterService("org.kde.StatusNotifierWatcher");
    bus_.unregisterObject("/StatusNotifierWatcher");
  }
  bool registered() const { return registered_; }
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }
  QStringList items() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item may give its object path instead of a service name.
    QMutexLocker lock(&mutex_);
    items_ << (service.startsWith('/') ? message.service() : service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QDBusConnection bus_;
  bool registered_ = false;
  mutable QMutex mutex_;
  QStringList items_;
};

namespace {

// The title of an item's ToolTip property, (sa(iiay)ss), read over the bus.
QString ToolTipTitle(const QString& service) {
  QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QString("org.kde.StatusNotifierItem") << QString("ToolTip");
  // The item answers from this thread: wait for it with the event loop running.
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(get, 3000);
  if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 4000)) return "(no reply in time)";
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return "(no reply)";
  const QDBusArgument tip = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
  QString icon_name, title, text;
  tip.beginStructure();
  tip >> icon_name;
  tip.beginArray();
  while (!tip.atEnd()) {
    int w, h;
    QByteArray bytes;
    tip.beginStructure();
    tip >> w >> h >> bytes;
    tip.endStructure();
  }
  tip.endArray();
  tip >> title >> text;
  tip.endStructure();
  return title;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    watcher_ = std::make_unique<FakeStatusNotifierWatcher>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-watcher"));
    ASSERT_TRUE(watcher_->registered());
    // The program asks the watcher with a blocking call: it answers from a
    // thread of its own, as a panel would from its own process.
    watcher_thread_.start();
    watcher_->moveToThread(&watcher_thread_);
    window_ = std::make_unique<MainWindow>(kTestAddresses, dir_.path() + "/");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->started(); }, 10000));
    window_->timer()->stop();
  }
  void TearDown() override {
    window_.reset();
    if (watcher_) {
      QMetaObject::invokeMethod(
          watcher_.get(), [this] { watcher_->moveToThread(qApp->thread()); }, Qt::BlockingQueuedConnection);
    }
    watcher_thread_.quit();
    watcher_thread_.wait();
    watcher_.reset();
    QDBusConnection::disconnectFromBus("fake-watcher");
  }

  test_support::TempDir dir_;
  std::unique_ptr<FakeStatusNotifierWatcher> watcher_;
  QThread watcher_thread_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(TrayTest, TheRegisteredItemsTipFollowsTheTitle) {
  ASSERT_NE(window_->tray()->icon(), nullptr) << "no tray although the desktop offers one";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher_->items().isEmpty(); }, 3000));
  const QString item = watcher_->items().first();
  EXPECT_EQ(ToolTipTitle(item), "Kranter - 0 nieuwe berichten");
  test_support::AddNews(window_->form().nieuws, 1, 10, "Een", "nieuw");
  window_->form().TabControl1Change();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ToolTipTitle(item) == "Kranter - 1 nieuw bericht"; }, 3000))
      << ToolTipTitle(item).toStdString();
}

TEST_F(TrayTest, TheMenuOpensRefreshesAndQuits) {
  ASSERT_NE(window_->tray()->icon(), nullptr);
  QMenu* menu = window_->tray()->icon()->contextMenu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  ASSERT_EQ(texts, (QStringList{"Kranter openen", "Nu verversen", "Afsluiten"}));
  auto action = [&](const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return static_cast<QAction*>(nullptr);
  };

  window_->showMinimized();
  action("Kranter openen")->trigger();
  EXPECT_FALSE(window_->isMinimized());

  window_->timer()->start(60000);
  action("Nu verversen")->trigger();
  EXPECT_EQ(window_->timer()->interval(), 300000);  // a cycle ran and armed the next

  action("Afsluiten")->trigger();
  EXPECT_FALSE(window_->isVisible());
  window_->CloseTables();
  std::ifstream in(dir_.path() + "/Kranter_inst.xml");
  EXPECT_NE(std::string((std::istreambuf_iterator<char>(in)), {}).find("naam=\"MainWidth\""),
            std::string::npos);
}

}  // namespace
}  // namespace kranter::desktop

#include "tray_test.moc"
