#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

struct SimWorld;

/// Adds the routes tests use to watch and steer the simulated world, under
/// "/_sim/", a prefix none of the simulated services use:
///   GET  /_sim/status              plain text "name value" lines: tick,
///                                  headlines, newest (article number), glitch
///                                  (page number or "none"), then the service
///                                  and ad counters (see StatusFields)
///   GET  /_sim/status?format=json  the same as one JSON object, the banner
///                                  counters grouped: "showadd": {"ja", "nee"},
///                                  "bannerblock": {"nee", "ja", "---",
///                                  "other"}, "ads": {"snippets", "images",
///                                  "clicks"}
///   POST /_sim/advance?ticks=N     moves the clock N ticks on, then answers
///                                  like /_sim/status
/// The objects `world` refers to must outlive the server.
void AddControlRoutes(httplib::Server& server, const SimWorld& world);

}  // namespace dagblik_sim
