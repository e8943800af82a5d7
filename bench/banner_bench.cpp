// What an animated banner costs while it is shown: the frames are decoded once
// and cut to the banner's 468 x 60, so each frame change is a small repaint.
// Prints the decoding time and the share of one core used over five seconds of
// animation, for a real banner and for the heaviest GIF the checks let through.
// Runs on Qt's offscreen platform; the label is shown so that it repaints.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "desktop/banner_picture.h"
#include "service/banner_gif.h"
#include "test_support/gif_bytes.h"

namespace {

using kranter::test_support::GifBytes;
using kranter::test_support::GifShape;

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Measure(const char* name, const GifShape& shape) {
  const std::string gif = GifBytes(shape);
  kranter::service::CheckBannerGif(gif);
  QLabel label;
  label.setFixedSize(468, 60);
  label.show();
  QElapsedTimer clock;
  clock.start();
  kranter::desktop::ShowBannerGif(&label, gif);
  const double decode_ms = clock.nsecsElapsed() / 1e6;

  const double cpu_before = CpuSeconds();
  clock.restart();
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, qApp, &QApplication::quit);
  stop.start(5000);
  QApplication::exec();
  const double share = (CpuSeconds() - cpu_before) / (clock.nsecsElapsed() / 1e9);
  std::printf("%-46s decode %8.1f ms   animation %5.2f %% of a core\n", name, decode_ms, 100 * share);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("banner animation, 5 s each (frames change every 20 ms at most)\n");
  Measure("468 x 60, 30 frames at 20 ms",
          {.canvas_w = 468, .canvas_h = 60, .frames = 30, .w = 468, .h = 60, .delay_cs = 2});
  Measure("468 x 60, 30 frames at 0 ms (shown at 100 ms)",
          {.canvas_w = 468, .canvas_h = 60, .frames = 30, .w = 468, .h = 60, .delay_cs = 0});
  Measure("2000 x 2000, 4 frames at 20 ms (the bound)",
          {.canvas_w = 2000, .canvas_h = 2000, .frames = 4, .w = 2000, .h = 2000, .delay_cs = 2});
  return 0;
}
