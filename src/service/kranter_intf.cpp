/*
 * Implements the service client: HTTPRIO owns one SoapTransport and a Calls object that refers to
 * it, and hands Calls out as the IKranter interface. Each operation goes through Call, which posts
 * a built SOAP envelope, checks the HTTP reply, and reads the result and the named parameters back
 * from the body.
 */
#include "service/kranter_intf.h"

#include <vector>

#include "base/error.h"
#include "service/soap_reply.h"
#include "service/soap_request.h"

namespace kranter::service {

// The operations on the wire: each builds its request, posts it and takes
// from the reply what the caller gets back.
class HTTPRIO::Calls : public IKranter {
 public:
  explicit Calls(SoapTransport& transport) : transport_(transport) {}

  std::string about() override { return Call("about", {}, true).result.value_or(""); }

  std::string checkversie(const std::string& versie, bool& continue_) override {
    SoapReply reply =
        Call("checkversie", {{"versie", versie}, {"continue", continue_ ? "true" : "false", true}}, true);
    // params follows the order of the names passed in, so params[1] is the reply's value for
    // "continue"; with none, the caller's flag stays as it was.
    if (reply.params[1]) continue_ = ParseSoapFlag(*reply.params[1]);
    return reply.result.value_or("");
  }

  std::string serienummer3(const std::string& nummer, const std::string& computernaam,
                           const std::string& username, const std::string& windowsversie,
                           const std::string& versie) override {
    return Call("serienummer3",
                {{"nummer", nummer},
                 {"computernaam", computernaam},
                 {"username", username},
                 {"windowsversie", windowsversie},
                 {"versie", versie}},
                true)
        .result.value_or("");
  }

  void sessienummer(std::string& nummer, const std::string& serienummer) override {
    SoapReply reply = Call("sessienummer", {{"nummer", nummer}, {"serienummer", serienummer}}, false);
    // params[0] is the reply's value for "nummer"; without one, the caller's number stays as it
    // was.
    if (reply.params[0]) nummer = *reply.params[0];
  }

  void bannerklik(const std::string& sessienummer, const std::string& programma) override {
    // Nothing is read from the reply; only a failure, thrown from Call, reaches the caller.
    Call("bannerklik", {{"sessienummer", sessienummer}, {"programma", programma}}, false);
  }

  void bannerblock(const std::string& nummer, const std::string& block) override {
    Call("bannerblock", {{"nummer", nummer}, {"block", block}}, false);
  }

  std::string showadd(const std::string& nummer) override {
    return Call("showadd", {{"nummer", nummer}}, true).result.value_or("");
  }

 private:
  SoapReply Call(const std::string& operation, const std::vector<SoapParam>& params, bool wants_result) {
    const std::string action = SoapAction(operation);
    HttpReply http = transport_.Post(action, BuildSoapRequest(operation, params));
    // Only a failed HTTP check drops the connection, so the next call opens a new one; a failure
    // while reading the body below leaves it open.
    try {
      CheckHttpReply(http, transport_.endpoint());
    } catch (const KranterError&) {
      transport_.Disconnect();
      throw;
    }
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const SoapParam& p : params) names.push_back(p.name);
    return ReadSoapBody(http.body, wants_result, names);
  }

  SoapTransport& transport_;
};

// transport_ is declared before calls_, so it is built first and the reference held by Calls
// points to a live object; calls_ is also destroyed first.
HTTPRIO::HTTPRIO(std::string endpoint_url)
    : transport_(std::move(endpoint_url)), calls_(std::make_unique<Calls>(transport_)) {}

HTTPRIO::~HTTPRIO() = default;

IKranter& HTTPRIO::GetIKranter() { return *calls_; }

void HTTPRIO::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
  transport_.timeouts = {connect, total};
}

}  // namespace kranter::service
