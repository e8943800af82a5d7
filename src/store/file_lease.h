#pragma once

#include <cstddef>

namespace kranter::store {

/// A large file's bytes used where they lie in the page cache instead of
/// copied at load: a private writable mapping of the file, held under a read
/// lease (fcntl F_SETLEASE).
///
/// A private mapping of a file still depends on the file: a page no one wrote
/// shows what another program writes into the file later, and once the file
/// is cut short every page past its new end faults (SIGBUS), even a page this
/// process wrote, so a mapping alone could crash the program or change a
/// table's bytes under it. The lease closes that: before any process (this
/// one included) opens the file for writing or cuts it, the kernel signals
/// this process (SIGIO) and holds the other back until the lease is let go.
/// On that signal the bytes are copied into anonymous memory that replaces
/// the mapping at the same address (mremap), and only then is the lease let
/// go. From then on nothing depends on the file.
///
/// The copy replaces pages while the program runs, so it is made on the one
/// thread that may write the bytes (a table's texts are decoded in place on
/// first use): the thread that mapped them, or the thread that took them over
/// (`TakeOverLeasedBytes`). A signal that lands on another thread is passed on
/// to that thread; when that thread has ended, no one writes and any thread
/// may copy.
///
/// Where a lease cannot be had (a file system that does not give them, a file
/// open for writing elsewhere, not the file's owner, another SIGIO handler in
/// the process) `MapUnderLease` returns false and the caller reads the file.
///
/// Installs a process-wide SIGIO handler on first use.

/// Maps the file open read-only at `fd` (`size` bytes, as fstat told) under a
/// lease. On success `fd` belongs to the lease, `mapping` holds the address
/// and `lease` the handle for the two calls below. False when the file is not
/// `size` bytes any more, or a lease cannot be had; `fd` is left open then.
bool MapUnderLease(int fd, size_t size, char*& mapping, int& lease);

/// Makes the calling thread the one that writes the bytes from now on.
void TakeOverLeasedBytes(int lease) noexcept;

/// Unmaps `mapping` (which may have been replaced by its copy meanwhile) and
/// lets go of the lease.
void ReleaseLeasedBytes(int lease, char* mapping, size_t length) noexcept;

}  // namespace kranter::store
