/*
 * Does the core's file work on POSIX/Linux: reading a whole file, saving atomically through a
 * temporary beside the target, setting a file aside under a timestamped name, and removing
 * leftover temporaries. SaveFileAtomically opens a uniquely named temporary through FileOps and
 * lets the caller's produce callback write into a FileSink. It then fsyncs, closes, renames over
 * the target and fsyncs the directory. SaveAttempt keeps the first error of these steps, so later
 * steps are skipped and a single message is thrown. FileOps::System runs the real calls, and the
 * interface lets other FileOps implementations take their place.
 */
#include "base/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kranter {
namespace {

class SystemFileOps : public FileOps {
 public:
  int Open(const std::string& path, int flags, mode_t mode) override {
    // O_CLOEXEC keeps the descriptor out of child processes.
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
  }
  ssize_t Write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
  ssize_t WriteV(int fd, const iovec* pieces, int count) override { return ::writev(fd, pieces, count); }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Close(int fd) override { return ::close(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
};

constexpr const char kTempMarker[] = ".tmp-";

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name lives in the current directory and "/x" in the root, so the directory fsync always
  // opens a real path.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string RandomSuffix() {
  // Seeded once per process. Eight base-36 digits give about 2.8e12 names.
  static std::mt19937_64 engine{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  uint64_t bits = engine();
  for (int i = 0; i < 8; ++i, bits /= 36) suffix += kDigits[bits % 36];
  return suffix;
}

/// Collects the first failure of a save; later steps are skipped once one failed.
class SaveAttempt {
 public:
  SaveAttempt(FileOps& ops, std::string path) : ops_(ops), path_(std::move(path)) {}

  bool ok() const { return error_ == 0; }
  void Fail(int error) {
    // The first error sticks, and 0 becomes EIO so that a recorded failure never reads as success.
    if (error_ == 0) error_ = error == 0 ? EIO : error;
  }
  [[noreturn]] void Throw() const { ThrowSaveFailure(path_, error_); }
  void WriteAll(int fd, std::span<const std::string_view> pieces) {
    if (!ok()) return;
    if (int error = WriteFully(ops_, fd, pieces)) Fail(error);
  }

 private:
  FileOps& ops_;
  std::string path_;
  int error_ = 0;
};

}  // namespace

ByteBuffer ReadWholeFile(const std::string& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw KranterError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  }
  // If fstat fails, st is zeroed, so reading starts from a 1-byte buffer and grows as needed.
  if (::fstat(fd, &st) != 0) std::memset(&st, 0, sizeof st);
  size_t expected = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // The buffer is regrown only when the file holds more bytes than fstat reported.
  ByteBuffer bytes(expected + 1);  // one byte more tells the end without a second read
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      // Doubling plus 64 KiB keeps the number of rounds small for a file that is growing or that
      // reported 0 bytes.
      ByteBuffer bigger(bytes.size() * 2 + (1 << 16));
      std::memcpy(bigger.data(), bytes.data(), used);
      bytes = std::move(bigger);
    }
    // pread reads at an explicit offset, so the descriptor's position plays no part.
    ssize_t n = ::pread(fd, bytes.data() + used, bytes.size() - used, static_cast<off_t>(used));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw KranterError("Cannot read file \"" + path + "\". " + std::strerror(error));
    }
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.Truncate(used);
  return bytes;
}

void ThrowSaveFailure(const std::string& path, int error) {
  // The message is the user-facing text; an error of 0 is reported as EIO.
  throw KranterError("Het bestand \"" + path +
                     "\" kon niet worden opgeslagen: " + std::strerror(error == 0 ? EIO : error));
}

int WriteFully(FileOps& ops, int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> left;
  left.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  size_t at = 0;
  while (at < left.size()) {
    // writev takes at most IOV_MAX pieces per call, so a long list goes in batches.
    const int count = static_cast<int>(std::min<size_t>(left.size() - at, IOV_MAX));
    ssize_t n = ops.WriteV(fd, left.data() + at, count);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a full disk. The result is an errno value, where 0 means
    // everything was written.
    if (n <= 0) return n == 0 ? ENOSPC : errno;
    // Past the pieces written whole, into the one written in part.
    auto done = static_cast<size_t>(n);
    while (at < left.size() && done >= left[at].iov_len) done -= left[at++].iov_len;
    // For example, with pieces of 5 and 10 bytes and n = 8, the first piece is passed, 3 bytes
    // remain in done, and the second piece resumes at its fourth byte with 7 bytes left.
    if (done > 0) {
      left[at].iov_base = static_cast<char*>(left[at].iov_base) + done;
      left[at].iov_len -= done;
    }
  }
  return 0;
}

