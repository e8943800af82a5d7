// desktop_bench: the window figures of a year of headlines, measured with the
// real Qt widgets (run it under Xvfb or with QT_QPA_PLATFORM=offscreen). A
// headlines file of a million rows (all read but the last 200) is made in a
// scratch directory; then fresh processes start the real main window, in turns
// on an empty directory (a first run) and on that file, three of each, and
// each prints its figures (the median of the three is shown):
//  - window shown: from the start of the process to the window exposed after
//    start-up (tables loaded, first tab drawn);
//  - "&Gelezen": from the Alt+G key to the list drawn, as a user meets it:
//    the key goes through the X server (XTest) and the time runs until the
//    window has handled the update that paints and flushes the new list;
//    also the part
//    from the event's dispatch to the list view painted (the figure of
//    earlier rounds), and what the process grew by; leaving it (Alt+N) to
//    the new list drawn;
//  - program end after showing it with nothing changed: close, tables closed,
//    window destroyed;
//  - the process's peak memory.
//
//   desktop_bench [--rows N]

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/news_generator.h"
#include "desktop/main_window.h"
#include "shell/form.h"

// Outside any namespace, as the resource initialiser must be called.
static void InitDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace kranter::bench {
namespace {

constexpr double kMB = 1e6;
const double kProcessStart = Now();

size_t CurrentRss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

// Every address on a loopback port where nothing listens: the service steps
// fail at once, as they do without a network.
const shell::Addresses kNowhere{
    "http://127.0.0.1:9",      "http://127.0.0.1:9/soap",       "http://127.0.0.1:9",
    "http://www.kranter.test", "http://www.kranter.test/forum", "info@kranter.test"};

// Notes the window's update requests: the one handled after the tab changed
// has painted the window and handed it to the display.
class UpdateWatch : public QObject {
 public:
  UpdateWatch(QWidget* window, QTabBar* tabs, int tab) : window_(window), tabs_(tabs), tab_(tab) {
    window_->installEventFilter(this);
  }
  ~UpdateWatch() override { window_->removeEventFilter(this); }
  bool drawn() const { return drawn_; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::UpdateRequest && tabs_->currentIndex() == tab_)
      seen_ = true;
    return false;
  }
  // After the events of one pass were handled: the update seen is done.
  void Settle() { drawn_ = drawn_ || seen_; }

 private:
  QWidget* window_;
  QTabBar* tabs_;
  int tab_;
  bool seen_ = false;
  bool drawn_ = false;
};

// The keycode of `keysym` in the X server's keyboard map (0 when none).
xcb_keycode_t KeycodeOf(xcb_connection_t* x, xcb_keysym_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(x);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  if (map == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t found = 0;
  for (int k = 0; k < count && found == 0; ++k) {
    for (int i = 0; i < map->keysyms_per_keycode; ++i) {
      if (syms[k * map->keysyms_per_keycode + i] == keysym)
        found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    }
  }
  std::free(map);
  return found;
}

// Presses Alt+`key` (a lower-case letter) through the X server with XTest, as
// a keyboard does, and returns once the window has painted and flushed tab
// `tab`; -1 when it did not within ten seconds.
double PressThroughServer(desktop::MainWindow& window, char key, int tab) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return -1;
  xcb_connection_t* x = x11->connection();
  const xcb_keycode_t alt = KeycodeOf(x, 0xffe9);  // Alt_L
  const xcb_keycode_t letter = KeycodeOf(x, static_cast<xcb_keysym_t>(key));
  if (alt == 0 || letter == 0) return -1;
  UpdateWatch watch(&window, window.tab_bar(), tab);
  const double t0 = Now();
  for (auto [type, code] : {std::pair{XCB_KEY_PRESS, alt}, std::pair{XCB_KEY_PRESS, letter},
                            std::pair{XCB_KEY_RELEASE, letter}, std::pair{XCB_KEY_RELEASE, alt}}) {
    xcb_test_fake_input(x, static_cast<uint8_t>(type), code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  xcb_flush(x);
  const double give_up = t0 + 10;
  while (!watch.drawn() && Now() < give_up) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    watch.Settle();
  }
  return watch.drawn() ? Now() - t0 : -1;
}

// Presses Alt+`key` in the window and returns once the list is drawn.
double SwitchTab(desktop::MainWindow& window, Qt::Key key) {
  double t0 = Now();
  QTest::keyClick(&window, key, Qt::AltModifier);
  window.list_view()->viewport()->repaint();
  QCoreApplication::processEvents();
  return Now() - t0;
}

// Child: the window over `dir`; prints "shown gelezen grown leave end peak rows".
int Child(int argc, char** argv, const std::string& dir) {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // As the program starts: the tables are read while the toolkit comes up.
  auto read_ahead = shell::ReadTablesAhead(dir + "/");
  QApplication app(argc, argv);
  InitDesktopResources();
  auto window = std::make_unique<desktop::MainWindow>(kNowhere, dir + "/");
  window->form().UseReadAhead(read_ahead.get());
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) return 1;
  QCoreApplication::processEvents();
  double shown = Now() - kProcessStart;
  window->timer()->stop();  // no refresh cycle under the measurement
  QApplication::setActiveWindow(window.get());
  window->activateWindow();
  QTest::qWait(200);  // the web view settles
  size_t before = CurrentRss();
  double gelezen = PressThroughServer(*window, 'g', 2);
  size_t grown = CurrentRss() - before;
  int rows = window->list_view()->model()->rowCount();
  if (gelezen < 0 || window->tab_bar()->currentIndex() != 2) return 1;
  double leave = SwitchTab(*window, Qt::Key_N);
  double dispatch = SwitchTab(*window, Qt::Key_G);
  double t0 = Now();
  window->close();
  window->CloseTables();
  window.reset();
  double end = Now() - t0;
  std::printf("%.6f %.6f %zu %.6f %.6f %zu %d %.6f\n", shown, gelezen, grown, leave, end, PeakRss(), rows,
              dispatch);
  return 0;
}

struct Figures {
  double shown = 0, gelezen = 0, leave = 0, end = 0, dispatch = 0;
  size_t grown = 0, peak = 0;
  int rows = 0;
};

Figures RunChild(const std::string& dir) {
  Figures f;
  std::string out = RunSelf({"--child", dir});
  // The figures are the last line; the toolkit may have printed before it.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  if (std::sscanf(out.c_str(), "%lf %lf %zu %lf %lf %zu %d %lf", &f.shown, &f.gelezen, &f.grown, &f.leave,
                  &f.end, &f.peak, &f.rows, &f.dispatch) != 8) {
    std::fprintf(stderr, "desktop_bench: the window process for %s failed\n", dir.c_str());
    std::exit(1);
  }
  return f;
}

