#pragma once

namespace kranter::desktop {

/// Widths of the three visible columns of the headline list.
struct ListColumnWidths {
  int onderwerp;  ///< column 0, 100 to 1000
  int categorie;  ///< column 2, 100 to 500
  int voorkeur;   ///< column 4, 60 to 100
  bool operator==(const ListColumnWidths&) const = default;
};

/// How the visible columns share `available` pixels: the preference bar a
/// tenth and the category a quarter, each within its range, and the headline
/// what is left, within its own. Past 1600 pixels the columns leave room at
/// the right; below 260 they need more than there is and the list scrolls.
ListColumnWidths StretchListColumns(int available);

}  // namespace kranter::desktop
