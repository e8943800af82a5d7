#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kranter::desktop {

/// Turns SIGTERM, SIGINT and SIGHUP into a call of `close` from the event
/// loop (the window's close request), so that the shut-down runs and the
/// tables are saved. The signal handler only writes a byte to a pipe; any
/// event loop, a box's or a wait's included, does the rest.
class SignalCloser : public QObject {
 public:
  SignalCloser(QObject* parent, std::function<void()> close);
  ~SignalCloser() override;

 private:
  std::function<void()> close_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kranter::desktop
