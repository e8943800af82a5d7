#pragma once

#include <string>

#include "store/layouts.h"
#include "store/table.h"

namespace kranter::test_support {

/// Appends a headline to a `nieuws` table, posted and committed as the program does.
inline void AddNews(store::Table& nieuws, int32_t nr, int32_t cat, const std::string& onderwerp,
                    const std::string& status) {
  nieuws.Append();
  nieuws.SetField(store::layout::kNr, nr);
  nieuws.SetField(store::layout::kCat, cat);
  nieuws.SetField(store::layout::kOnderwerp, onderwerp);
  nieuws.SetField(store::layout::kStatus, status);
  nieuws.Post();
  nieuws.Commit();
}

/// Appends a category counter to a `voorkeuren` table.
inline void AddCounter(store::Table& voorkeuren, int32_t cat, int32_t aantal, int32_t gelezen) {
  voorkeuren.Append();
  voorkeuren.SetField(store::layout::kCat, cat);
  voorkeuren.SetField(store::layout::kAantal, aantal);
  voorkeuren.SetField(store::layout::kGelezen, gelezen);
  voorkeuren.Post();
  voorkeuren.Commit();
}

/// A settings file holding `rows` (ROW elements), as the program writes it.
inline std::string SettingsPacket(const std::string& rows) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
         "<FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"waarde\" "
         "fieldtype=\"string\" WIDTH=\"100\"/></FIELDS><PARAMS/></METADATA><ROWDATA>" +
         rows + "</ROWDATA></DATAPACKET>";
}

}  // namespace kranter::test_support
