#include "store/file_lease.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace kranter::store {
namespace {

// A lease's life: a slot is taken, armed once mapped, and then either let go
// by its owner (releasing) or copied out on a lease break (moving, moved).
// The handover of the bytes to another thread is a state of its own, so that
// the writing thread never changes while a copy is made.
enum State : int { kFree, kTaken, kArmed, kHandingOver, kMoving, kMoved, kReleasing };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<char*> bytes{nullptr};
  std::atomic<size_t> length{0};
  std::atomic<int> fd{-1};
  std::atomic<pid_t> writer{0};
};

// Only files of many megabytes are mapped: a handful of tables at most.
constexpr int kSlots = 16;
Slot slots[kSlots];

pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool SignalThread(pid_t thread, int signal) { return ::syscall(SYS_tgkill, ::getpid(), thread, signal) == 0; }

// Lets go of the lease and the descriptor that holds it.
void EndLease(Slot& slot) {
  const int fd = slot.fd.load();
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
}

// The bytes into anonymous memory at the same address, then the lease let go.
// Signal-safe: system calls and memcpy only.
void MoveOut(Slot& slot) {
  char* at = slot.bytes.load();
  const size_t length = slot.length.load();
  void* copy = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool moved = false;
  if (copy != MAP_FAILED) {
    std::memcpy(copy, at, length);
    ::madvise(copy, length, MADV_DONTFORK);
    moved = ::mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, at) != MAP_FAILED;
    if (!moved) ::munmap(copy, length);
  }
  // Without memory for a copy, the pages are at least made this process's
  // own, so that what the other program writes does not show; only cutting
  // the file short could still fault them.
  if (!moved) ::madvise(at, length, MADV_POPULATE_WRITE);
  EndLease(slot);
}

// Acts on a lease of `slot` being broken: copies the bytes out on the thread
// that writes them, passing the signal on when that is another thread.
void Settle(Slot& slot) {
  const pid_t self = ThreadId();
  for (;;) {
    int state = slot.state.load();
    if (state != kArmed) return;  // free, not yet mapped, or in other hands
    // A lease being broken reads as the type it is broken to.
    if (::fcntl(slot.fd.load(), F_GETLEASE) != F_UNLCK) return;
    if (!slot.state.compare_exchange_strong(state, kMoving)) continue;
    const pid_t writer = slot.writer.load();
    if (writer != self && SignalThread(writer, 0)) {
      slot.state.store(kArmed);
      if (SignalThread(writer, SIGIO)) return;
      continue;  // it ended meanwhile
    }
    MoveOut(slot);
    slot.state.store(kMoved);
    return;
  }
}

void OnLeaseBreak(int /*signal*/) {
  const int saved = errno;
  // Signals of one kind merge while pending: every slot is looked at.
  for (Slot& slot : slots) Settle(slot);
  errno = saved;
}

bool HandlerInstalled() {
  static const bool installed = [] {
    struct sigaction old {};
    if (::sigaction(SIGIO, nullptr, &old) != 0) return false;
    const bool untaken =
        (old.sa_flags & SA_SIGINFO) == 0 && (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN);
    if (!untaken) return false;  // someone else's: leases would kill or confuse it
    struct sigaction action {};
    action.sa_handler = OnLeaseBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGIO, &action, nullptr) == 0;
  }();
  return installed;
}

// Local file systems whose leases cover every writer. On a network file
// system another machine changes the file without breaking a lease here.
bool LocalFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0xca451a4eUL:  // bcachefs
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MapUnderLease(int fd, size_t size, char*& mapping, int& lease) {
  if (size == 0 || !LocalFileSystem(fd) || !HandlerInstalled()) return false;
  int index = 0;
  for (;; ++index) {
    if (index == kSlots) return false;
    int free = kFree;
    if (slots[index].state.compare_exchange_strong(free, kTaken)) break;
  }
  Slot& slot = slots[index];
  // From the lease on, no one changes the file unseen; it must still be the
  // size it was found to be.
  struct stat st {};
  bool held = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  // The lease's signal goes to the thread that took it unless told otherwise,
  // and is lost once that thread ends: to the process, then.
  struct f_owner_ex owner {
    F_OWNER_PID, ::getpid()
  };
  held = held && ::fcntl(fd, F_SETOWN_EX, &owner) == 0;
  void* at = MAP_FAILED;
  if (held && ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == size) {
    at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  }
  if (at == MAP_FAILED) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    slot.state.store(kFree);
    return false;
  }
  // Advice: the pages are mapped now rather than one fault at a time.
  ::madvise(at, size, MADV_POPULATE_READ);
  mapping = static_cast<char*>(at);
  lease = index;
  slot.bytes.store(mapping);
  slot.length.store(size);
  slot.fd.store(fd);
  slot.writer.store(ThreadId());
  slot.state.store(kArmed);
  Settle(slot);  // a break that came before the slot was armed found nothing
  return true;
}

void TakeOverLeasedBytes(int lease) noexcept {
  Slot& slot = slots[lease];
  for (;;) {
    int state = slot.state.load();
    if (state == kMoved) return;  // nothing depends on the file any more
    if (state == kArmed && slot.state.compare_exchange_weak(state, kHandingOver)) break;
    ::sched_yield();  // being copied out on another thread
  }
  slot.writer.store(ThreadId());
  slot.state.store(kArmed);
  Settle(slot);  // a break during the handover was left to the new writer
}

void ReleaseLeasedBytes(int lease, char* mapping, size_t length) noexcept {
  Slot& slot = slots[lease];
  int state = slot.state.load();
  while (state != kMoved && !(state == kArmed && slot.state.compare_exchange_weak(state, kReleasing))) {
    ::sched_yield();  // being copied out on another thread
    state = slot.state.load();
  }
  ::munmap(mapping, length);
  if (state == kArmed) EndLease(slot);  // else the lease went with the copy
  slot.state.store(kFree);
}

}  // namespace kranter::store
