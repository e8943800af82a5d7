#pragma once

#include <string>
#include <vector>

#include "store/settings.h"
#include "store/table.h"

namespace kranter::views {

// The generated pages of the HTML view, as the pieces that are written into
// the cleared document one after another. Texts are Windows-1252 bytes.

/// The categories page: one row per `voorkeuren` row with its tick, name and
/// percentage, highest percentage first. Every row is drawn, however many.
std::vector<std::string> CategoriesPage(store::Table& voorkeuren, store::Usettings& settings);

/// The information page with the installation number and the maker's addresses.
std::vector<std::string> InformationPage(const std::string& installation_number, const std::string& home_url,
                                         const std::string& forum_url, const std::string& contact_email);

/// The notice of the article tab while it holds no opened page.
std::vector<std::string> ArticleNotice(const std::string& site_url);

/// `address` without its scheme prefix ("http://www.x.nl" gives "www.x.nl").
std::string WithoutScheme(const std::string& address);

}  // namespace kranter::views
