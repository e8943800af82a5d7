/*
 * Builds a tray icon with an open, refresh and quit menu, but only where the desktop has a tray.
 * Without one, tray_ and menu_ stay null, and SetTitle and SetCount do nothing. SetCount redraws
 * through IconWithCount, which paints a red badge with the count on a copy of the base picture.
 */
#include "desktop/tray_icon.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace kranter::desktop {

TrayIcon::TrayIcon(QObject* parent, QIcon icon, TrayActions actions)
    : QObject(parent), base_(std::move(icon)), actions_(std::move(actions)) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  // QMenu takes only a widget parent, so the menu has none here, and the destructor deletes it.
  menu_ = new QMenu;
  QObject::connect(menu_->addAction("Kranter openen"), &QAction::triggered, this,
                   [this] { actions_.open(); });
  QObject::connect(menu_->addAction("Nu verversen"), &QAction::triggered, this,
                   [this] { actions_.refresh(); });
  menu_->addSeparator();
  QObject::connect(menu_->addAction("Afsluiten"), &QAction::triggered, this, [this] { actions_.quit(); });
  tray_ = new QSystemTrayIcon(base_, this);
  tray_->setContextMenu(menu_);
  tray_->setToolTip("Kranter");
  QObject::connect(tray_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // A single or double click opens the window; the context-menu click is left
                     // to the menu.
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                       actions_.open();
                   });
  tray_->show();
}

TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::SetTitle(const QString& title) {
  if (tray_) tray_->setToolTip(title);
}

void TrayIcon::SetCount(int count) {
  // count_ starts at -1, so the first call with any count from 0 up draws; a repeated count skips
  // the redraw.
  if (!tray_ || count == count_) return;
  count_ = count;
  tray_->setIcon(IconWithCount(base_, count));
}

QIcon IconWithCount(const QIcon& icon, int count) {
  if (count <= 0) return icon;
  const int side = 64;
  QPixmap picture = icon.pixmap(side, side);
  // An icon with no picture gets a transparent square, so the badge still shows.
  if (picture.isNull()) {
    picture = QPixmap(side, side);
    picture.fill(Qt::transparent);
  }
  const QString text = count > 99 ? "99+" : QString::number(count);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setBold(true);
  // "99+" has three characters and gets 22 px; one or two digits get 28 px, to fit the 44-pixel
  // badge.
  font.setPixelSize(text.size() > 2 ? 22 : 28);
  painter.setFont(font);
  // A red badge in the lower right corner, white digits on it.
  const QRect badge(side - 44, side - 34, 44, 34);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 0, 0));
  painter.drawRoundedRect(badge, 14, 14);
  painter.setPen(Qt::white);
  painter.drawText(badge, Qt::AlignCenter, text);
  painter.end();
  return QIcon(picture);
}

}  // namespace kranter::desktop
