/*
 * Plays the maker's SOAP service. Handle takes the lock, counts the call, and answers 503 when
 * configured down; otherwise it names the operation from the action and body and dispatches it.
 * Each handler returns a Reply of named values or a fault text. Handle turns a fault into an HTTP
 * 500 SOAP fault and anything else into a 200 response named after the operation. Installation and
 * session numbers come from counters that live as long as the object.
 */
#include "service_model.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "soap_message.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

constexpr std::string_view kInstallationPrefix = "K-";
constexpr std::string_view kSessionPrefix = "S-";
constexpr int kNumberDigits = 6;

// "%0*lld" pads to at least six digits: FormatNumber("K-", 42) gives "K-000042", and a value past
// 999999 prints all its digits.
std::string FormatNumber(std::string_view prefix, int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%0*lld", kNumberDigits, static_cast<long long>(value));
  return std::string(prefix) + digits;
}

// The counter value of a number shaped like the ones this service issues.
std::optional<int64_t> IssuedValue(std::string_view number) {
  // E.g. "K-000042" yields 42, while "K-42", "S-000042" and "K-000000" yield nothing.
  if (!number.starts_with(kInstallationPrefix)) return std::nullopt;
  std::string_view digits = number.substr(kInstallationPrefix.size());
  if (digits.size() != kNumberDigits || digits.starts_with('-')) return std::nullopt;
  std::optional<int64_t> value = ParseWholeNumber(digits);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

// A missing parameter reads as an empty string.
std::string Parameter(std::string_view body, std::string_view name) {
  return SoapParameter(body, name).value_or(std::string());
}

}  // namespace

struct ServiceModel::Reply {
  std::vector<SoapValue> values;
  std::optional<std::string> fault;  ///< fault string of a client error
};

ServiceModel::ServiceModel(ServiceConfig config) : config_(std::move(config)) {}

SoapAnswer ServiceModel::Handle(std::string_view soap_action, std::string_view body) {
  // One lock covers the counters, the known numbers and the stats, so concurrent calls get
  // distinct numbers.
  std::lock_guard lock(mutex_);
  ++stats_.calls;
  if (config_.down) {
    return {503, "text/html",
            "<html><head><title>503 Service Unavailable</title></head>\n"
            "<body><h1>Service Unavailable</h1></body></html>\n"};
  }
  std::string operation = SoapOperation(soap_action, body);
  // With no operation name, the request becomes a fault without reaching Dispatch.
  Reply reply = operation.empty() ? Reply{{}, "No operation in request"} : Dispatch(operation, body);
  if (reply.fault) {
    ++stats_.faults;
    return {500, kSoapContentType, SoapFault("SOAP-ENV:Client", *reply.fault)};
  }
  return {200, kSoapContentType, SoapResponse(operation, reply.values)};
}

ServiceStats ServiceModel::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

ServiceModel::Reply ServiceModel::Dispatch(std::string_view operation, std::string_view body) {
  if (operation == "checkversie") return CheckVersion();
  if (operation == "serienummer3") return Installation(body);
  if (operation == "sessienummer") return Session();
  if (operation == "showadd") return ShowBanner();
  if (operation == "bannerblock") return BannerBlock(body);
  if (operation == "bannerklik") return BannerClick(body);
  if (operation == "about") return {{{"return", std::string(kAboutText)}}, std::nullopt};
  return {{}, "Unknown operation \"" + std::string(operation) + "\" of IKranter"};
}

ServiceModel::Reply ServiceModel::CheckVersion() {
  std::string message = config_.version_message;
  // A configured message is kept even when refusing; the stock refusal only fills an empty one.
  if (config_.refuse_version && message.empty()) message = kRefusalMessage;
  return {{{"return", message}, {"continue", config_.refuse_version ? "false" : "true", /*boolean=*/true}},
          std::nullopt};
}

// A number this run issued is known; so is one shaped like ours from an
// earlier run, since the simulator forgets its numbers when it stops while
// the reader keeps its own. The counter moves past it to stay unique.
ServiceModel::Reply ServiceModel::Installation(std::string_view body) {
  std::string number = Parameter(body, "nummer");
  std::optional<int64_t> earlier = IssuedValue(number);
  if (installations_.contains(number) || earlier) {
    // E.g. the reader sends "K-000007" while the counter is at 3: the number is echoed back and
    // the counter jumps to 8, so that number is never issued again. A returned number is not
    // counted in stats_.installations.
    if (earlier && *earlier >= next_installation_) next_installation_ = *earlier + 1;
    installations_.insert(number);
    return {{{"return", number}}, std::nullopt};
  }
  // An empty number, or one neither known nor shaped like ours, ends here and gets a fresh one.
  number = FormatNumber(kInstallationPrefix, next_installation_++);
  installations_.insert(number);
  ++stats_.installations;
  return {{{"return", number}}, std::nullopt};
}

ServiceModel::Reply ServiceModel::Session() {
  ++stats_.sessions;
  // Session numbers are not remembered; each call takes the next one.
  return {{{"nummer", FormatNumber(kSessionPrefix, next_session_++)}}, std::nullopt};
}

ServiceModel::Reply ServiceModel::ShowBanner() {
  int64_t call = ++showadd_calls_;
  // With banner_every 4, calls 4, 8 and 12 answer "nee". A value of 0 skips the modulo, which also
  // avoids dividing by zero. no_banner overrides both.
  bool skip = config_.no_banner || (config_.banner_every > 0 && call % config_.banner_every == 0);
  ++(skip ? stats_.showadd_nee : stats_.showadd_ja);
  return {{{"return", skip ? "nee" : "ja"}}, std::nullopt};
}

ServiceModel::Reply ServiceModel::BannerBlock(std::string_view body) {
  std::string block = Parameter(body, "block");
  // Any other value, an absent parameter included, counts as other.
  int64_t& counter = block == "nee"   ? stats_.bannerblock_nee
                     : block == "ja"  ? stats_.bannerblock_ja
                     : block == "---" ? stats_.bannerblock_none
                                      : stats_.bannerblock_other;
  ++counter;
  // An empty Reply, with no values and no fault, still gets a 200 response.
  return {};
}

ServiceModel::Reply ServiceModel::BannerClick(std::string_view body) {
  ++stats_.bannerklik;
  stats_.last_programma = Parameter(body, "programma");
  return {};
}

}  // namespace dagblik_sim
