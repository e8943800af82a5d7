#include "desktop/main_window.h"

#include <csignal>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/signal_closer.h"
#include "test_support/temp_dir.h"

namespace kranter::desktop {
namespace {

const shell::Addresses kAddresses{"http://127.0.0.1:9", "http://127.0.0.1:9/soap", "http://127.0.0.1:9",
                                  "http://www.kranter.test", "http://www.kranter.test/forum",
                                  "info@kranter.test"};

class MainWindowTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>(kAddresses, dir_.path() + "/");

  void Show() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Xvfb runs no window manager, so the window is made active by hand for
    // its accelerators to reach it.
    QApplication::setActiveWindow(window_.get());
    window_->activateWindow();
  }
};

TEST_F(MainWindowTest, LayoutAtStart) {
  EXPECT_EQ(window_->windowTitle(), "Kranter");
  EXPECT_EQ(window_->minimumSize(), QSize(700, 400));
  QStringList captions;
  for (int i = 0; i < window_->tab_bar()->count(); ++i) captions << window_->tab_bar()->tabText(i);
  EXPECT_EQ(captions, (QStringList{"&Nieuw", "Nie&t interessant", "&Gelezen", QString::fromUtf8("&Categorieën"),
                                   "&Bericht", "&Opties", "&Info"}));
  EXPECT_EQ(window_->timer()->interval(), 60000);
  EXPECT_TRUE(window_->timer()->isActive());
  Show();
  EXPECT_EQ(window_->timer()->interval(), 1000);  // start-up arms the first cycle
  QTreeView* list = window_->list_view();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->model()->columnCount(), 5);
  EXPECT_TRUE(list->isColumnHidden(1));
  EXPECT_TRUE(list->isColumnHidden(3));
  EXPECT_FALSE(window_->mark_all_button()->isEnabled());
  EXPECT_EQ(window_->progress_bar()->maximum(), 9);
  EXPECT_EQ(window_->label2()->text(), "0");
  EXPECT_EQ(window_->windowIconText(), "Kranter - 0 nieuwe berichten");
  QPixmap banner = window_->banner()->pixmap();
  EXPECT_EQ(banner.size(), QSize(480, 90));
  EXPECT_EQ(window_->banner()->size(), QSize(468, 60));
}

TEST_F(MainWindowTest, AcceleratorsSwitchTheShownPage) {
  Show();
  struct Case {
    Qt::Key key;
    int tab;
    const char* shown;
  };
  const Case cases[] = {{Qt::Key_O, 5, "OptionPanel"}, {Qt::Key_I, 6, "WebBrowser1"},
                        {Qt::Key_G, 2, "ListView1"},   {Qt::Key_C, 3, "WebBrowser1"},
                        {Qt::Key_T, 1, "ListView1"},   {Qt::Key_B, 4, "WebBrowser1"},
                        {Qt::Key_N, 0, "ListView1"}};
  for (const Case& c : cases) {
    QTest::keyClick(window_.get(), c.key, Qt::AltModifier);
    EXPECT_EQ(window_->tab_bar()->currentIndex(), c.tab);
    EXPECT_EQ(window_->form().PreviousTab, c.tab);
    for (QWidget* page : {static_cast<QWidget*>(window_->list_view()),
                          static_cast<QWidget*>(window_->web_view()), window_->option_panel()}) {
      EXPECT_EQ(page->isVisible(), page->objectName() == c.shown) << c.tab << " " << c.shown;
    }
  }
}

TEST_F(MainWindowTest, TerminationSignalClosesTheWindowAndSavesEverything) {
  new SignalCloser(window_.get());
  Show();
  std::raise(SIGTERM);
  QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 5000);
  window_->CloseTables();
  for (const char* file : {"Kranter_data2.xml", "Kranter_pref.xml", "Kranter_inst.xml"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/" + file)) << file;
  }
  std::ifstream in(dir_.path() + "/Kranter_inst.xml");
  std::string settings((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(settings.find("naam=\"MainWidth\""), std::string::npos);
}

TEST_F(MainWindowTest, AFailingHandlerIsReportedAndTheProgramGoesOn) {
  std::ofstream(dir_.path() + "/Kranter_inst.xml") << "<DATAPACKET>";
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QLabel* text = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Mismatch in datapacket.");
    box->close();
  });
  Show();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->timer()->interval(), 60000);  // start-up ended before arming the first cycle
}

}  // namespace
}  // namespace kranter::desktop
