// Notifications of new headlines on a session bus of the test's own
// (dbus-run-session), with a stand-in for the desktop's notification service
// that records every Notify call. Skipped where no session bus runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <QVariantMap>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/main_window.h"
#include "test_support/loopback_server.h"
#include "test_support/scripted_replies.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::desktop {

/// Owns org.freedesktop.Notifications on its own bus connection and records
/// what it is asked to show.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // The arguments of one Notify call that the tests check; icon, hints and timeout are dropped.
  struct Notice {
    QString app_name;
    uint replaces_id;
    QString summary;
    QString body;
    QStringList actions;
  };
  std::vector<Notice> notices;

  // The service lives on its own named connection, so its claim on the name is separate from the
  // window's connection. `registered_` is false when the name already has an owner, and SetUp then
  // fails.
  explicit FakeNotificationService(QDBusConnection bus) : bus_(bus) {
    bus_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots);
    registered_ = bus_.registerService("org.freedesktop.Notifications");
  }
  // The teardown reverses the construction: the name is released first, then the object path.
  ~FakeNotificationService() override {
    bus_.unregisterService("org.freedesktop.Notifications");
    bus_.unregisterObject("/org/freedesktop/Notifications");
  }
  bool registered() const { return registered_; }
  /// As the service does when the user clicks the notice.
  void Invoke(uint id, const QString& action) {
    // This emits ActionInvoked(id, action) from the service's path and interface, which is where a
    // client listening for clicks on its notice expects it.
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << action;
    bus_.send(signal);
  }

 public slots:
  // The parameter order follows the notification interface: app name, replaces id, icon, summary,
  // body, actions, hints, timeout. The returned id echoes a non-zero `replaces_id`, otherwise it
  // is 40 plus the count, so the first notice gets 41.
  uint Notify(const QString& app_name, uint replaces_id, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int) {
    notices.push_back({app_name, replaces_id, summary, body, actions});
    return replaces_id != 0 ? replaces_id : uint(40 + notices.size());
  }
  // Announcing "body" and "actions" tells the client that a body and a clickable default action
  // will be used.
  QStringList GetCapabilities() { return {"body", "actions"}; }

 private:
  QDBusConnection bus_;
  bool registered_ = false;
};

namespace {

using test_support::Http;

// This produces an anchor whose href holds the number and category, e.g. /news/3/20/x.html; the
// text is inserted unescaped, so `&` and `>` reach the page raw.
std::string Link(int nr, int cat, const std::string& text) {
  return "<a class=\"link\" href=\"/news/" + std::to_string(nr) + "/" + std::to_string(cat) + "/x.html\">" +
         text + "</a>";
}

class NotificationsTest : public ::testing::Test {
 protected:
  // This keeps requests to the loopback servers from going through a proxy taken from the
  // environment.
  static void SetUpTestSuite() { ::setenv("no_proxy", "127.0.0.1", 1); }

  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    service_ = std::make_unique<FakeNotificationService>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notification-service"));
    ASSERT_TRUE(service_->registered());
  }
  // The window goes first so it no longer talks to the service. Then the service releases its
  // name, and dropping the named connection lets the next test connect under the same name.
  void TearDown() override {
    window_.reset();
    service_.reset();
    QDBusConnection::disconnectFromBus("fake-notification-service");
  }

  test_support::TempDir dir_;
  test_support::LoopbackServer site_;
  std::unique_ptr<FakeNotificationService> service_;
  std::unique_ptr<MainWindow> window_;

  // The settings packet is rewritten on every call. The refresh timer is stopped so that only
  // `Cycle` fetches, and no window is active, since an active window suppresses notices.
  void Start(const std::string& settings_rows = "") {
    std::ofstream(dir_.path() + "/Kranter_inst.xml") << test_support::SettingsPacket(settings_rows);
    window_ = std::make_unique<MainWindow>(
        shell::Addresses{site_.Url(""), "http://127.0.0.1:9/soap", "http://127.0.0.1:9",
                         "http://www.kranter.test", "http://www.kranter.test/forum", "i@k.test"},
        dir_.path() + "/");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->started(); }, 10000));
    window_->timer()->stop();
    QApplication::setActiveWindow(nullptr);  // the user is elsewhere
  }
  /// One refresh cycle, then a moment for the bus to carry the notice.
  void Cycle() {
    window_->form().Timer1Timer();
    QTest::qWait(300);
  }
};