constexpr int kStarts = 3;

template <typename T>
T MedianOf(std::vector<Figures>& all, T Figures::*field) {
  std::vector<T> values;
  for (const Figures& f : all) values.push_back(f.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures Median(std::vector<Figures>& all) {
  Figures m;
  for (double Figures::*field :
       {&Figures::shown, &Figures::gelezen, &Figures::leave, &Figures::end, &Figures::dispatch}) {
    m.*field = MedianOf(all, field);
  }
  m.grown = MedianOf(all, &Figures::grown);
  m.peak = MedianOf(all, &Figures::peak);
  m.rows = all.front().rows;
  return m;
}

void MakeYear(const std::string& dir, size_t rows) {
  store::Table news("nieuws", NewsFields());
  news.SetFileName(dir + "/Kranter_data2.xml");
  news.CreateDataSet();
  AppendNews(news, rows, 20041213);
  // Everything read but the last 200.
  news.SetFiltered(false);
  size_t r = 0;
  for (news.First(); !news.Eof(); news.Next(), ++r) {
    news.Edit();
    news.SetField("status", r + 200 < rows ? "gelezen" : "nieuw");
    news.Post();
  }
  news.Commit();
  news.Close();
}

void Goal(const char* what, const std::string& figure, bool met) {
  std::printf("  %-58s %-28s %s\n", what, figure.c_str(), met ? "MET" : "NOT MET");
}

std::string Ms(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", s * 1e3);
  return text;
}

int Run(size_t rows) {
  ScratchDir year, empty;
  MakeYear(year.path(), rows);
  const size_t file = FileSize(year.path() + "/Kranter_data2.xml");
  std::printf(
      "desktop_bench: %zu rows, file %.1f MB, platform %s\n", rows, file / kMB,
      qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qgetenv("QT_QPA_PLATFORM").constData() : "default");
  // Each figure is the median of a few starts, taken in turns, as one start
  // varies by a fifth with what the machine does besides.
  std::vector<Figures> empties, years;
  for (int i = 0; i < kStarts; ++i) {
    empties.push_back(RunChild(empty.path()));
    years.push_back(RunChild(year.path()));
  }
  const Figures e = Median(empties);
  const Figures y = Median(years);
  std::printf("%-44s %12s %12s\n", "", "empty run", "year");
  std::printf("  %-42s %12s %12s\n", "window shown after start", Ms(e.shown).c_str(), Ms(y.shown).c_str());
  std::printf("  %-42s %12s %12s   (%d rows)\n", "Alt+G to the \"&Gelezen\" list drawn",
              Ms(e.gelezen).c_str(), Ms(y.gelezen).c_str(), y.rows);
  std::printf("  %-42s %12s %12s\n", "  a later switch, dispatch to view painted", Ms(e.dispatch).c_str(),
              Ms(y.dispatch).c_str());
  std::printf("  %-42s %9.1f MB %9.1f MB\n", "process growth for it", e.grown / kMB, y.grown / kMB);
  std::printf("  %-42s %12s %12s\n", "Alt+N, leaving it", Ms(e.leave).c_str(), Ms(y.leave).c_str());
  std::printf("  %-42s %12s %12s\n", "program end after showing it", Ms(e.end).c_str(), Ms(y.end).c_str());
  std::printf("  %-42s %9.1f MB %9.1f MB\n", "peak memory (VmHWM)", e.peak / kMB, y.peak / kMB);

  std::printf("\ngoals (figures of the same run)\n");
  Goal("\"&Gelezen\": key to list drawn under 100 ms", Ms(y.gelezen), y.gelezen < 0.1);
  Goal("  and the process grows by under 50 MB", std::to_string(y.grown / 1000000) + " MB",
       y.grown < 50 * 1000000);
  Goal("leaving it under 20 ms", Ms(y.leave), y.leave < 0.02);
  Goal("program end after showing it under 200 ms", Ms(y.end), y.end < 0.2);
  char figure[64];
  double extra = static_cast<double>(y.peak) - static_cast<double>(e.peak);
  std::snprintf(figure, sizeof figure, "%.2f x file", extra / file);
  Goal("peak memory minus an empty run at most 1.5 x the file", figure, extra <= 1.5 * file);
  std::snprintf(figure, sizeof figure, "ratio %.2f", y.shown / e.shown);
  Goal("window shown at most 2.5 x an empty first run", figure, y.shown <= 2.5 * e.shown);
  return 0;
}

}  // namespace
}  // namespace kranter::bench

int main(int argc, char** argv) {
  using namespace kranter::bench;
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv, argv[2]);
  size_t rows = 1000000;
  if (argc == 3 && std::strcmp(argv[1], "--rows") == 0) rows = std::strtoull(argv[2], nullptr, 10);
  return Run(rows);
}
