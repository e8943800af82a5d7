#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

class SiteModel;
class SimClock;

/// Content type of every page the news site serves.
inline constexpr const char* kSiteContentType = "text/html; charset=windows-1252";

/// Adds the news site to `server`: the front page "/", the eight section
/// pages "/rubriek.jsp?n=...&c=...", and articles at "/news.jsp?n=...&c=..."
/// and at the headline link addresses. Unknown pages get a 404 answer. The
/// front page hands out a visitor cookie. `site` and `clock` must outlive the
/// server.
void AddNewsSiteRoutes(httplib::Server& server, const SiteModel& site, const SimClock& clock);

}  // namespace dagblik_sim
