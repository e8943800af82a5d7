#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "shell/ports.h"

namespace kranter::desktop {

/// The rows of the headline list. A model, so that a list of a million rows
/// fills and scrolls without creating a widget item per row. Texts are shown
/// as plain text, never as markup.
class HeadlineModel : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 5;

  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(std::vector<shell::ListRow> rows);
  const std::vector<shell::ListRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<shell::ListRow> rows_;
};

}  // namespace kranter::desktop
