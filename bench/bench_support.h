#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kranter::bench {

/// Seconds on the monotonic clock.
inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The timings of one measured step over all runs: the first (cold) and the best.
class Timings {
 public:
  void Add(double seconds) { all_.push_back(seconds); }
  double cold() const { return all_.empty() ? 0 : all_.front(); }
  double min() const {
    double best = std::numeric_limits<double>::infinity();
    for (double s : all_) best = s < best ? s : best;
    return all_.empty() ? 0 : best;
  }

 private:
  std::vector<double> all_;
};

/// The process's peak resident set so far (VmHWM), in bytes.
size_t PeakRss();

/// The whole file, read with one fstat and large reads, as a table load does.
std::string ReadWholeFile(const std::string& path);

/// Size of the file at `path`.
size_t FileSize(const std::string& path);

/// Asks the kernel to drop the file's clean pages from the page cache, so the
/// next read comes from the disk. True when the pages are gone afterwards.
bool EvictFromPageCache(const std::string& path);

/// A fresh directory under /tmp, removed with its files when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Runs this program again as a fresh process with `args` and returns what it
/// printed on standard output; empty on failure. A fresh process (not a bare
/// fork) so that the parent's memory does not count in the child's peak.
std::string RunSelf(const std::vector<std::string>& args);

}  // namespace kranter::bench
