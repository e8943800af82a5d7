#include "sim_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>

#include "ad_routes.h"
#include "control_routes.h"
#include "news_routes.h"
#include "page_templates.h"
#include "service_routes.h"
#include "sim_world.h"

namespace dagblik_sim {
namespace {

// A reader polls nine pages in a burst every few minutes; these limits let one
// connection carry a whole burst and close it between bursts, as a web server
// of the site's day would.
constexpr size_t kKeepAliveMaxRequests = 100;
constexpr time_t kKeepAliveSeconds = 5;

// The library's default also sets SO_REUSEPORT, which would let a second
// simulator bind the same port and silently take half the requests.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Service calls all go to one address, so their action tells them apart.
void LogRequest(const httplib::Request& request, const httplib::Response& response) {
  std::string action = request.get_header_value("SOAPAction");
  std::fprintf(stderr, "dagblik-sim: %s %s%s%s -> %d\n", request.method.c_str(), request.target.c_str(),
               action.empty() ? "" : " ", action.c_str(), response.status);
}

}  // namespace

void ConfigureSimServer(httplib::Server& server, const SimWorld& world, bool verbose) {
  server.set_address_family(AF_INET);
  server.set_socket_options(ReuseAddressOnly);
  server.set_keep_alive_max_count(kKeepAliveMaxRequests);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.status == 404 && response.body.empty()) {
      response.set_content(std::string(kNotFoundPage), kSiteContentType);
    }
  });
  if (verbose) server.set_logger(LogRequest);
  AddNewsSiteRoutes(server, world.site, world.clock);
  AddServiceRoutes(server, world.service);
  AddAdRoutes(server, world.ads);
  AddControlRoutes(server, world);
}

}  // namespace dagblik_sim
