/*
 * Drives the real main window through its widgets: the layout at start, Alt accelerators,
 * termination signals, a very large data file, a failing start-up, a timer tick during a handler,
 * column widths and row heights, and a banner click. Most tests use the `WindowTest` fixture,
 * whose `Show` or `ShowWithoutRefresh` starts the window and whose `AddHeadline` adds rows to the
 * news table. The signal test instead builds one window per signal in its own temporary directory,
 * so the files it checks can only have been written by that signal's close. Every test that
 * inspects saved files first calls `CloseTables`, since the files are checked only after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "desktop/list_columns.h"
#include "desktop/signal_closer.h"
#include "window_fixture.h"

namespace kranter::desktop {
namespace {

class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, LayoutAtStart) {
  EXPECT_EQ(window_->windowTitle(), "Kranter");
  EXPECT_EQ(window_->minimumSize(), QSize(700, 400));
  QStringList captions;
  for (int i = 0; i < window_->tab_bar()->count(); ++i) captions << window_->tab_bar()->tabText(i);
  EXPECT_EQ(captions, (QStringList{"&Nieuw", "Nie&t interessant", "&Gelezen",
                                   QString::fromUtf8("&Categorieën"), "&Bericht", "&Opties", "&Info"}));
  // Before `Show`, the refresh timer already runs at 60000 ms; start-up then shortens it to 1000
  // ms for the first cycle.
  EXPECT_EQ(window_->timer()->interval(), 60000);
  EXPECT_TRUE(window_->timer()->isActive());
  Show();
  EXPECT_EQ(window_->timer()->interval(), 1000);  // start-up arms the first cycle
  QTableView* list = window_->list_view();
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->model()->columnCount(), 5);
  EXPECT_TRUE(list->isColumnHidden(1));
  EXPECT_TRUE(list->isColumnHidden(3));
  EXPECT_FALSE(window_->mark_all_button()->isEnabled());
  EXPECT_EQ(window_->progress_bar()->maximum(), 9);
  EXPECT_EQ(window_->label2()->text(), "0");
  EXPECT_EQ(window_->windowIconText(), "Kranter - 0 nieuwe berichten");
  // The banner label is 468x60 while its pixmap is 480x90; both sizes are asserted as they are.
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
  // Each Alt key switches the tab bar and `PreviousTab` to the same index, and exactly one page is
  // visible: the one whose objectName is listed. The order alternates between list, web view and
  // option panel, so every step changes which page is visible.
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

TEST(SignalTest, EachTerminationSignalClosesTheWindowAndSavesEverything) {
  // A fresh window and directory per signal means the files checked below were written by that
  // signal's close alone.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    test_support::TempDir dir;
    MainWindow window(kTestAddresses, dir.path() + "/");
    new SignalCloser(&window, [&window] { window.RequestClose(); });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.started(); }, 10000));
    std::raise(signal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000)) << signal;
    window.CloseTables();
    for (const char* file : {"Kranter_data2.xml", "Kranter_pref.xml", "Kranter_inst.xml"}) {
      EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + file)) << file << " " << signal;
    }
    std::ifstream in(dir.path() + "/Kranter_inst.xml");
    std::string settings((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(settings.find("naam=\"MainWidth\""), std::string::npos) << signal;
  }
}

// Mappings of the process whose file's name holds `name`.
int MappingsOf(const std::string& name) {
  // Every memory-mapped file appears in /proc/self/maps by its path, so zero matching lines means
  // the file is not mapped. This check depends on Linux.
  std::ifstream maps("/proc/self/maps");
  int found = 0;
  for (std::string line; std::getline(maps, line);) found += line.find(name) != std::string::npos;
  return found;
}

// A long history in the list: the data file is read, never mapped, so that
// another program may cut or replace it while the window shows its rows, and
// the file written at the end holds the session's headline.
TEST_F(MainWindowTest, ALongHistoryIsReadNotMappedAndOutlivesItsFileBeingEmptied) {
  const std::string path = dir_.path() + "/Kranter_data2.xml";
  {
    store::Table news("nieuws", store::layout::NieuwsFields());
    news.SetFileName(path);
    news.CreateDataSet();
    // This builds 100000 rows, each with a headline over 150 characters, in categories 1 to 8 (1 +
    // nr % 8). Every thousandth row is new, giving 100 new and 99900 read, and the assertion below
    // requires the file to exceed 16 MiB.
    for (int nr = 1; nr <= 100000; ++nr) {
      test_support::AddNews(news, nr, 1 + nr % 8, "kop " + std::to_string(nr) + std::string(150, 'k'),
                            nr % 1000 == 0 ? "nieuw" : "gelezen");
    }
    news.Close();
  }
  ASSERT_GT(std::filesystem::file_size(path), uintmax_t{16} << 20);
  ShowWithoutRefresh();
  // Alt+G shows the read list, so its 99900 rows exceed the 90000 required.
  QTest::keyClick(window_.get(), Qt::Key_G, Qt::AltModifier);
  ASSERT_GT(window_->list_view()->model()->rowCount(), 90000);
  EXPECT_EQ(MappingsOf("Kranter_data2.xml"), 0);
  // Emptying the file while the window is open, then adding headline 100001, means the written
  // file can only hold 100001 rows if all rows were kept in memory.
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);  // another program empties it meanwhile
  AddHeadline(100001, 1, "nieuw bericht", "nieuw");
  window_->close();
  ASSERT_FALSE(window_->isVisible());
  window_->CloseTables();
  EXPECT_EQ(MappingsOf("Kranter_data2.xml"), 0);
  store::Table written("nieuws", store::layout::NieuwsFields());
  written.SetFileName(path);
  written.Open();
  EXPECT_EQ(written.total_rows(), 100001u);
  EXPECT_TRUE(written.Locate(store::layout::kNr, 100001));
}

TEST_F(MainWindowTest, AFailingHandlerIsReportedAndTheProgramGoesOn) {
  // A settings file holding only an opening tag fails to load. `CloseNextMessageBox` records the
  // box's text and closes it so that start-up can go on.
  std::ofstream(dir_.path() + "/Kranter_inst.xml") << "<DATAPACKET>";
  QString text;
  CloseNextMessageBox(&text);
  Show();
  EXPECT_EQ(text, "Mismatch in datapacket.");
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->timer()->interval(), 60000);  // start-up ended before arming the first cycle
}

TEST_F(MainWindowTest, ATimerTickDuringAHandlerRunsRightAfterIt) {
  ShowWithoutRefresh();
  QTimer* timer = window_->timer();
  // The tick must not run a cycle inside the handler, so the interval stays at 10. Setting 60000
  // keeps the timer's own next tick beyond the 5 s wait, so the later change to 300000 can only
  // come from the tick deferred until the handler ended.
  window_->Guarded([&] {
    QSignalSpy ticks(timer, &QTimer::timeout);
    timer->start(10);
    // Waits, as a handler waiting for the web view does, until the timer ticked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() > 0; }, 5000));
    EXPECT_EQ(timer->interval(), 10) << "a refresh cycle ran inside the handler";
    timer->setInterval(60000);  // the timer's own next tick is far off now
  });
  // The cycle sets the next interval to five minutes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return timer->interval() == 300000; }, 5000));
}

TEST_F(MainWindowTest, TheColumnsShareTheListsWidth) {
  Show();
  QTableView* list = window_->list_view();
  // At both widths each column gets its share of the viewport; for an available width of 680 that
  // is 68 for the bar, 170 for the category and 442 for the headline.
  for (int width : {700, 940}) {
    window_->resize(width, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->width() == width; }, 2000));
    // The resize must reach the list before its widths are read, or the columns would still hold
    // the previous width's split.
    QApplication::processEvents();
    // At these widths no column meets its bound: a tenth for the bar, a
    // quarter for the category, the rest for the headline.
    const int available = list->viewport()->width();
    EXPECT_EQ(list->columnWidth(4), available / 10) << width;
    EXPECT_EQ(list->columnWidth(2), available / 4) << width;
    EXPECT_EQ(list->columnWidth(0), available - available / 10 - available / 4) << width;
  }
  EXPECT_EQ(list->columnWidth(1), 0);
  EXPECT_EQ(list->columnWidth(3), 0);
}

TEST_F(MainWindowTest, TheRowsFollowTheFontSize) {
  ShowWithoutRefresh();
  AddHeadline(101, 10, "Eerste kop", "nieuw");
  form().TabControl1Change();
  QTableView* list = window_->list_view();
  int previous = 0;
  // Each larger font must give a taller row, at least the font's height, and the painted cell must
  // have the same height.
  for (int size : {6, 10, 16}) {
    window_->form().fontsizeChange(std::to_string(size));
    const int row = list->rowHeight(0);
    EXPECT_GE(row, list->fontMetrics().height()) << size;
    EXPECT_GT(row, previous) << size;
    EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), row) << size;
    previous = row;
  }
}

}  // namespace
}  // namespace kranter::desktop

namespace kranter::desktop {
namespace {

class BannerClickTest : public WindowTest {};

// The click opens the page on tab 4 and shows the web view. The URL is set asynchronously, so the
// host is polled for up to 5 s.
TEST_F(BannerClickTest, AClickOnTheBannerOpensItsPageOnTheArticleTab) {
  ShowWithoutRefresh();
  QTest::mouseClick(window_->banner(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(window_->tab_bar()->currentIndex(), 4);
  EXPECT_TRUE(form().PageOpened);
  EXPECT_TRUE(window_->web_view()->isVisible());
  // The service is unreachable here: the click reports nothing and still opens the page.
  QTRY_COMPARE_WITH_TIMEOUT(window_->web_view()->url().host(), QString("www.kranter.test"), 5000);
}

}  // namespace
}  // namespace kranter::desktop
