#include "control_routes.h"

#include <httplib.h>

#include <optional>
#include <string>

#include "sim_clock.h"
#include "site_model.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

std::string StatusText(const SiteModel& site, int64_t tick) {
  int64_t count = site.HeadlineCount(tick);
  std::string newest = count > 0 ? std::to_string(site.HeadlineAt(count - 1, tick).number) : "none";
  std::optional<int> glitch = site.GlitchPage(tick);
  return "tick " + std::to_string(tick) + "\nheadlines " + std::to_string(count) + "\nnewest " +
         newest + "\nglitch " + (glitch ? std::to_string(*glitch) : "none") + "\n";
}

}  // namespace

void AddControlRoutes(httplib::Server& server, const SiteModel& site, SimClock& clock) {
  server.Get("/_sim/status", [&site, &clock](const httplib::Request&, httplib::Response& response) {
    response.set_content(StatusText(site, clock.Tick()), "text/plain");
  });
  server.Post("/_sim/advance",
              [&site, &clock](const httplib::Request& request, httplib::Response& response) {
                std::optional<int64_t> ticks = ParseWholeNumber(request.get_param_value("ticks"));
                if (!ticks || *ticks < 0) {
                  response.status = 400;
                  response.set_content("ticks must be a whole number of 0 or more\n", "text/plain");
                  return;
                }
                clock.Advance(*ticks);
                response.set_content(StatusText(site, clock.Tick()), "text/plain");
              });
}

}  // namespace dagblik_sim
