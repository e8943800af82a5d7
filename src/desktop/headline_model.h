#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "views/headline_list.h"

namespace kranter::desktop {

/// The rows of the headline list. A model over row numbers, so that a list of
/// a million rows fills and scrolls without a widget item or a text per row:
/// the view asks only for the cells it shows. Texts are shown as plain text,
/// never as markup.
class HeadlineModel : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 5;

  using QAbstractTableModel::QAbstractTableModel;
  /// New rows; a search in force applies to them at once.
  void SetRows(views::HeadlineList rows);
  const views::HeadlineList& rows() const { return rows_; }
  /// Shows only the rows whose headline or category name holds `query`
  /// (Windows-1252), in the list's order; an empty query shows every row.
  void SetSearch(const std::string& query);
  /// The position in rows() of the row shown at `view_row`.
  /// Past the shown rows it is past rows() too.
  size_t ListIndex(int view_row) const {
    if (!searching_) return static_cast<size_t>(view_row);
    return static_cast<size_t>(view_row) < shown_.size() ? shown_[view_row] : SIZE_MAX;
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  views::HeadlineList rows_;
  bool searching_ = false;
  std::string query_;
  std::vector<uint32_t> shown_;  // positions in rows_ while searching
};

}  // namespace kranter::desktop
