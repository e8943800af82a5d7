#pragma once

#include <cstdint>
#include <initializer_list>

namespace dagblik_sim {

/// One splitmix64 step: spreads every input bit over the whole result.
constexpr uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

/// A hash of several keys. The site is a pure function of (seed, key...), so
/// every fact about a headline is derived from its own hash and no state has
/// to be kept or replayed.
constexpr uint64_t Hash(std::initializer_list<uint64_t> keys) {
  uint64_t h = 0x243F6A8885A308D3ULL;
  for (uint64_t k : keys) h = Mix(h ^ k);
  return h;
}

/// A small deterministic generator for choosing words and layouts.
class Rng {
 public:
  explicit constexpr Rng(uint64_t state) : state_(state) {}

  constexpr uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return Mix(state_);
  }
  /// A number in [0, n); n must be above 0.
  constexpr uint64_t Below(uint64_t n) { return Next() % n; }
  /// True with a chance of one in n.
  constexpr bool OneIn(uint64_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

}  // namespace dagblik_sim
