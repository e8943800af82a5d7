// Entry of kranter and kranter-demo; they differ only in the addresses they
// were built with.

#include <unistd.h>

#include <QApplication>
#include <climits>
#include <memory>
#include <string>

#include "base/file_ops.h"
#include "desktop/app_identity.h"
#include "desktop/main_window.h"
#include "desktop/signal_closer.h"
#include "desktop/single_instance.h"
#include "shell/form.h"

namespace {

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The web engine refuses its sandbox when run as root.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The web view's pages reach screen readers only when this is set before
  // the web engine starts.
  qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  kranter::ReportFileSizeLimitAsError();
  // One instance per data directory: a later start brings the first to the front.
  kranter::desktop::SingleInstance instance(ExecutableDirectory(), kranter::shell::InstalledBinDirectory());
  // The headlines are read and parsed while the toolkit and the window come up.
  std::unique_ptr<kranter::store::ReadAhead> read_ahead;
  if (instance.IsFirst()) read_ahead = kranter::shell::ReadTablesAhead(instance.data_dir());

  QApplication app(argc, argv);
  app.setApplicationName("Kranter");
  Q_INIT_RESOURCE(desktop);
  kranter::desktop::SetDesktopIdentity(app);
  if (!instance.IsFirst()) return instance.HandOver();

  int status;
  {
    kranter::desktop::MainWindow window(kranter::shell::BuiltInAddresses(), instance.data_dir());
    window.form().UseReadAhead(read_ahead.get());
    instance.ServeActivation(&window);
    new kranter::desktop::SignalCloser(&window, [&window] { window.RequestClose(); });
    window.show();
    status = app.exec();
    window.CloseTables();
  }
  return status;
}
