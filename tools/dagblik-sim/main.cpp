// dagblik-sim: the outside world of Kranter on loopback, for demos and tests.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ad_model.h"
#include "service_model.h"
#include "sim_clock.h"
#include "sim_options.h"
#include "sim_server.h"
#include "sim_world.h"
#include "site_model.h"

namespace {

using dagblik_sim::SimOptions;

constexpr std::chrono::milliseconds kStopGrace{500};

// Main sleeps on this pipe until a stop signal or the end of the listener
// writes to it: writing a byte is one of the few things a signal handler may do.
int g_wake_pipe[2] = {-1, -1};

void Wake() {
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(g_wake_pipe[1], &byte, 1);
}

extern "C" void OnStopSignal(int) { Wake(); }

void WaitForWake() {
  char byte;
  while (read(g_wake_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

// The handler also replaces the SIGINT-ignored state a shell gives background
// jobs. Server threads start with the signals blocked, so the handler runs on
// main and does not interrupt their socket calls.
bool InstallStopHandling() {
  if (pipe(g_wake_pipe) != 0) return false;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return true;
}

bool ParseOrReport(int argc, char** argv, SimOptions* options) {
  try {
    *options = dagblik_sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    return true;
  } catch (const std::invalid_argument& error) {
    std::cerr << "dagblik-sim: " << error.what() << "\n" << dagblik_sim::UsageText();
    return false;
  }
}

// The bound port, or -1 when the address cannot be had.
int Bind(httplib::Server& server, const SimOptions& options) {
  if (options.port == 0) return server.bind_to_any_port(options.host);
  return server.bind_to_port(options.host, options.port) ? options.port : -1;
}

// The listener must be running before the ready line goes out, or a stop
// request right after it would find nothing to stop.
bool WaitUntilListening(const httplib::Server& server, const std::atomic<bool>& listener_done) {
  while (!server.is_running()) {
    if (listener_done) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// An idle keep-alive connection holds its worker thread until the connection's
// time-out, and the server joins its workers before listen returns. A stop
// must not wait for that: give the listener a moment, then leave without it.
void StopServer(httplib::Server& server, std::thread& listener, const std::atomic<bool>& listener_done,
                int exit_code) {
  server.stop();
  auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (!listener_done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!listener_done) {
    std::cout.flush();
    std::cerr.flush();
    _exit(exit_code);
  }
  listener.join();
}

int Serve(httplib::Server& server, int port) {
  std::atomic<bool> listener_done{false};
  std::thread listener([&] {
    server.listen_after_bind();
    listener_done = true;
    Wake();
  });
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  if (WaitUntilListening(server, listener_done)) {
    std::cout << "dagblik-sim listening on http://127.0.0.1:" << port << std::endl;
  }
  WaitForWake();
  bool ended_by_itself = listener_done;
  if (ended_by_itself) std::cerr << "dagblik-sim: the server stopped unexpectedly\n";
  int exit_code = ended_by_itself ? 1 : 0;
  StopServer(server, listener, listener_done, exit_code);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  if (!ParseOrReport(argc, argv, &options)) return 2;
  if (options.help) {
    std::cout << dagblik_sim::UsageText();
    return 0;
  }
  if (!InstallStopHandling()) {
    std::cerr << "dagblik-sim: cannot set up signal handling\n";
    return 1;
  }
  dagblik_sim::SiteModel site({options.seed, options.initial_headlines, options.glitches});
  dagblik_sim::SimClock clock(options.seconds_per_headline);
  dagblik_sim::ServiceModel service(options.service);
  dagblik_sim::AdModel ads(options.ads);
  httplib::Server server;
  dagblik_sim::ConfigureSimServer(server, {site, clock, service, ads}, options.verbose);
  int port = Bind(server, options);
  if (port < 0) {
    std::cerr << "dagblik-sim: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  return Serve(server, port);
}
