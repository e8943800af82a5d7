#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

class SiteModel;
class SimClock;

/// Sets `server` up as the simulator runs it: every simulated service's routes,
/// the control routes, a 404 page, IPv4 only, and keep-alive limits like a
/// production web server of its day. Each simulated service adds its routes
/// here from its own file. `site` and `clock` must outlive the server.
void ConfigureSimServer(httplib::Server& server, const SiteModel& site, SimClock& clock,
                        bool verbose);

}  // namespace dagblik_sim
