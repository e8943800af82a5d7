#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace kranter::desktop {

/// Turns SIGTERM, SIGINT and SIGHUP into closing `window`, exactly as the user
/// closing it would, so that the shut-down runs and the tables are saved. The
/// signal handler only writes a byte to a pipe; the event loop does the rest.
class SignalCloser : public QObject {
 public:
  explicit SignalCloser(QWidget* window);
  ~SignalCloser() override;

 private:
  QWidget* window_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kranter::desktop