// into is resized to n either way. The result is false on a read error or when the file ends
// before n bytes.
bool PreadExactly(int fd, uint64_t offset, size_t n, std::string& into) {
  into.resize(n);
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, into.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileOps& FileOps::System() {
  static SystemFileOps ops;
  return ops;
}

std::string KeepBeside(const std::string& path, const std::string& marker, bool move) {
  // The new name is path + marker + a local timestamp, with "-2" up to "-99" added while names are
  // taken.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + marker + stamp;
  int error = 0;
  for (int n = 1; n < 100; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (FileExists(name)) continue;
    // Moving renames the file away, while a hard link keeps the original in place and shares its
    // bytes.
    int done = move ? ::rename(path.c_str(), name.c_str()) : ::link(path.c_str(), name.c_str());
    if (done == 0) return name;
    error = errno;
    // EEXIST means the name was taken between the check and the call, so the next number is tried.
    if (error == EEXIST) continue;
    // A failed rename does not fall back to a copy, since a copy would leave the original where it
    // is.
    if (move) break;
    // No hard links here (some network and FUSE file systems): a copy.
    try {
      struct stat st;
      ByteBuffer bytes = ReadWholeFile(path, st);
      // The copy goes through the same atomic save, with mode 0600.
      SaveFileAtomically(FileOps::System(), name, 0600, [&](ByteSink& sink) { sink.Put(bytes.view()); });
      return name;
    } catch (const KranterError&) {
      error = errno != 0 ? errno : EIO;
      break;
    }
  }
  throw KranterError("Het bestand \"" + path +
                     "\" kon niet apart worden gezet: " + std::strerror(error == 0 ? EEXIST : error));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

namespace {

// The sink of a save: writes what it is handed at once. The disk starts on
// each 8 MB as it is written, so that the fsync after waits for little more
// than the last of it.
class FileSink : public ByteSink {
 public:
  FileSink(SaveAttempt& attempt, int fd) : attempt_(attempt), fd_(fd) {}

  // Put hands a single piece to PutPieces, so both paths write and count the same way.
  void Put(std::string_view bytes) override { PutPieces(std::span<const std::string_view>(&bytes, 1)); }
  void PutPieces(std::span<const std::string_view> pieces) override {
    attempt_.WriteAll(fd_, pieces);
    for (std::string_view piece : pieces) written_ += static_cast<off_t>(piece.size());
    if (written_ - started_ < kEarlyWriteback) return;
    ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }

 private:
  static constexpr off_t kEarlyWriteback = off_t{8} << 20;
  SaveAttempt& attempt_;
  const int fd_;
  off_t written_ = 0;
  off_t started_ = 0;
};

}  // namespace

void SaveFileAtomically(FileOps& ops, const std::string& path, mode_t mode,
                        const std::function<void(ByteSink&)>& produce, const std::function<void()>& written) {
  SaveAttempt attempt(ops, path);
  std::string temp;
  int fd = -1;
  // Up to 16 random names are tried. Only EEXIST leads to another try; any other open error ends
  // the loop and is thrown.
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    temp = path + kTempMarker + RandomSuffix();
    fd = ops.Open(temp, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    attempt.Fail(errno);
    attempt.Throw();
  }
  // A replaced file keeps what its owner gave it; a private one stays private.
  // The umask may have narrowed a new file's mode.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode_t kept = old.st_mode & 07777;
    // For example, when a 0644 file is replaced, a requested 0600 gives 0600 and a requested 0644
    // gives 0644; a 0755 file requested as 0644 stays 0755.
    mode = (mode & 077) == 0 ? kept & ~mode_t{077} : kept;
    // Only root may give the file away; anyone else's save becomes theirs.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd, old.st_uid, old.st_gid);
  }
  // A failed fchmod makes the writes skip, and the save throws once produce returns.
  if (::fchmod(fd, mode) != 0) attempt.Fail(errno);

  try {
    FileSink sink(attempt, fd);
    produce(sink);
    // written runs once every byte has been handed over, but before the fsync and the rename.
    if (written) written();
  } catch (...) {
    // If produce or written throws, the temporary is closed and removed and the exception passes
    // on; the target stays untouched.
    ops.Close(fd);
    ops.Unlink(temp);
    throw;
  }
  // An fsync error is reported once and then cleared by the kernel, so a failed
  // fsync fails the save for good: the bytes may never have reached the disk.
  if (attempt.ok() && ops.Fsync(fd) != 0) attempt.Fail(errno);
  // Close runs even after a failure so the descriptor is not leaked, and its own error counts too.
  if (ops.Close(fd) != 0) attempt.Fail(errno);
  // The rename swaps the target in one step, so readers see either the old file or the new one.
  if (attempt.ok() && ops.Rename(temp, path) != 0) attempt.Fail(errno);
  if (!attempt.ok()) {
    ops.Unlink(temp);
    attempt.Throw();
  }
  // The rename is durable only once the directory entry is on disk.
  int dir = ops.Open(DirectoryOf(path), O_RDONLY | O_DIRECTORY, 0);
  // An error here is still thrown, even though the new file is already in place.
  if (dir < 0) {
    attempt.Fail(errno);
  } else {
    if (ops.Fsync(dir) != 0) attempt.Fail(errno);
    ops.Close(dir);
  }
  if (!attempt.ok()) attempt.Throw();
}

// Writing past RLIMIT_FSIZE sends SIGXFSZ, whose default action ends the process. With the signal
// ignored, the write fails with EFBIG instead, and the save reports that error.
void ReportFileSizeLimitAsError() { ::signal(SIGXFSZ, SIG_IGN); }

void RemoveStaleTemporaries(const std::string& path) {
  // Matches names in the same directory that start with the target's base name and the marker and
  // have at least one more byte, like those SaveFileAtomically makes.
  std::string prefix = BaseNameOf(path) + kTempMarker;
  std::string dir = DirectoryOf(path);
  DIR* d = ::opendir(dir.c_str());
  // A directory that cannot be opened is left alone, and no error is reported.
  if (d == nullptr) return;
  // Names are gathered first and removed only after closedir, so the directory does not change
  // while readdir walks it; unlink errors are ignored.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      stale.push_back(dir);
      stale.back().append("/").append(name);
    }
  }
  ::closedir(d);
  for (const std::string& file : stale) ::unlink(file.c_str());
}

}  // namespace kranter
