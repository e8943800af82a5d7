/*
 * Makes the headline table keyboard-friendly with fixed-height rows, and shows it to screen
 * readers as a table of only the visible columns. HeadlineTableAccessible numbers its children row
 * by row, with the header row as child row 0: child = (row + 1) * visible columns + visible
 * position. Cell creates each HeadlineCellAccessible only when asked for, registers it with
 * QAccessible and caches its id; ForgetCells deletes every one when the model changes or the table
 * interface goes. HeadlineView sends its focus events with numbers from ChildIndex, so screen
 * readers see the same numbering.
 */
#include "desktop/headline_view.h"

#include <QAccessible>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace kranter::desktop {
namespace {

/// One cell of the table, or (row -1) one caption of its header row.
class HeadlineCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  // `column` is the cell's position among the visible columns and `model_column` the model column
  // that position mapped to when the cell was made. view_ is a QPointer, so once the view is
  // deleted the cell turns invalid instead of dangling.
  HeadlineCellAccessible(HeadlineView* view, int row, int column, int model_column)
      : view_(view), row_(row), column_(column), model_column_(model_column) {}

  // Header cells (row -1) always pass the row test; body cells go invalid once a shorter list
  // leaves their row past the end.
  bool isValid() const override {
    return view_ != nullptr && view_->model() != nullptr && row_ < view_->model()->rowCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

  // Only the Name text is given. A body cell prefers AccessibleTextRole and falls back to the
  // display text when the model gives none for its column.
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    if (row_ < 0) return view_->model()->headerData(model_column_, Qt::Horizontal).toString();
    const QModelIndex index = ModelIndex();
    const QVariant spoken = index.data(Qt::AccessibleTextRole);
    return spoken.isValid() ? spoken.toString() : index.data(Qt::DisplayRole).toString();
  }

