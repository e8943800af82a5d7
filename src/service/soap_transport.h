#pragma once

#include <chrono>
#include <string>

#include "base/network_wait.h"
#include "service/soap_reply.h"

namespace kranter::service {

/// How long a service call may take before it fails with a time-out.
struct SoapTimeouts {
  std::chrono::milliseconds connect{30'000};  ///< to open the connection
  std::chrono::milliseconds total{60'000};    ///< for the whole call, connecting included
};

/// HTTP POST of SOAP requests to one endpoint with libcurl. One easy handle
/// and one multi handle live as long as the transport, so consecutive calls
/// share a kept-alive connection; the multi handle lets a call wait in slices
/// and call `wait_hook` between them. The system's proxy configuration applies as libcurl reads it
/// from the environment; redirects are not followed.
class SoapTransport {
 public:
  explicit SoapTransport(std::string endpoint);
  ~SoapTransport();
  SoapTransport(const SoapTransport&) = delete;
  SoapTransport& operator=(const SoapTransport&) = delete;

  /// Posts `body` (UTF-8) with the SOAPAction `action` and returns what came
  /// back, whatever the status. A network failure or time-out throws
  /// KranterError "<libcurl's error text> - URL:<endpoint> - SOAPAction:<action>";
  /// a wait that `wait_hook` ended reads "Operation aborted - URL:...".
  /// A body past kMaxSoapReplyBytes is cut off just past the bound, for the
  /// reader to refuse.
  HttpReply Post(const std::string& action, const std::string& body);

  /// Closes the kept connection; the next call opens a new one.
  void Disconnect();

  const std::string& endpoint() const { return endpoint_; }
  SoapTimeouts timeouts;
  /// Called while a call waits for the network; see NetworkWaitHook.
  NetworkWaitHook wait_hook;

 private:
  /// Runs the transfer set up on the easy handle; true when the hook ended it.
  bool Perform(int* code);

  std::string endpoint_;
  void* curl_ = nullptr;   // the CURL easy handle, or null until the first call
  void* multi_ = nullptr;  // the CURLM handle that runs it
};

}  // namespace kranter::service
