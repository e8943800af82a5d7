#include "desktop/app_identity.h"

#include <QApplication>
#include <QIcon>

namespace kranter::desktop {

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/kranter/icon-%1.png").arg(size));
  return icon;
}

void SetDesktopIdentity(QApplication& app) {
  // On X11 the class part of WM_CLASS is the application name.
  app.setApplicationName("Kranter");
  app.setDesktopFileName(kDesktopFileName);
  app.setWindowIcon(ApplicationIcon());
}

}  // namespace kranter::desktop