  // Both rectangles are in global coordinates: a header section is placed from its position in the
  // header's viewport, and a body cell from visualRect in the view's viewport.
  QRect rect() const override {
    if (!isValid()) return {};
    if (row_ < 0) {
      QHeaderView* header = view_->horizontalHeader();
      const QRect section(header->sectionViewportPosition(model_column_), 0,
                          header->sectionSize(model_column_), header->height());
      return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    const QRect cell = view_->visualRect(ModelIndex());
    return QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    if (row_ < 0) return state;
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    const QModelIndex current = view_->currentIndex();
    // When the current index is in a hidden column, the focus goes to the row's first visible
    // cell, the same one ChildIndex names for it.
    state.focused =
        view_->hasFocus() && current.isValid() && current.row() == row_ &&
        (current.column() == model_column_ || (view_->isColumnHidden(current.column()) && column_ == 0));
    // A cell scrolled out of the viewport reports itself both invisible and offscreen.
    const QRect shown = view_->visualRect(ModelIndex());
    state.invisible = !shown.isValid() || !view_->viewport()->rect().intersects(shown);
    state.offscreen = state.invisible;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only body cells offer the table cell interface; header cells are plain ColumnHeader
    // children.
    if (type == QAccessible::TableCellInterface && row_ >= 0) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  bool isSelected() const override {
    // Selection is by row, so every cell of a selected row reports itself selected.
    return row_ >= 0 && view_->selectionModel() != nullptr && view_->selectionModel()->isRowSelected(row_);
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // The header row is child row 0, so this column's header is the table's child `column_`.
    auto* table = static_cast<HeadlineTableAccessible*>(parent());
    return {table->child(column_)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // row_ is used as the model row directly; only the column is translated.
  QModelIndex ModelIndex() const { return view_->model()->index(row_, model_column_); }

  QPointer<HeadlineView> view_;
  int row_;
  int column_;
  int model_column_;
};

}  // namespace

HeadlineView::HeadlineView(QWidget* parent) : QTableView(parent) {
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab goes on to the next control, as in any list
  setCornerButtonEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // One height for every row, so that a million rows are never measured.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Lets FitRowsToFont set a row height smaller than the header's usual minimum.
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  FitRowsToFont();
}

// Measures an item holding "Xg", a sample with both ascender and descender, and never goes below
// the font's own line height.
void HeadlineView::FitRowsToFont() {
  // As high as a line of text in the item's frame, as a list draws its rows.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.text = QStringLiteral("Xg");
  option.features |= QStyleOptionViewItem::HasDisplay;
  const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
  verticalHeader()->setDefaultSectionSize(std::max(height, fontMetrics().height()));
}

void HeadlineView::changeEvent(QEvent* event) {
  // Row height is measured again whenever the font or the style changes.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitRowsToFont();
  QTableView::changeEvent(event);
}

// With 100 rows, End goes to row 99 in the current column. With no current index it uses the first
// visible column, or column 0 when every column is hidden.
QModelIndex HeadlineView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // In a table Home and End stay in the row; in a list they go to its ends.
  if ((action == MoveHome || action == MoveEnd) && model() != nullptr && model()->rowCount() > 0) {
    const int column = currentIndex().isValid() ? currentIndex().column() : VisibleColumns().value(0, 0);
    return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
  }
  return QTableView::moveCursor(action, modifiers);
}

// Kept in model order without the hidden columns; the accessible code uses this list to map a
// table column to a model column.
QList<int> HeadlineView::VisibleColumns() const {
  QList<int> columns;
  if (model() == nullptr) return columns;
  for (int column = 0; column < model()->columnCount(); ++column) {
    if (!isColumnHidden(column)) columns.append(column);
  }
  return columns;
}

void HeadlineView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Past QTableView on purpose: it would report the focus by the wrong number.
  QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
  // No event is sent when accessibility is off, the view lacks focus or the index is invalid.
  if (!QAccessible::isActive() || !current.isValid() || !hasFocus()) return;
  auto* table = static_cast<HeadlineTableAccessible*>(QAccessible::queryAccessibleInterface(this));
  const int child = table != nullptr ? table->ChildIndex(current) : -1;
  // A negative number means no visible column can take the focus.
  if (child < 0) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(child);
  QAccessible::updateAccessibility(&event);
}

void HeadlineView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  // One row at a time is selected and the focus event above names it; the
  // table's own selection events would name cells by the wrong numbers.
  QAbstractItemView::selectionChanged(selected, deselected);  // NOLINT(bugprone-parent-virtual-call)
}

HeadlineTableAccessible::HeadlineTableAccessible(HeadlineView* view) : QAccessibleWidget(view) {}

// The cells are registered with QAccessible, so they must be deleted through it before the table
// goes.
HeadlineTableAccessible::~HeadlineTableAccessible() { ForgetCells(); }

void* HeadlineTableAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

// With visible columns {0, 2, 4}, the model index (row 3, column 4) is at position 2 and gets (3 +
// 1) * 3 + 2 = 14; a cell in the hidden column 1 in that row gets 12.
int HeadlineTableAccessible::ChildIndex(const QModelIndex& index) const {
  const QList<int> columns = view()->VisibleColumns();
  qsizetype column = columns.indexOf(index.column());
  if (column < 0) column = 0;  // a hidden column's cell is read as its row's first
  if (!index.isValid() || columns.isEmpty()) return -1;
  return static_cast<int>((index.row() + 1) * columns.size() + column);
}

int HeadlineTableAccessible::rowCount() const {
  return view()->model() != nullptr ? view()->model()->rowCount() : 0;
}

// The header row plus one row per model row: 1,000,000 rows over 3 columns make 3,000,003
// children.
int HeadlineTableAccessible::childCount() const { return (rowCount() + 1) * columnCount(); }

QAccessibleInterface* HeadlineTableAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
  // With 3 columns, child 2 is header cell 2 (row -1), and child 4 is row 0, column 1.
  return Cell(index / columns - 1, index % columns);
}

