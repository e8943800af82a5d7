/*
 * Keeps one instance per data directory. The constructor picks and creates the directory and takes
 * a non-blocking flock on its lock file; any KranterError is kept as text, and the data directory
 * is cleared. The first instance serves a local socket whose name is hashed from the user id and
 * the canonical directory. A later instance connects, sends one request line and waits for one
 * answer line, and shows a message box when no answer comes.
 */
#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "desktop/text_codec.h"
#include "desktop/x11_window.h"
#include "shell/data_dir.h"

namespace kranter::desktop {
namespace {

// Each request line gets kAnswer back, even one that is not kRequest, and then the connection is
// closed.
const char kRequest[] = "activeer\n";
const char kAnswer[] = "ok\n";

// Opens the lock file without changing it when it exists, so that a second
// start leaves the directory as it found it.
int OpenLockFile(const std::string& dir) {
  const std::string path = dir + "Kranter.lock";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file is created; any other failure falls through to opening the directory.
  if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A read-only portable directory that holds its files gets no lock file:
  // the directory itself carries the lock.
  if (fd < 0) fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

void ShowStartFailure(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, "Kranter", text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

SingleInstance::SingleInstance(const std::string& exe_dir, const std::string& installed_bin_dir) {
  try {
    data_dir_ = shell::ChooseDataDirectory(shell::ReadDataDirFacts(exe_dir, installed_bin_dir));
    shell::CreateDataDirectory(data_dir_);
    TakeLock();
  } catch (const KranterError& e) {
    failure_ = e.what();
    // An empty data_dir_ tells HandOver to show failure_ instead of connecting.
    data_dir_.clear();
  }
}

SingleInstance::~SingleInstance() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::TakeLock() {
  const int fd = OpenLockFile(data_dir_);
  if (fd < 0) throw KranterError("Kan " + data_dir_ + "Kranter.lock niet openen: " + std::strerror(errno));
  // LOCK_NB fails at once with EWOULDBLOCK while another process holds the lock, instead of
  // waiting for it to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock_fd_ = fd;
    return;
  }
  const int error = errno;
  ::close(fd);
  // EWOULDBLOCK is the normal second start: nothing is thrown, and lock_fd_ stays -1, so IsFirst
  // is false.
  if (error != EWOULDBLOCK)
    throw KranterError("Kan " + data_dir_ + "Kranter.lock niet vergrendelen: " + std::strerror(error));
}

QString SingleInstance::SocketName(const std::string& data_dir) {
  char real[PATH_MAX];
  // realpath gives two spellings of one directory, such as a symlink, the same name; if it fails,
  // the path is used as given.
  const std::string canonical = ::realpath(data_dir.c_str(), real) != nullptr ? real : data_dir;
  // The user id keeps two users' sockets apart in the shared temporary directory.
  const QByteArray key = QByteArray::number(::getuid()) + '\n' + QByteArray::fromStdString(canonical);
  // The first 24 hex digits of the SHA-256 keep the socket name short.
  return "kranter-" +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

void SingleInstance::ServeActivation(QWidget* window) {
  // A socket left by a killed first instance is ours to replace: we hold the lock.
  const QString name = SocketName(data_dir_);
  QLocalServer::removeServer(name);
  QLocalServer* server = new QLocalServer(window);
  // UserAccessOption limits connections to this user.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->listen(name);
  QObject::connect(server, &QLocalServer::newConnection, window, [server, window] {
    while (QLocalSocket* client = server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, window, [client, window] {
        // A partial line is left in the buffer until a later readyRead completes it.
        if (!client->canReadLine()) return;
        if (client->readLine() == kRequest) ActivateWindow(window);
        client->write(kAnswer);
        client->disconnectFromServer();
      });
    }
  });
}

int SingleInstance::HandOver(int timeout_ms) {
  if (data_dir_.empty()) {
    ShowStartFailure(FromCp1252(failure_));
    return 1;
  }
  QDeadlineTimer deadline(timeout_ms);
  QLocalSocket socket;
  // The first instance may hold the lock a moment before it listens.
  for (;;) {
    socket.connectToServer(SocketName(data_dir_));
    // Stops on a connection or once the deadline has passed, else retries after 50 ms; with the
    // default 2000 ms it keeps trying for up to two seconds.
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())) || deadline.hasExpired()) break;
    QThread::msleep(50);
  }
  if (socket.state() == QLocalSocket::ConnectedState) {
    socket.write(kRequest);
    socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    // Waits until a whole line is there, the deadline passes, or a wait fails.
    while (!socket.canReadLine() && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    if (socket.canReadLine() && socket.readLine() == kAnswer) {
      EndLaunchFeedbackOnX11();
      return 0;
    }
  }
  ShowStartFailure("Kranter draait al.");
  return 1;
}

void ActivateWindow(QWidget* window) {
  window->show();
  // Clearing only the minimised bit keeps a maximised or full-screen state.
  if (window->isMinimized())
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->activateWindow();
  ActivateOnX11(window);
}

}  // namespace kranter::desktop
