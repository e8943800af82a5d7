#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace kranter::store {

/// The file operations a table save makes, behind one seam so that tests can
/// fail any one of them (a short write, ENOSPC, EIO, a failed fsync or rename)
/// and check what is left on disk. Each returns what its POSIX namesake returns
/// and sets errno the same way.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;

  /// The real system calls.
  static FileOps& System();
};

/// Replaces the file at `path` with the bytes that `produce` hands to its sink,
/// so that a crash or kill at any moment leaves either the old file or the new
/// one: the bytes go to a temporary file in the same directory, every write and
/// the close are checked, the file is fsync'ed, renamed over `path`, and the
/// directory is fsync'ed. On any failure the temporary file is removed, `path`
/// keeps its old bytes, and KranterError is thrown naming the file and the
/// system's error text. `mode` is the new file's permission bits.
void SaveFileAtomically(FileOps& ops, const std::string& path, mode_t mode,
                        const std::function<void(const std::function<void(std::string_view)>&)>& produce);

/// Makes a write past the process's file-size limit (ulimit -f) fail with
/// EFBIG, which a save reports and survives, instead of the kernel's default
/// of killing the process with SIGXFSZ. Called once at program start.
void ReportFileSizeLimitAsError();

/// Removes the temporary files that a killed save of `path` left behind.
void RemoveStaleTemporaries(const std::string& path);

/// True when something exists at `path`.
bool FileExists(const std::string& path);

}  // namespace kranter::store
