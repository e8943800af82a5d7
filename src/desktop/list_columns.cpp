/*
 * Splits the list's width among its visible columns: 800 pixels give voorkeur 80, categorie 200
 * and onderwerp 520.
 */
#include "desktop/list_columns.h"

#include <algorithm>

namespace kranter::desktop {

ListColumnWidths StretchListColumns(int available) {
  ListColumnWidths widths{};
  widths.voorkeur = std::clamp(available / 10, 60, 100);
  widths.categorie = std::clamp(available / 4, 100, 500);
  widths.onderwerp = std::clamp(available - widths.categorie - widths.voorkeur, 100, 1000);
  return widths;
}

}  // namespace kranter::desktop
