// Close requests that arrive while start-up shows a box, while a handler runs
// or while a fetch waits: remembered, carried out when that ends, and the
// window closes as the user would close it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "desktop/main_window.h"
#include "desktop/signal_closer.h"
#include "test_support/files.h"
#include "test_support/loopback_server.h"
#include "test_support/scripted_replies.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::desktop {
namespace {

using test_support::ReadFile;

using test_support::Soap;

// Runs `action` once `condition` holds, checking every 20 ms from the event
// loop: the test's own code is not on top of the stack while a box or a
// network wait holds the loop, its timers are. The check goes with `owner`.
void WhenTrue(QObject* owner, std::function<bool()> condition, std::function<void()> action) {
  auto* poll = new QTimer(owner);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, condition, action] {
    if (!condition()) return;
    poll->stop();
    poll->deleteLater();
    action();
  });
  poll->start(20);
}

QString ModalText() {
  QWidget* box = QApplication::activeModalWidget();
  QLabel* label = box ? box->findChild<QLabel*>("qt_msgbox_label") : nullptr;
  return label ? label->text() : QString();
}

class CloseRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("no_proxy", "127.0.0.1", 1); }

  test_support::TempDir dir_;
  test_support::LoopbackServer server_;
  std::unique_ptr<MainWindow> window_;
  QElapsedTimer since_request_;
  QObject checks_;  // the test's pending checks end with it

  void WriteSettings() {
    std::ofstream(dir_.path() + "/Kranter_inst.xml") << test_support::SettingsPacket(
        "<ROW naam=\"LogLevel\" waarde=\"1\"/><ROW naam=\"serienummer\" waarde=\"K-7\"/>");
  }
  /// The window over the temporary directory; the site and the ad server at
  /// `site`, the service at `service`; signals close it as in the program.
  void Create(const std::string& site, const std::string& service) {
    window_ = std::make_unique<MainWindow>(shell::Addresses{site, service, site, "http://www.kranter.test",
                                                            "http://www.kranter.test/forum", "i@k.test"},
                                           dir_.path() + "/");
    MainWindow* window = window_.get();
    new SignalCloser(window, [window] { window->RequestClose(); });
  }
  void Terminate(int signal = SIGTERM) {
    since_request_.start();
    std::raise(signal);
  }
  /// True when the window closed within `ms` of the request.
  bool ClosedWithin(int ms) {
    const bool closed = QTest::qWaitFor([&] { return !window_->isVisible(); }, 10000);
    return closed && since_request_.elapsed() < ms;
  }
  std::string Log() { return ReadFile(dir_.path() + "/Kranter_log.txt"); }
};

TEST_F(CloseRequestTest, DuringTheStartUpVersionBoxTheBoxGoesAndStartUpEndsFirst) {
  WriteSettings();
  server_.Serve("/soap",
                {Soap("checkversie", "<return>Er is een nieuwe versie.</return><continue>true</continue>"),
                 Soap("sessienummer", "<nummer>S-1</nummer>")});
  Create("http://127.0.0.1:9", server_.Url("/soap"));
  WhenTrue(
      &checks_, [] { return ModalText() == "Er is een nieuwe versie."; }, [this] { Terminate(); });
  window_->show();
  ASSERT_TRUE(ClosedWithin(2000));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  window_->CloseTables();

  const std::string log = Log();
  const size_t show_end = log.find("einde Formshow");
  const size_t close_begin = log.find("einde programma (begin FormCLose)");
  ASSERT_NE(show_end, std::string::npos) << log;
  ASSERT_NE(close_begin, std::string::npos) << log;
  EXPECT_LT(show_end, close_begin);
  EXPECT_EQ(log.find("begin Timer1Timer"), std::string::npos) << "a cycle ran after the close request";
  EXPECT_NE(ReadFile(dir_.path() + "/Kranter_inst.xml").find("naam=\"MainWidth\""), std::string::npos);
}

TEST_F(CloseRequestTest, DuringTheBrokenFileBoxNoSecondBoxComesAndTheFileStays) {
  const std::string broken = "<DATAPACKET>";
  std::ofstream(dir_.path() + "/Kranter_data2.xml") << broken;
  Create("http://127.0.0.1:9", "http://127.0.0.1:9/soap");
  bool second_box = false;
  WhenTrue(
      &checks_, [] { return ModalText() == "Mismatch in datapacket."; },
      [&] {
        Terminate();
        // Any box after the request would be the shut-down's error, waiting for a user.
        WhenTrue(
            &checks_, [] { return QApplication::activeModalWidget() != nullptr; },
            [&] { second_box = true; });
      });
  window_->show();
  ASSERT_TRUE(ClosedWithin(2000));
  QTest::qWait(100);
  EXPECT_FALSE(second_box);
  window_->CloseTables();
  EXPECT_EQ(ReadFile(dir_.path() + "/Kranter_data2.xml"), broken);
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

TEST_F(CloseRequestTest, DuringAStalledFetchTheWaitEndsAndTheWindowStaysAlive) {
  WriteSettings();
  server_.ServeOthers({""});  // takes the request and never answers
  Create(server_.Url(""), "http://127.0.0.1:9/soap");
  int ticks_during_fetch = 0;
  QTimer alive;  // ticks only when the event loop runs during the wait
  QObject::connect(&alive, &QTimer::timeout, [&] {
    if (!server_.Requests().empty()) ++ticks_during_fetch;
  });
  alive.start(20);
  // Five ticks into the stalled fetch, the request comes.
  WhenTrue(
      &checks_, [&] { return ticks_during_fetch >= 5; }, [this] { Terminate(); });
  window_->show();
  ASSERT_TRUE(ClosedWithin(2000)) << "the close waited for the fetch's time-out";
  window_->CloseTables();
  EXPECT_NE(Log().find("pos 9: Operation aborted"), std::string::npos) << Log();
  EXPECT_NE(ReadFile(dir_.path() + "/Kranter_inst.xml").find("naam=\"MainWidth\""), std::string::npos);
}

TEST_F(CloseRequestTest, ARequestInsideAHandlerIsCarriedOutAfterIt) {
  WriteSettings();
  Create("http://127.0.0.1:9", "http://127.0.0.1:9/soap");
  window_->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->started(); }, 10000));
  window_->timer()->stop();
  bool visible_inside = false;
  window_->Guarded([&] {
    Terminate();
    QTest::qWait(200);  // as a handler waiting for the web view does
    visible_inside = window_->isVisible();
  });
  EXPECT_TRUE(visible_inside) << "the window closed inside the handler";
  EXPECT_TRUE(ClosedWithin(2000));
  window_->CloseTables();
  EXPECT_NE(Log().find("einde programma (einde FormClose)"), std::string::npos);
}

}  // namespace
}  // namespace kranter::desktop
