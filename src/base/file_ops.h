#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kranter {

/// The file operations a save makes, behind one seam so that tests can
/// fail any one of them (a short write, ENOSPC, EIO, a failed fsync or rename)
/// and check what is left on disk. Each returns what its POSIX namesake returns
/// and sets errno the same way.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  /// writev(2). A short write is allowed, as for writev; unless overridden,
  /// only the first piece with bytes is written, through Write.
  virtual ssize_t WriteV(int fd, const iovec* pieces, int count) {
    for (int i = 0; i < count; ++i) {
      if (pieces[i].iov_len > 0) return Write(fd, pieces[i].iov_base, pieces[i].iov_len);
    }
    return 0;
  }
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;

  /// The real system calls.
  static FileOps& System();
};

/// Bytes in one block that is not zero-filled when it is made, so that a file
/// is read straight into memory that nothing touched before.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  /// `size` bytes of unspecified content.
  explicit ByteBuffer(size_t size) : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
  /// A copy of `bytes`.
  explicit ByteBuffer(std::string_view bytes) : ByteBuffer(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  ByteBuffer(ByteBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Forgets the bytes from `size` on; the block keeps its length.
  void Truncate(size_t size) { size_ = std::min(size, size_); }
  std::string_view view() const { return std::string_view(bytes_.get(), size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

/// The whole file at `path`, read into storage that is not zero-filled first;
/// `st` is what fstat told of it before the read (zeros when that failed). A
/// file that grows while it is read is read to its new end. Throws
/// KranterError naming the file when it cannot be opened or read.
ByteBuffer ReadWholeFile(const std::string& path, struct stat& st);

/// Where a writer hands its bytes; each call has taken them when it returns.
class ByteSink {
 public:
  virtual void Put(std::string_view bytes) = 0;
  /// Pieces to be written one after another: a writer gathers runs of bytes
  /// it need not copy (one writev for a file). Unless overridden, each goes
  /// to Put on its own.
  virtual void PutPieces(std::span<const std::string_view> pieces) {
    for (std::string_view piece : pieces) Put(piece);
  }

 protected:
  ~ByteSink() = default;
};

/// Replaces the file at `path` with the bytes that `produce` hands to its sink,
/// so that a crash or kill at any moment leaves either the old file or the new
/// one: the bytes go to a temporary file in the same directory, every write and
/// the close are checked, the file is fsync'ed, renamed over `path`, and the
/// directory is fsync'ed. On any failure the temporary file is removed, `path`
/// keeps its old bytes, and KranterError is thrown naming the file and the
/// system's error text. `mode` is the permission bits of a file made anew; a
/// file replaced keeps its mode (narrowed to the owner's bits when `mode` is
/// private), and its owner and group where the process may give them.
/// `written`, when given, is called once every byte has been handed to the
/// file and before the wait for the disk, so that a caller done with its
/// source can let go of it while the disk works.
void SaveFileAtomically(FileOps& ops, const std::string& path, mode_t mode,
                        const std::function<void(ByteSink&)>& produce,
                        const std::function<void()>& written = {});

/// Writes `pieces` one after another, with as few calls as writev allows;
/// returns 0, or the error that stopped it (ENOSPC for a write of nothing).
int WriteFully(FileOps& ops, int fd, std::span<const std::string_view> pieces);

/// Throws the KranterError of a failed save of `path` (EIO when `error` is 0).
[[noreturn]] void ThrowSaveFailure(const std::string& path, int error);

/// Makes a write past the process's file-size limit (ulimit -f) fail with
/// EFBIG, which a save reports and survives, instead of the kernel's default
/// of killing the process with SIGXFSZ. Called once at program start.
void ReportFileSizeLimitAsError();

/// Removes the temporary files that a killed save of `path` left behind.
void RemoveStaleTemporaries(const std::string& path);

/// Keeps the file at `path` beside it as `path` + `marker` + the local time
/// ("YYYYMMDD-HHMMSS", with "-2", "-3", ... when that name is taken): a hard
/// link to the same bytes, or a copy where the file system has no links; the
/// file at `path` stays. `move` renames it instead. Returns the name given;
/// throws KranterError naming `path` when it cannot be kept.
std::string KeepBeside(const std::string& path, const std::string& marker, bool move = false);

/// Reads exactly `n` bytes at `offset` of the open file `fd` into `into`;
/// false when the file ends first or a read fails.
bool PreadExactly(int fd, uint64_t offset, size_t n, std::string& into);

/// The file name of `path`, without its directory.
std::string BaseNameOf(const std::string& path);

/// True when something exists at `path`.
bool FileExists(const std::string& path);

}  // namespace kranter
