/*
 * Helpers shared by the benchmarks: the peak resident set read from /proc, a whole file read into
 * a string, file sizes, dropping a file from the page cache and checking that it left, a temporary
 * directory removed on destruction, and a rerun of this executable whose standard output is
 * captured.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kranter::bench {

size_t PeakRss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kB figure follows the label, so "VmHWM:  5120 kB" gives 5242880 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  ::fstat(fd, &st);
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short file ends the loop early and the resize below trims the string to what was read.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

size_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

bool EvictFromPageCache(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // mincore tells which pages of a mapping are resident.
  struct stat st;
  ::fstat(fd, &st);
  bool gone = false;
  void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) {
    long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up: a 4097-byte file with 4096-byte pages needs two entries.
    std::vector<unsigned char> resident((static_cast<size_t>(st.st_size) + page - 1) / page);
    if (::mincore(map, static_cast<size_t>(st.st_size), resident.data()) == 0) {
      size_t in_cache = 0;
      for (unsigned char r : resident) in_cache += r & 1;
      // With 1000 pages, 9 resident counts as gone and 10 does not.
      gone = in_cache * 100 < resident.size();  // under 1% left
    }
    ::munmap(map, static_cast<size_t>(st.st_size));
  }
  ::close(fd);
  return gone;
}

ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/kranter-bench-XXXXXX";
  // mkdtemp overwrites the XXXXXX in place, so the pattern becomes the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::string RunSelf(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    std::string self = "table_bench";
    argv.push_back(self.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execv exits with 127, so its output is discarded like any nonzero exit.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

}  // namespace kranter::bench
