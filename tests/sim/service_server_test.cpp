/*
 * Runs the whole simulator over HTTP on a loopback port and drives it as a reader would.
 * LoopbackSim owns the site, clock, service and ad models, wires them into an httplib server with
 * ConfigureSimServer, and serves on a background thread until it is destroyed. ServiceClient posts
 * SOAP calls over one kept-alive connection. The tests follow a reader's start-up and banner
 * cycle, then check faults, snippet rotation, the maker's pages, the status report in JSON and
 * text, and the down and bad-banner settings.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ad_model.h"
#include "gif_reader.h"
#include "service_model.h"
#include "sim_clock.h"
#include "sim_server.h"
#include "sim_world.h"
#include "site_model.h"
#include "snippet_cut.h"
#include "soap_message.h"
#include "soap_request.h"

namespace dagblik_sim {
namespace {

using test_support::CutSnippet;
using test_support::ProgrammeCodeOf;

using test_support::Params;
using test_support::RequestBody;

// The whole simulator on a free loopback port, with the given service and ad
// server behaviour.
class LoopbackSim {
 public:
  // Members are set up in declaration order, so the four models exist before server_ is configured
  // with references to them.
  LoopbackSim(ServiceConfig service, AdConfig ads) : service_(std::move(service)), ads_(ads) {
    ConfigureSimServer(server_, {site_, clock_, service_, ads_}, /*verbose=*/false);
    // httplib returns the chosen port, or a value not above zero when binding fails.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free loopback port");
    // listen_after_bind blocks, so it runs on its own thread; the constructor then waits until the
    // server is running so that tests can connect at once.
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackSim() {
    // stop makes listen_after_bind return, which lets the join finish.
    server_.stop();
    listener_.join();
  }

  int Port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The path of an address on this server; fails the test for any other.
  std::string PathOf(const std::string& address) const {
    EXPECT_TRUE(address.starts_with(Base() + "/")) << address;
    // std::min keeps substr in range when the address is shorter than the base, after the failure
    // above is recorded.
    return address.substr(std::min(address.size(), Base().size()));
  }

  httplib::Result Get(const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    return client.Get(target.c_str());
  }

 private:
  SiteModel site_{SiteConfig{5, 100, false}};
  SimClock clock_{0};
  ServiceModel service_;
  AdModel ads_;
  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
};

// A service client as the reader has one: one connection for all its calls,
// the action header in quotes, text/xml without a charset.
class ServiceClient {
 public:
  // Keep-alive makes every call share one connection, as the reader's does.
  explicit ServiceClient(int port) : client_("127.0.0.1", port) { client_.set_keep_alive(true); }

  httplib::Result Call(const std::string& operation, const Params& params) {
    std::string body = RequestBody(operation, params);
    httplib::Headers headers = {{"SOAPAction", "\"urn:KranterIntf-IKranter#" + operation + "\""}};
    // The request is sent as text/xml without a charset, while the reply must carry charset=utf-8.
    return client_.Post("/soap/IKranter", headers, body, "text/xml");
  }

  // The value of `element` in a 200 reply to `operation`.
  std::string Value(const std::string& operation, const Params& params, const std::string& element) {
    httplib::Result result = Call(operation, params);
    if (!result) {
      ADD_FAILURE() << operation << ": no answer";
      return {};
    }
    EXPECT_EQ(result->status, 200) << operation << ": " << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    // <absent> stands for a missing element, so a test can expect absence as an ordinary value.
    return SoapParameter(result->body, element).value_or("<absent>");
  }

 private:
  httplib::Client client_;
};

