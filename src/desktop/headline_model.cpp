#include "desktop/headline_model.h"

#include "desktop/text_codec.h"

namespace kranter::desktop {

void HeadlineModel::SetRows(std::vector<shell::ListRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int HeadlineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HeadlineModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant HeadlineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The whole headline as a tip, for when the column cuts it; the bar's
  // number is never shown, not even as a tip.
  if (role == Qt::ToolTipRole && index.column() != 0) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const shell::ListRow& row = rows_[index.row()];
  switch (index.column()) {
    case 0: return FromCp1252(row.onderwerp);
    case 1: return FromCp1252(row.cat);
    case 2: return FromCp1252(row.categorie);
    case 3: return FromCp1252(row.nummer);
    default: return FromCp1252(row.voorkeur);
  }
}

QVariant HeadlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kCaptions[kColumns] = {"onderwerp", "cat", "categorie", "nummer", "voorkeur"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
    return {};
  }
  return QString::fromLatin1(kCaptions[section]);
}

}  // namespace kranter::desktop
