#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

class SiteModel;
class SimClock;

/// Adds the routes tests use to watch and steer the simulated world, under
/// "/_sim/", a prefix none of the simulated services use:
///   GET  /_sim/status              plain text "name value" lines: tick,
///                                  headlines, newest (article number), glitch
///                                  (page number or "none")
///   POST /_sim/advance?ticks=N     moves the clock N ticks on, then answers
///                                  like /_sim/status
/// `site` and `clock` must outlive the server.
void AddControlRoutes(httplib::Server& server, const SiteModel& site, SimClock& clock);

}  // namespace dagblik_sim
