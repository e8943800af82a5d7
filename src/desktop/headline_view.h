#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QTableView>

namespace kranter::desktop {

/// The headline list's view: a list of rows, one headline each, in the
/// columns of a table. A table view, not a tree: on a new list it only counts
/// the rows, where a tree lays out each of a million of them (30 ms and 32
/// bytes a row). Rows are all one height, that of the font. Tab leaves the
/// list, Home and End go to its first and last row, and screen readers are
/// told of a table of the visible columns.
class HeadlineView : public QTableView {
  Q_OBJECT

 public:
  explicit HeadlineView(QWidget* parent = nullptr);

  /// The model columns the user sees, left to right.
  QList<int> VisibleColumns() const;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void changeEvent(QEvent* event) override;
  // QTableView reports focus and selection by child numbers that count the
  // hidden columns and a header column; these report them as the table
  // below numbers them.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void FitRowsToFont();
};

/// What a screen reader sees of a HeadlineView: a table whose columns are the
/// visible ones with their captions, a header row (child row 0) and one row
/// per shown headline. A cell's name is its accessible text (the voorkeur
/// column reads "50%", not the "050" it holds). Cells are made when asked
/// for and forgotten whenever the model changes, so a million rows cost
/// nothing until a reader walks them.
class HeadlineTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit HeadlineTableAccessible(HeadlineView* view);
  ~HeadlineTableAccessible() override;

  /// The child number of the cell at the model's `index`, or -1.
  int ChildIndex(const QModelIndex& index) const;

  // QAccessibleInterface.
  QAccessible::Role role() const override { return QAccessible::Table; }
  void* interface_cast(QAccessible::InterfaceType type) override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // QAccessibleTableInterface.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int /*row*/) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return static_cast<int>(view()->VisibleColumns().size()); }
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int /*column*/) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int /*column*/) override { return false; }
  bool unselectRow(int row) override;
  bool unselectColumn(int /*column*/) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  HeadlineView* view() const { return static_cast<HeadlineView*>(widget()); }
  /// The cell at table `row` (-1 for the header) and table `column`.
  QAccessibleInterface* Cell(int row, int column) const;
  void ForgetCells();

  mutable QHash<qint64, QAccessible::Id> cells_;
};

}  // namespace kranter::desktop