// A header is found by comparing it with each column's cached header cell. A body cell's number is
// rebuilt from its row and column indexes.
int HeadlineTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr) return -1;
  if (child->role() == QAccessible::ColumnHeader) {
    for (int column = 0; column < columnCount(); ++column) {
      if (Cell(-1, column) == child) return column;
    }
    return -1;
  }
  auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  if (cell == nullptr) return -1;
  return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
}

// The header is checked first and only while it is visible; after that the point is taken as a
// body cell. A point over a hidden column, or over no cell, gives nullptr.
QAccessibleInterface* HeadlineTableAccessible::childAt(int x, int y) const {
  const QPoint in_header = view()->horizontalHeader()->viewport()->mapFromGlobal(QPoint(x, y));
  const QList<int> columns = view()->VisibleColumns();
  if (view()->horizontalHeader()->isVisible() &&
      view()->horizontalHeader()->viewport()->rect().contains(in_header)) {
    const qsizetype column = columns.indexOf(view()->horizontalHeader()->logicalIndexAt(in_header.x()));
    return column >= 0 ? Cell(-1, static_cast<int>(column)) : nullptr;
  }
  const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
  const qsizetype column = columns.indexOf(index.column());
  return index.isValid() && column >= 0 ? Cell(index.row(), static_cast<int>(column)) : nullptr;
}

QAccessibleInterface* HeadlineTableAccessible::cellAt(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  return Cell(row, column);
}

// The key keeps the table column in the low 8 bits and row + 1 above them, so the header row is 0:
// row 5, column 2 gives (6 << 8) | 2 = 1538. A new cell keeps the model column visible at the time
// it is made.
QAccessibleInterface* HeadlineTableAccessible::Cell(int row, int column) const {
  const qint64 key = (static_cast<qint64>(row + 1) << 8) | column;
  if (const auto found = cells_.constFind(key); found != cells_.cend()) {
    return QAccessible::accessibleInterface(found.value());
  }
  const int model_column = view()->VisibleColumns().value(column, -1);
  if (model_column < 0) return nullptr;
  auto* cell = new HeadlineCellAccessible(view(), row, column, model_column);
  cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

QList<int> HeadlineTableAccessible::selectedRows() const {
  QList<int> rows;
  if (view()->selectionModel() == nullptr) return rows;
  for (const QModelIndex& index : view()->selectionModel()->selectedRows()) rows.append(index.row());
  return rows;
}

int HeadlineTableAccessible::selectedCellCount() const {
  // Each selected row counts as all of its visible cells.
  return static_cast<int>(selectedRows().size()) * columnCount();
}

QList<QAccessibleInterface*> HeadlineTableAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows()) {
    for (int column = 0; column < columnCount(); ++column) cells.append(Cell(row, column));
  }
  return cells;
}

// A column's description is the caption of the model column shown at that position.
QString HeadlineTableAccessible::columnDescription(int column) const {
  const int model_column = view()->VisibleColumns().value(column, -1);
  if (model_column < 0 || view()->model() == nullptr) return {};
  return view()->model()->headerData(model_column, Qt::Horizontal).toString();
}

bool HeadlineTableAccessible::isRowSelected(int row) const {
  return view()->selectionModel() != nullptr && view()->selectionModel()->isRowSelected(row);
}

bool HeadlineTableAccessible::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  // Setting the current index lets the view's row selection pick the row, and currentChanged sends
  // the focus event.
  view()->setCurrentIndex(view()->model()->index(row, 0));
  return true;
}

bool HeadlineTableAccessible::unselectRow(int row) {
  if (!isRowSelected(row)) return false;
  // At most one row is selected, so clearing the whole selection unselects it.
  view()->selectionModel()->clearSelection();
  return true;
}

void HeadlineTableAccessible::modelChange(QAccessibleTableModelChangeEvent* /*event*/) {
  // Rows come and go only as whole lists; every cell made so far may now
  // name another headline.
  ForgetCells();
}

// Clearing the cache as well means no deleted id is ever looked up; Cell makes fresh cells on the
// next request.
void HeadlineTableAccessible::ForgetCells() {
  for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
  cells_.clear();
}

}  // namespace kranter::desktop
