#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

struct SimWorld;

/// Sets `server` up as the simulator runs it: every simulated service's routes
/// (news site, maker's service and pages, ad server), the control routes, a
/// 404 page, IPv4 only, and keep-alive limits like a production web server of
/// its day. Each simulated service adds its routes here from its own file.
/// The objects `world` refers to must outlive the server.
void ConfigureSimServer(httplib::Server& server, const SimWorld& world, bool verbose);

}  // namespace dagblik_sim
