#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "service/soap_transport.h"

namespace kranter::service {

/// The maker's service: seven operations, each one blocking SOAP call. Texts
/// in and out are Windows-1252. A call that fails throws kranter::KranterError
/// with the message text the callers log; after a failure the in-and-out
/// parameters hold what they held before. A reply without a value for a
/// result or an in-and-out parameter leaves it as it was: an empty result,
/// the caller's own parameter.
class IKranter {
 public:
  virtual ~IKranter() = default;
  /// Never called by the program; part of the interface all the same.
  virtual std::string about() = 0;
  /// The service's message for this version (empty for none); may clear `continue_`.
  virtual std::string checkversie(const std::string& versie, bool& continue_) = 0;
  /// Returns the installation number to keep.
  virtual std::string serienummer3(const std::string& nummer, const std::string& computernaam,
                                   const std::string& username, const std::string& windowsversie,
                                   const std::string& versie) = 0;
  /// Fills in `nummer`, the session number.
  virtual void sessienummer(std::string& nummer, const std::string& serienummer) = 0;
  virtual void bannerklik(const std::string& sessienummer, const std::string& programma) = 0;
  virtual void bannerblock(const std::string& nummer, const std::string& block) = 0;
  /// "nee" when no banner is to be shown.
  virtual std::string showadd(const std::string& nummer) = 0;
};

/// `HTTPRIO`, the remote-interface client of the main form: it makes the
/// IKranter calls to one endpoint over one kept-alive connection for the run.
/// After a failure of the exchange itself (network, time-out, status,
/// Content-Type) the connection is dropped and the next call opens a new one;
/// a reply that fails only while being read leaves it open.
class HTTPRIO {
 public:
  explicit HTTPRIO(std::string endpoint_url);
  ~HTTPRIO();
  HTTPRIO(const HTTPRIO&) = delete;
  HTTPRIO& operator=(const HTTPRIO&) = delete;

  /// The interface; it lives as long as this client.
  IKranter& GetIKranter();

  /// Defaults: 30 s to connect, 60 s for a whole call.
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);
  /// Called while a call waits for the network; see NetworkWaitHook.
  void SetWaitHook(NetworkWaitHook hook) { transport_.wait_hook = std::move(hook); }
  const std::string& endpoint() const { return transport_.endpoint(); }

 private:
  class Calls;

  SoapTransport transport_;
  std::unique_ptr<Calls> calls_;
};

}  // namespace kranter::service