// A read count of 5 for category 20 puts "Café open" before the category-10 headlines. Only the
// first five of the seven reach the body, with `&` and `>` escaped as markup.
TEST_F(NotificationsTest, ACycleWithNewHeadlinesNotifiesOnceWithTheFirstFiveInListOrder) {
  // Category 20 has been read more than category 10, so its headlines come first.
  site_.ServeOthers(Http("200 OK", ""));
  site_.Serve("/", Http("200 OK", Link(1, 10, "Kaas & wijn") + Link(2, 10, "Prijs > 5 euro") +
                                      Link(3, 20, "Caf\xE9 open") + Link(4, 10, "Vier") +
                                      Link(5, 10, "Vijf") + Link(6, 10, "Zes") + Link(7, 10, "Zeven")));
  Start("<ROW naam=\"cat20\" waarde=\"0\"/>");
  window_->form().voorkeuren.Append();
  window_->form().voorkeuren.SetField("cat", 20);
  window_->form().voorkeuren.SetField("aantal", 0);
  window_->form().voorkeuren.SetField("gelezen", 5);
  window_->form().voorkeuren.Post();
  Cycle();
  ASSERT_EQ(service_->notices.size(), 1u);
  const auto& notice = service_->notices[0];
  EXPECT_EQ(notice.app_name, "Kranter");
  EXPECT_EQ(notice.replaces_id, 0u);
  EXPECT_EQ(notice.summary, "Kranter: 7 nieuwe berichten");
  EXPECT_EQ(notice.body, QString::fromUtf8("Caf\u00E9 open\nKaas &amp; wijn\nPrijs &gt; 5 euro\nVier\nVijf"));
  EXPECT_TRUE(notice.actions.contains("default"));

  // A later notice replaces this one; one headline reads in the singular.
  site_.Serve("/", Http("200 OK", Link(8, 10, "Acht")));
  Cycle();
  ASSERT_EQ(service_->notices.size(), 2u);
  // The second notice replaces the first by reusing the id 41 that the service returned for it.
  EXPECT_EQ(service_->notices[1].replaces_id, 41u);
  EXPECT_EQ(service_->notices[1].summary, "Kranter: 1 nieuw bericht");
  EXPECT_EQ(service_->notices[1].body, "Acht");

  // Nothing new: no notice.
  Cycle();
  EXPECT_EQ(service_->notices.size(), 2u);
}

TEST_F(NotificationsTest, NoneWhileTheWindowIsActiveOrWhenSwitchedOff) {
  site_.ServeOthers(Http("200 OK", ""));
  site_.Serve("/", Http("200 OK", Link(1, 10, "Een")));
  Start();
  QApplication::setActiveWindow(window_.get());
  Cycle();
  EXPECT_TRUE(service_->notices.empty());

  // The first window is dropped before `Start` writes settings with notifications switched off and
  // builds a new window.
  window_.reset();
  site_.Serve("/", Http("200 OK", Link(2, 10, "Twee")));
  Start("<ROW naam=\"Meldingen\" waarde=\"0\"/>");
  Cycle();
  EXPECT_TRUE(service_->notices.empty());
}

TEST_F(NotificationsTest, TheDefaultActionShowsTheNewListInTheWindow) {
  site_.ServeOthers(Http("200 OK", ""));
  site_.Serve("/", Http("200 OK", Link(1, 10, "Een")));
  Start();
  window_->tab_bar()->setCurrentIndex(5);
  window_->showMinimized();
  Cycle();
  ASSERT_EQ(service_->notices.size(), 1u);
  // Id 41 is the first notice's; its default action must bring back tab 0 from tab 5 and undo the
  // minimizing.
  service_->Invoke(41, "default");
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->tab_bar()->currentIndex() == 0; }, 3000));
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_TRUE(window_->list_view()->isVisible());
}

}  // namespace
}  // namespace kranter::desktop

#include "notifications_test.moc"
