#pragma once

// The real main window over tables in a temporary directory, for the tests
// that drive it with keys, clicks and accelerators.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "desktop/main_window.h"
#include "store/layouts.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::desktop {

inline const shell::Addresses kTestAddresses{
    "http://127.0.0.1:9",      "http://127.0.0.1:9/soap",       "http://127.0.0.1:9",
    "http://www.kranter.test", "http://www.kranter.test/forum", "info@kranter.test"};

class WindowTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>(kTestAddresses, dir_.path() + "/");

  shell::TForm1& form() { return window_->form(); }

  void Show() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Xvfb runs no window manager, so the window is made active by hand for
    // its accelerators to reach it.
    QApplication::setActiveWindow(window_.get());
    window_->activateWindow();
    // Start-up runs from the event loop right after the window shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->started(); }, 10000));
  }

  /// Shown, with the refresh timer off, so that no cycle redraws under the test.
  void ShowWithoutRefresh() {
    Show();
    window_->timer()->stop();
  }

  void AddHeadline(int nr, int cat, const std::string& onderwerp, const std::string& status) {
    test_support::AddNews(form().nieuws, nr, cat, onderwerp, status);
  }

  void AddCounter(int cat, int aantal, int gelezen) {
    test_support::AddCounter(form().voorkeuren, cat, aantal, gelezen);
  }

  std::string StatusOf(int nr) {
    form().nieuws.SetFiltered(false);
    return form().nieuws.Locate(store::layout::kNr, nr)
               ? form().nieuws.FieldByName(store::layout::kStatus).AsText()
               : "(none)";
  }

  int GelezenOf(int cat) {
    return form().voorkeuren.Locate(store::layout::kCat, cat)
               ? form().voorkeuren.FieldByName(store::layout::kGelezen).AsInt()
               : -1;
  }
};

/// Closes the next modal box once it shows (looking for a few seconds) and
/// puts its text into `*text`, which must outlive the wait.
inline void CloseNextMessageBox(QString* text, int tries_left = 300) {
  QTimer::singleShot(10, [text, tries_left] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr) {
      if (tries_left > 0) CloseNextMessageBox(text, tries_left - 1);
      return;
    }
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) *text = label->text();
    box->close();
  });
}

}  // namespace kranter::desktop