TEST(ServiceServerTest, AReaderStartsUpGetsItsNumbersAndABanner) {
  LoopbackSim sim({}, {});
  ServiceClient service(sim.Port());

  // The default config answers the version check with an empty message and lets the reader go on.
  EXPECT_EQ(service.Value("checkversie", {{"versie", "01.20.00"}, {"continue", "true"}}, "return"), "");
  EXPECT_EQ(service.Value("checkversie", {{"versie", "01.20.00"}, {"continue", "true"}}, "continue"), "true");
  std::string installation = service.Value("serienummer3",
                                           {{"nummer", ""},
                                            {"computernaam", "PC"},
                                            {"username", "jan"},
                                            {"windowsversie", "Windows XP "},
                                            {"versie", "01.20.00"}},
                                           "return");
  // A fresh simulator hands out K-000001 and S-000001 as its first numbers.
  EXPECT_EQ(installation, "K-000001");
  std::string session =
      service.Value("sessienummer", {{"nummer", ""}, {"serienummer", installation}}, "nummer");
  EXPECT_EQ(session, "S-000001");
  EXPECT_EQ(service.Value("showadd", {{"nummer", installation}}, "return"), "ja");

  // The banner step: snippet, cut, image, report; then a click.
  httplib::Result snippet = sim.Get(std::string(kAdRequestPath));
  ASSERT_TRUE(snippet);
  EXPECT_EQ(snippet->status, 200);
  // The snippet's image and link addresses are absolute on this server; PathOf turns them into
  // paths for Get.
  test_support::CutAddresses cut = CutSnippet(snippet->body);
  httplib::Result image = sim.Get(sim.PathOf(cut.image));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/gif");
  test_support::ReadGifResult gif = test_support::ReadGif(image->body);
  EXPECT_EQ(gif.width, 468);
  EXPECT_EQ(gif.height, 60);
  // The bannerblock response has no return child.
  EXPECT_EQ(service.Value("bannerblock", {{"nummer", installation}, {"block", "nee"}}, "return"), "<absent>");

  const std::string programme = ProgrammeCodeOf(cut.link);
  EXPECT_FALSE(programme.empty()) << cut.link;
  service.Value("bannerklik", {{"sessienummer", session}, {"programma", programme}}, "return");
  httplib::Result page = sim.Get(sim.PathOf(cut.link));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Kranter"), std::string::npos);

  httplib::Result json = sim.Get("/_sim/status?format=json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
  // Seven SOAP calls were made: checkversie twice, then serienummer3, sessienummer, showadd,
  // bannerblock and bannerklik. With one snippet, image and click, each fragment must appear
  // exactly as written, key order included.
  for (const std::string& part :
       {std::string("\"soap_calls\":7,\"soap_faults\":0,\"installations\":1,\"sessions\":1,"
                    "\"showadd\":{\"ja\":1,\"nee\":0},"
                    "\"bannerblock\":{\"nee\":1,\"ja\":0,\"---\":0,\"other\":0},"
                    "\"bannerklik\":1,\"last_programma\":\"") +
            programme + "\"",
        std::string("\"ads\":{\"snippets\":1,\"images\":1,\"clicks\":1}}")}) {
    EXPECT_NE(json->body.find(part), std::string::npos) << part << "\nin " << json->body;
  }
  httplib::Result text = sim.Get("/_sim/status");
  ASSERT_TRUE(text);
  // The text form puts each counter on a line of its own, as name, space, value.
  for (const char* line : {"\nsoap_calls 7\n", "\nbannerblock_nee 1\n", "\nbannerblock_--- 0\n",
                           "\nbannerklik 1\n", "\nads_images 1\n"}) {
    EXPECT_NE(text->body.find(line), std::string::npos) << line << "in " << text->body;
  }
  EXPECT_NE(text->body.find("\nlast_programma " + programme + "\n"), std::string::npos);
}

TEST(ServiceServerTest, AnUnknownOperationIsAFaultWithStatus500) {
  LoopbackSim sim({}, {});
  ServiceClient service(sim.Port());
  httplib::Result result = service.Call("serienummer2", {{"nummer", ""}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(SoapOperation("", result->body), "Fault");
  EXPECT_EQ(SoapParameter(result->body, "faultcode"), "SOAP-ENV:Client");
  EXPECT_NE(SoapParameter(result->body, "faultstring")->find("serienummer2"), std::string::npos);
}

TEST(ServiceServerTest, SnippetsRotateAndEveryImageAddressServesAGif) {
  LoopbackSim sim({}, {});
  // Each snippet request moves on to the next sponsor in order, and its link carries that
  // sponsor's programme code.
  for (size_t i = 0; i < Sponsors().size(); ++i) {
    httplib::Result snippet = sim.Get(std::string(kAdRequestPath));
    ASSERT_TRUE(snippet);
    test_support::CutAddresses cut = CutSnippet(snippet->body);
    EXPECT_EQ(ProgrammeCodeOf(cut.link), Sponsors()[i].programme);
    httplib::Result image = sim.Get(sim.PathOf(cut.image));
    ASSERT_TRUE(image);
    EXPECT_NO_THROW(test_support::ReadGif(image->body)) << cut.image;
  }
  // These banner and click addresses, which do not name a served banner or carry a known
  // programme, all get 404.
  for (const char* target : {"/ads/banner/0.gif", "/ads/banner/99.gif", "/ads/banner/x.gif",
                             "/ads/klik?p=NIEMAND&a=1", "/ads/klik"}) {
    httplib::Result result = sim.Get(target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404) << target;
  }
}

TEST(ServiceServerTest, TheMakersPagesAreThere) {
  LoopbackSim sim({}, {});
  httplib::Result home = sim.Get("/kranter");
  httplib::Result forum = sim.Get("/kranter/forum");
  ASSERT_TRUE(home);
  ASSERT_TRUE(forum);
  EXPECT_EQ(home->status, 200);
  EXPECT_EQ(forum->status, 200);
  EXPECT_NE(home->body.find("href=\"/kranter/forum\""), std::string::npos);
  EXPECT_NE(forum->body.find("href=\"/kranter\""), std::string::npos);
}

// down affects only SOAP calls and bad_banner only the image: the image still comes back 200 with
// image/gif, but its body fails to decode.
TEST(ServiceServerTest, ADownServiceAnswers503AndABadBannerIsNoGif) {
  ServiceConfig down;
  down.down = true;
  AdConfig bad;
  bad.bad_banner = true;
  LoopbackSim sim(down, bad);
  ServiceClient service(sim.Port());
  httplib::Result call = service.Call("showadd", {{"nummer", "K-000001"}});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 503);

  httplib::Result snippet = sim.Get(std::string(kAdRequestPath));
  ASSERT_TRUE(snippet);
  httplib::Result image = sim.Get(sim.PathOf(CutSnippet(snippet->body).image));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/gif");
  EXPECT_THROW(test_support::ReadGif(image->body), std::runtime_error);
}

}  // namespace
}  // namespace dagblik_sim
