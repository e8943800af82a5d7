#pragma once

#include <QAbstractTableModel>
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
  void SetRows(views::HeadlineList rows);
  const views::HeadlineList& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  views::HeadlineList rows_;
};

}  // namespace kranter::desktop
