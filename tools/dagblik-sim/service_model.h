#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace dagblik_sim {

/// How the maker's service behaves.
struct ServiceConfig {
  std::string version_message;  ///< what checkversie says; empty for nothing
  bool refuse_version = false;  ///< checkversie clears "continue"
  int banner_every = 4;         ///< every Nth showadd answers "nee"; 0 never
  bool no_banner = false;       ///< showadd always answers "nee"
  bool down = false;            ///< every call gets HTTP 503
};

/// What checkversie says when it refuses and no message was configured.
inline constexpr std::string_view kRefusalMessage =
    "Deze versie van Kranter wordt niet meer ondersteund. "
    "Haal de nieuwe versie van de Kranter-site.";

/// What about answers.
inline constexpr std::string_view kAboutText = "dagblik-sim";

/// The HTTP answer to one call.
struct SoapAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

/// Counters of what the service was asked, for tests and demos to watch.
struct ServiceStats {
  int64_t calls = 0;  ///< every request, refused and failed ones included
  int64_t faults = 0;
  int64_t installations = 0;  ///< numbers issued by serienummer3
  int64_t sessions = 0;       ///< numbers issued by sessienummer
  int64_t showadd_ja = 0;
  int64_t showadd_nee = 0;
  int64_t bannerblock_nee = 0;   ///< banner shown
  int64_t bannerblock_ja = 0;    ///< banner failed
  int64_t bannerblock_none = 0;  ///< "---": no banner wanted
  int64_t bannerblock_other = 0;
  int64_t bannerklik = 0;
  std::string last_programma;  ///< of the latest bannerklik
};

/// The maker's SOAP service: a version check, installation and session
/// numbers, and the banner steering and reports. Numbers come from counters,
/// so a run is repeatable. Safe for concurrent use.
class ServiceModel {
 public:
  explicit ServiceModel(ServiceConfig config);

  /// Answers one POST to the endpoint: its SOAPAction header and body.
  SoapAnswer Handle(std::string_view soap_action, std::string_view body);

  ServiceStats Stats() const;

 private:
  struct Reply;
  Reply Dispatch(std::string_view operation, std::string_view body);
  Reply CheckVersion();
  Reply Installation(std::string_view body);
  Reply Session();
  Reply ShowBanner();
  Reply BannerBlock(std::string_view body);
  Reply BannerClick(std::string_view body);

  const ServiceConfig config_;
  mutable std::mutex mutex_;
  ServiceStats stats_;
  int64_t next_installation_ = 1;
  int64_t next_session_ = 1;
  int64_t showadd_calls_ = 0;
  std::set<std::string> installations_;
};

}  // namespace dagblik_sim
