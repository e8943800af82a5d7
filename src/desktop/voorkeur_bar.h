#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class QTableView;

namespace kranter::desktop {

/// The headline list's column drawn as a bar.
inline constexpr int kVoorkeurColumn = 4;

/// The pixels the preference bar of one row covers: from `x0`, (`column_width`
/// × `percent`) div 100 pixels wide, over the height of `row` (which supplies
/// only its top and bottom). A share above 100 gives a bar wider than its
/// column. Empty when that width is 0 or less; a negative share only comes
/// from a hand-edited data file and draws nothing.
QRect VoorkeurBarRect(int x0, int column_width, int percent, const QRect& row);

/// The left edge of the bar column in `view`'s drawing area: the widths of the
/// columns before it, hidden ones counting 0, less the horizontal scroll.
int VoorkeurBarLeft(const QTableView& view);

/// Paints the preference column of the headline list: a blue bar with a black
/// one-pixel outline, and never the percentage text. It only paints.
class VoorkeurBarDelegate : public QStyledItemDelegate {
 public:
  /// `view` is the list it paints for; it becomes the delegate's parent.
  explicit VoorkeurBarDelegate(QTableView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableView* view_;
};

}  // namespace kranter::desktop
