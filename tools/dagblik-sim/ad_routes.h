#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

class AdModel;

/// Adds the advertising server to `server`: the ad snippet at kAdRequestPath
/// (a new banner in rotation per request), the banner images at
/// "/ads/banner/N.gif" and the sponsor pages a click leads to at
/// "/ads/klik?p=...&a=...". `ads` must outlive the server.
void AddAdRoutes(httplib::Server& server, AdModel& ads);

}  // namespace dagblik_sim
