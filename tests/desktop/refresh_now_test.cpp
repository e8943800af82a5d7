// F5 runs a refresh cycle at once between cycles and does nothing during one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "acquire/categories.h"
#include "desktop/main_window.h"
#include "test_support/loopback_server.h"
#include "test_support/scripted_replies.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::desktop {
namespace {

using test_support::Http;

class RefreshNowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("no_proxy", "127.0.0.1", 1); }

  test_support::TempDir dir_;
  test_support::LoopbackServer site_;
  std::unique_ptr<MainWindow> window_;

  void Start() {
    std::ofstream(dir_.path() + "/Kranter_inst.xml")
        << test_support::SettingsPacket("<ROW naam=\"LogLevel\" waarde=\"1\"/>");
    window_ = std::make_unique<MainWindow>(
        shell::Addresses{site_.Url(""), "http://127.0.0.1:9/soap", "http://127.0.0.1:9",
                         "http://www.kranter.test", "http://www.kranter.test/forum", "i@k.test"},
        dir_.path() + "/");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Xvfb runs no window manager: the window is made active by hand for its
    // shortcuts to reach it.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->started(); }, 10000));
  }
  int Cycles() {
    std::ifstream in(dir_.path() + "/Kranter_log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    int n = 0;
    for (size_t at = log.find("begin Timer1Timer"); at != std::string::npos;
         at = log.find("begin Timer1Timer", at + 1))
      ++n;
    return n;
  }
  int PagesFetched(const std::string& target) {
    int n = 0;
    for (const auto& r : site_.Requests()) n += r.target == target;
    return n;
  }
};

TEST_F(RefreshNowTest, F5BetweenCyclesRunsOneCycleAndArmsTheNextInFiveMinutes) {
  site_.ServeOthers(Http("200 OK", ""));
  Start();
  QTest::keyClick(window_->list_view(), Qt::Key_F5);
  EXPECT_EQ(site_.Requests().size(), 1u + std::size(acquire::SectionPages));
  EXPECT_EQ(window_->timer()->interval(), 300000);
  EXPECT_TRUE(window_->timer()->isActive());
  // The start-up's own first tick, a second away, was replaced by the cycle.
  QTest::qWait(1500);
  EXPECT_EQ(PagesFetched("/"), 1);
  EXPECT_EQ(Cycles(), 1);
}

TEST_F(RefreshNowTest, F5DuringACycleDoesNothing) {
  site_.ServeOthers({""});  // the front page never comes: the cycle waits
  Start();
  window_->form().IdHTTP1.timeouts.idle = std::chrono::milliseconds(600);
  bool pressed_during_cycle = false;
  QTimer press;  // fires inside the cycle's network wait
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (PagesFetched("/") == 0 || pressed_during_cycle) return;
    pressed_during_cycle = true;
    QTest::keyClick(window_->list_view(), Qt::Key_F5);
  });
  press.start(20);
  window_->timer()->start(0);  // the timer's cycle, now
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->timer()->interval() == 300000; }, 5000));
  EXPECT_TRUE(pressed_during_cycle);
  QTest::qWait(200);
  EXPECT_EQ(Cycles(), 1);
}

}  // namespace
}  // namespace kranter::desktop
