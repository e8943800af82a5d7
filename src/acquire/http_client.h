#pragma once

#include <chrono>
#include <string>

#include "acquire/cookie_store.h"
#include "base/network_wait.h"

namespace kranter::acquire {

/// Proxy settings of the page client; an empty host means a direct connection.
struct ProxySettings {
  std::string host;
  int port = 0;
  std::string username;
  std::string password;
};

/// How long the page client waits before it gives up with a time-out error.
struct HttpTimeouts {
  std::chrono::milliseconds connect{15'000};  ///< to open a connection
  std::chrono::milliseconds idle{30'000};     ///< for the server to send (or take) the next bytes
  std::chrono::milliseconds total{120'000};   ///< for one fetch from start to end
};

/// `IdHTTP1`, the page client: HTTP/1.1 GET over plain TCP. Its connection
/// and cookies live for the run.
///
/// Failures throw KranterError with the text the caller logs:
/// - a socket failure: "Socket Error # <errno>\r\n<strerror text>"; a time-out
///   is errno 110 ("Connection timed out"), a server that closes before the
///   answer is complete is 104 ("Connection reset by peer");
/// - a host name that does not resolve: "Socket Error # <n>\r\n<gai_strerror
///   text>", where n is the getaddrinfo error code made positive (2 for
///   "Name or service not known"); a system error during resolution reports
///   its errno as above;
/// - an answer that is not a success: its status line as received, e.g.
///   "HTTP/1.1 404 Not Found";
/// - an empty, unreadable or unsafe address, unsafe proxy settings, or an
///   answer past one of the bounds of ResponseLimits: a text that says so;
/// - a wait that `wait_hook` ended: kOperationAborted ("Operation aborted").
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Fetches an absolute "http://" address and returns the body, byte for byte.
  /// A 2xx answer without "Location" succeeds; redirects are not followed.
  std::string Get(const std::string& address);

  ProxySettings proxy;
  HttpTimeouts timeouts;
  /// Called while a fetch waits for the network; see NetworkWaitHook.
  NetworkWaitHook wait_hook;

 private:
  void Disconnect();

  CookieStore cookies_;
  int socket_ = -1;  // the kept connection, or -1
  std::string socket_host_;
  int socket_port_ = 0;
};

}  // namespace kranter::acquire
