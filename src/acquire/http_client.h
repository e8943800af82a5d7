#pragma once

#include <string>

namespace kranter::acquire {

/// Proxy settings of the page client; an empty host means a direct connection.
struct ProxySettings {
  std::string host;
  int port = 0;
  std::string username;
  std::string password;
};

/// `IdHTTP1`, the page client. Its connection and cookies live for the run.
class HttpClient {
 public:
  ProxySettings proxy;
};

}  // namespace kranter::acquire
