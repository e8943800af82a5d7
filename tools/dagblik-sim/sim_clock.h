#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace dagblik_sim {

/// Turns elapsed time into site ticks. A test can move the site forward with
/// Advance() instead of sleeping; with zero seconds per tick the site only
/// moves that way, which makes its pages fixed until a test says otherwise.
class SimClock {
 public:
  explicit SimClock(double seconds_per_tick)
      : start_(std::chrono::steady_clock::now()), seconds_per_tick_(seconds_per_tick) {}

  /// The current tick: ticks elapsed since start plus all advances.
  int64_t Tick() const {
    int64_t elapsed = 0;
    if (seconds_per_tick_ > 0) {
      std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
      elapsed = static_cast<int64_t>(since.count() / seconds_per_tick_);
    }
    return elapsed + advanced_.load();
  }

  /// Moves the site `ticks` forward (never back: a site does not unpublish).
  void Advance(int64_t ticks) {
    if (ticks > 0) advanced_ += ticks;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  double seconds_per_tick_;
  std::atomic<int64_t> advanced_{0};
};

}  // namespace dagblik_sim
