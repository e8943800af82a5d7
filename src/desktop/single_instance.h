#pragma once

#include <QString>
#include <string>

class QWidget;

namespace kranter::desktop {

/// One running instance per data directory. The constructor chooses and
/// creates the data directory and takes an advisory lock on "Kranter.lock"
/// there; the kernel drops the lock when the process ends, however it ends.
/// A second instance touches no file: it asks the first, over a local socket
/// named after the data directory, to bring its window to the front.
class SingleInstance {
 public:
  /// `exe_dir` ends in "/"; `installed_bin_dir` is empty for a copy that is never installed.
  SingleInstance(const std::string& exe_dir, const std::string& installed_bin_dir);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// True when this process holds the lock and runs the program.
  bool IsFirst() const { return lock_fd_ >= 0; }
  /// The data directory, ending in "/"; empty when it could not be made.
  const std::string& data_dir() const { return data_dir_; }

  /// First instance: answers every request of a later start by activating
  /// `window` (shown, restored when minimised, raised, given focus), for as
  /// long as `window` lives. Everything before this needs no QApplication.
  void ServeActivation(QWidget* window);

  /// Not the first instance: asks the first one to activate its window and
  /// returns the exit status: 0 when it answered within `timeout_ms`; else
  /// (or when the data directory failed) shows a message box and returns 1.
  int HandOver(int timeout_ms = 2000);

  /// The local socket name for a data directory: the same for every process
  /// of this user that uses that directory, different for other directories.
  static QString SocketName(const std::string& data_dir);

 private:
  void TakeLock();

  std::string data_dir_;
  std::string failure_;  // why the data directory could not be used
  int lock_fd_ = -1;
};

/// Brings `window` to the front as a user expects from a second start.
void ActivateWindow(QWidget* window);

}  // namespace kranter::desktop
