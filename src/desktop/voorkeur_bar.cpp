#include "desktop/voorkeur_bar.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <algorithm>
#include <cstdint>

namespace kranter::desktop {

QRect VoorkeurBarRect(int x0, int column_width, int percent, const QRect& row) {
  // In 64 bits: the share has no upper bound and the product must not wrap.
  const int64_t width = static_cast<int64_t>(column_width) * percent / 100;
  if (width <= 0) return {};
  // Past any screen the rest of the bar is never seen.
  constexpr int64_t kWidest = 1 << 20;
  return QRect(x0, row.top(), static_cast<int>(std::min(width, kWidest)), row.height());
}

int VoorkeurBarLeft(const QTableView& view) {
  int x0 = 0;
  for (int column = 0; column < kVoorkeurColumn; ++column) {
    if (!view.isColumnHidden(column)) x0 += view.columnWidth(column);
  }
  return x0 - view.horizontalHeader()->offset();
}

VoorkeurBarDelegate::VoorkeurBarDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

void VoorkeurBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  bool ok = false;
  const int percent = index.data(Qt::DisplayRole).toString().toInt(&ok);
  if (!ok) return;
  const QRect bar =
      VoorkeurBarRect(VoorkeurBarLeft(*view_), view_->columnWidth(kVoorkeurColumn), percent, option.rect);
  if (bar.isEmpty()) return;
  painter->save();
  painter->setClipping(false);  // a share above 100 reaches past the cell
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(Qt::black, 0));
  painter->setBrush(QColor(0, 0, 255));
  // drawRect outlines one pixel wider and higher than its rectangle.
  painter->drawRect(bar.adjusted(0, 0, -1, -1));
  painter->restore();
}

}  // namespace kranter::desktop
