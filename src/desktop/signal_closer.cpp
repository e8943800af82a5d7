/*
 * Routes SIGTERM, SIGINT and SIGHUP into the event loop through a socket pair: the handler writes
 * a byte, and a notifier on the other end drains it and calls `close_`. The destructor restores
 * each signal's default action.
 */
#include "desktop/signal_closer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace kranter::desktop {
namespace {

// A signal handler gets no object, so the pair is global: the handler writes end 1 and the
// notifier reads end 0.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

SignalCloser::SignalCloser(QObject* parent, std::function<void()> close)
    : QObject(parent), close_(std::move(close)) {
  // If the pair cannot be made, no handler is installed and the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Drains every queued byte, so several signals before one wake-up lead to a single `close_`
    // call.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    close_();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

SignalCloser::~SignalCloser() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace kranter::desktop
