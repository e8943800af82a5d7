#include "desktop/headline_model.h"

#include "desktop/text_codec.h"
#include "desktop/voorkeur_bar.h"
#include "views/list_search.h"

namespace kranter::desktop {

void HeadlineModel::SetRows(views::HeadlineList rows) {
  beginResetModel();
  rows_ = std::move(rows);
  if (searching_) shown_ = views::SearchList(rows_, query_);
  endResetModel();
}

void HeadlineModel::SetSearch(const std::string& query) {
  beginResetModel();
  if (query.empty()) {
    searching_ = false;
    shown_ = {};
  } else {
    // Typing on narrows what the text before it found.
    const bool narrows = searching_ && query.starts_with(query_);
    shown_ = views::SearchList(rows_, query, narrows ? &shown_ : nullptr);
    searching_ = true;
  }
  query_ = query;
  endResetModel();
}

int HeadlineModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(searching_ ? shown_.size() : rows_.size());
}

int HeadlineModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant HeadlineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The whole headline as a tip, for when the column cuts it; the bar's
  // number is never shown, not even as a tip.
  if (role == Qt::ToolTipRole && index.column() != 0) return {};
  // A reader says the share as the bar shows it: "50%", not "050".
  if (role == Qt::AccessibleTextRole) {
    if (index.column() != kVoorkeurColumn) return {};
    bool ok = false;
    const int percent = QString::fromStdString(rows_.Cell(ListIndex(index.row()), index.column())).toInt(&ok);
    return ok ? QString::number(percent) + '%' : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return FromCp1252(rows_.Cell(ListIndex(index.row()), index.column()));
}

QVariant HeadlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kCaptions[kColumns] = {"onderwerp", "cat", "categorie", "nummer", "voorkeur"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
    return {};
  }
  return QString::fromLatin1(kCaptions[section]);
}

}  // namespace kranter::desktop
