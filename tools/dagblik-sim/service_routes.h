#pragma once

namespace httplib {
class Server;
}

namespace dagblik_sim {

class ServiceModel;

/// Where the reader posts its service calls.
inline constexpr const char* kServicePath = "/soap/IKranter";

/// Adds the maker's side to `server`: the SOAP service at kServicePath (POST,
/// the operation named by the SOAPAction header) and the maker's home page
/// "/kranter" with its forum "/kranter/forum", which the reader opens as a
/// link. `service` must outlive the server.
void AddServiceRoutes(httplib::Server& server, ServiceModel& service);

}  // namespace dagblik_sim
