// idle_bench: what Kranter costs while nobody uses it. The real main window
// (start-up run, refresh cycles off, every address a closed loopback port)
// with a 4-frame banner at 100 ms a frame, measured from /proc over 30 s in
// each state: visible with a still banner, visible and animating, minimised
// (iconified and unmapped, as a window manager does it) and covered by a
// window over the whole screen. Prints the share of one core used by the
// whole process tree (the web engine's processes included) and the wake-ups
// of the main thread per second. Run it under X11 (scripts/bench uses Xvfb).
//
//   idle_bench [--seconds N]

#include <dirent.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/banner_picture.h"
#include "desktop/main_window.h"
#include "test_support/gif_bytes.h"
#include "test_support/temp_dir.h"

static void InitDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace {

const kranter::shell::Addresses kNowhere{
    "http://127.0.0.1:9",      "http://127.0.0.1:9/soap",       "http://127.0.0.1:9",
    "http://www.kranter.test", "http://www.kranter.test/forum", "info@kranter.test"};

// utime + stime of process `pid` in clock ticks, and its parent.
bool ReadStat(int pid, long long* ticks, int* parent) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return false;
  *parent = std::atoi(fields[1].c_str());
  *ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
  return true;
}

// CPU ticks of this process and every process below it.
long long TreeTicks() {
  std::map<int, std::pair<long long, int>> all;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      long long ticks = 0;
      int parent = 0;
      if (pid > 0 && ReadStat(pid, &ticks, &parent)) all[pid] = {ticks, parent};
    }
    ::closedir(proc);
  }
  long long total = 0;
  for (const auto& [pid, entry] : all) {
    for (int at = pid; at > 1;) {
      if (at == ::getpid()) {
        total += entry.first;
        break;
      }
      const auto up = all.find(at);
      if (up == all.end()) break;
      at = up->second.second;
    }
  }
  return total;
}

// Context switches of the main thread: each one is a wake-up or a preemption.
long long MainThreadSwitches() {
  std::ifstream status("/proc/self/task/" + std::to_string(::getpid()) + "/status");
  long long switches = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      switches += std::atoll(line.c_str() + line.find(':') + 1);
    }
  }
  return switches;
}

// Runs the event loop for `ms`. QTest::qWait polls every 10 ms, which would
// count as the program's own wake-ups.
void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Measure(const char* state, int seconds) {
  const long long ticks = TreeTicks();
  const long long switches = MainThreadSwitches();
  Idle(seconds * 1000);
  const double cpu = 100.0 * (TreeTicks() - ticks) / ::sysconf(_SC_CLK_TCK) / seconds;
  const double wakeups = static_cast<double>(MainThreadSwitches() - switches) / seconds;
  std::printf("%-34s %6.2f %% of a core   %6.1f main-thread wake-ups/s\n", state, cpu, wakeups);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  InitDesktopResources();
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) {
    std::fprintf(stderr, "idle_bench: needs an X11 display (xvfb-run)\n");
    return 1;
  }
  kranter::test_support::TempDir dir;
  kranter::desktop::MainWindow window(kNowhere, dir.path() + "/");
  window.show();
  if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return window.started(); }, 20000)) {
    std::fprintf(stderr, "idle_bench: the window did not come up\n");
    return 1;
  }
  QTest::qWait(3000);  // the first refresh cycle (a second after start) fails at once
  window.timer()->stop();
  QTest::qWait(2000);  // the web engine settles

  std::printf("idle_bench: %d s per state, banner 468 x 60, 4 frames at 100 ms\n", seconds);
  Measure("visible, still banner", seconds);
  kranter::desktop::ShowBannerGif(
      window.banner(),
      kranter::test_support::GifBytes(
          {.canvas_w = 468, .canvas_h = 60, .frames = 4, .w = 468, .h = 60, .delay_cs = 10}));
  Measure("visible, animated banner", seconds);

  // Iconified as a window manager does it: the state, and the window unmapped.
  xcb_connection_t* c = x11->connection();
  window.showMinimized();
  xcb_unmap_window(c, static_cast<xcb_window_t>(window.winId()));
  xcb_flush(c);
  Measure("minimised, animated banner", seconds);
  window.showNormal();
  xcb_map_window(c, static_cast<xcb_window_t>(window.winId()));
  xcb_flush(c);
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "idle_bench: not shown again\n");
  QTest::qWait(1000);

  // Another program's window over the whole screen, from its own connection.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t cover = xcb_generate_id(other);
  const uint32_t values[] = {screen->black_pixel, 1};
  xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(other, cover);
  xcb_flush(other);
  QTest::qWait(1000);
  Measure("covered, animated banner", seconds);
  xcb_disconnect(other);
  QTest::qWait(1000);
  Measure("visible again, animated banner", seconds);
  return 0;
}
