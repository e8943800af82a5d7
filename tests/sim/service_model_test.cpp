/*
 * Exercises ServiceModel directly, without a network. Requests are built with RequestBody and a
 * quoted action, and replies are read with regular expressions of the test's own. Each test pins
 * one rule: installation numbers that are kept and never handed out twice, a new session number
 * per call, the showadd rhythm set by banner_every and no_banner, version-check messages with XML
 * escaping, counting of banner reports, client faults for unknown operations, the 503 answer of a
 * down service, and distinct numbers under concurrent calls. Stats() is read after the calls to
 * check the counters each operation keeps.
 */
#include "service_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "soap_message.h"
#include "soap_request.h"

namespace dagblik_sim {
namespace {

using test_support::Params;
using test_support::RequestBody;

// The action keeps its surrounding quotes and names the operation after '#', in the form the
// reader sends.
std::string Action(const std::string& operation) { return "\"urn:KranterIntf-IKranter#" + operation + "\""; }

SoapAnswer Call(ServiceModel& service, const std::string& operation, const Params& params = {}) {
  return service.Handle(Action(operation), RequestBody(operation, params));
}

// The children of the response element of a 200 reply, read with patterns
// of their own rather than the simulator's scanner. Fails the test when the
// reply is not a response to `operation` in the expected envelope.
std::map<std::string, std::string> ReplyValues(const SoapAnswer& answer, const std::string& operation) {
  // These are EXPECT rather than ASSERT, so a wrong status still lets the envelope and children be
  // checked and reported.
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.content_type, "text/xml; charset=utf-8");
  EXPECT_NE(answer.body.find("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\""
                             "http://schemas.xmlsoap.org/soap/envelope/\""),
            std::string::npos);
  std::smatch response;
  // The response element either closes itself, leaving group 1 empty, or wraps its children, which
  // are captured up to the closing tag.
  const std::regex response_pattern("<NS1:" + operation +
                                    "Response xmlns:NS1=\"urn:KranterIntf-IKranter\""
                                    "(?:/>|>([\\s\\S]*)</NS1:" +
                                    operation + "Response>)");
  if (!std::regex_search(answer.body, response, response_pattern)) {
    ADD_FAILURE() << "no " << operation << "Response in " << answer.body;
    return {};
  }
  std::map<std::string, std::string> values;
  const std::string children = response[1].str();
  // Each child must be a typed leaf of xsd:string or xsd:boolean with no nested markup, and \1
  // ties the closing tag to the opening name. Children of any other shape do not match and so are
  // missing from the map, which makes the map comparisons fail.
  const std::regex child(R"re(<(\w+) xsi:type="xsd:(string|boolean)">([^<]*)</\1>)re");
  for (auto it = std::sregex_iterator(children.begin(), children.end(), child); it != std::sregex_iterator();
       ++it) {
    // A repeated child would silently overwrite the map entry, so duplicates are flagged first.
    EXPECT_FALSE(values.contains((*it)[1].str())) << "twice: " << (*it)[1];
    // Only the child named continue is boolean; every other child must be a string.
    EXPECT_EQ((*it)[2].str(), (*it)[1].str() == "continue" ? "boolean" : "string");
    values[(*it)[1].str()] = (*it)[3].str();
  }
  return values;
}

TEST(ServiceModelTest, InstallationNumbersAreIssuedOnceAndKept) {
  ServiceModel service({});
  struct Step {
    std::string sent;
    std::string answer;
  };
  // A sent number of exactly K- plus six digits is kept and moves the counter past it; anything
  // else gets a fresh number. Only fresh numbers count, so K-000001, -002, -003, -004 and -501
  // make 5 installations.
  const Step steps[] = {
      {"", "K-000001"},          // first run
      {"", "K-000002"},          // another first run
      {"K-000001", "K-000001"},  // a known installation keeps its number
      {"XYZ", "K-000003"},       // not one of ours: a new number
      {"K-00004", "K-000004"},   // wrong width: not ours either
      {"K-000500", "K-000500"},  // ours from before a restart of the service
      {"", "K-000501"},          // and new numbers stay clear of it
      {"K-000002", "K-000002"},
  };
  for (const Step& step : steps) {
    auto values = ReplyValues(Call(service, "serienummer3",
                                   {{"nummer", step.sent},
                                    {"computernaam", "PC-KEUKEN"},
                                    {"username", "jan"},
                                    {"windowsversie", "Windows XP "},
                                    {"versie", "01.20.00"}}),
                              "serienummer3");
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"return", step.answer}}))
        << "sent '" << step.sent << "'";
  }
  EXPECT_EQ(service.Stats().installations, 5);
}

TEST(ServiceModelTest, EverySessionRequestGetsANewNumberInNummer) {
  ServiceModel service({});
  // Whatever nummer holds, the reply carries the next session number. It is formatted from the
  // counter read just after the call, so the third call expects S-000003.
  for (std::string held : {"", "S-000001", "S-000002", "anything"}) {
    auto values = ReplyValues(Call(service, "sessienummer", {{"nummer", held}, {"serienummer", "K-000001"}}),
                              "sessienummer");
    int64_t issued = service.Stats().sessions;
    char expected[16];
    std::snprintf(expected, sizeof expected, "S-%06lld", static_cast<long long>(issued));
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"nummer", expected}}))
        << "no result element: sessienummer has none";
    EXPECT_NE(values["nummer"], held);
  }
  EXPECT_EQ(service.Stats().sessions, 4);
}

ServiceConfig Configured(void (*change)(ServiceConfig&)) {
  ServiceConfig config;
  change(config);
  return config;
}

TEST(ServiceModelTest, ShowaddAnswersNeeInItsRhythm) {
  struct Case {
    ServiceConfig config;
    std::string answers;  // of eight calls in a row
  };
  // The default config answers nee on calls 4 and 8. banner_every n makes every n-th call nee and
  // 0 makes none nee, while no_banner makes every call nee whatever the rhythm.
  const Case cases[] = {
      {ServiceConfig(), "ja ja ja nee ja ja ja nee"},
      {Configured([](ServiceConfig& c) { c.banner_every = 3; }), "ja ja nee ja ja nee ja ja"},
      {Configured([](ServiceConfig& c) { c.banner_every = 1; }), "nee nee nee nee nee nee nee nee"},
      {Configured([](ServiceConfig& c) { c.banner_every = 0; }), "ja ja ja ja ja ja ja ja"},
      {Configured([](ServiceConfig& c) { c.banner_every = 0, c.no_banner = true; }),
       "nee nee nee nee nee nee nee nee"},
      {Configured([](ServiceConfig& c) { c.banner_every = 2, c.no_banner = true; }),
       "nee nee nee nee nee nee nee nee"},
  };
  for (const Case& c : cases) {
    ServiceModel service(c.config);
    std::string answers;
    int64_t nee = 0;
    for (int i = 0; i < 8; ++i) {
      std::string answer =
          ReplyValues(Call(service, "showadd", {{"nummer", "K-000001"}}), "showadd")["return"];
      answers += (i ? " " : "") + answer;
      // A bool adds as 0 or 1, so nee counts the nee answers, to be compared with the stats.
      nee += answer == "nee";
    }
    EXPECT_EQ(answers, c.answers) << "every " << c.config.banner_every;
    EXPECT_EQ(service.Stats().showadd_nee, nee);
    EXPECT_EQ(service.Stats().showadd_ja, 8 - nee);
  }
}

TEST(ServiceModelTest, VersionCheckSaysWhatItWasToldAndStopsTheReaderOnlyWhenRefusing) {
  struct Case {
    ServiceConfig config;
    std::string message;
    std::string go_on;
  };
  // The return is the configured message, XML-escaped; refusing without a message gives
  // kRefusalMessage. continue is false only when refusing.
  const Case cases[] = {
      {ServiceConfig(), "", "true"},
      {Configured([](ServiceConfig& c) { c.version_message = "Versie 01.30.00 staat klaar"; }),
       "Versie 01.30.00 staat klaar", "true"},
      {Configured([](ServiceConfig& c) { c.refuse_version = true; }), std::string(kRefusalMessage), "false"},
      {Configured([](ServiceConfig& c) {
         c.version_message = "Stop & <ververs>";
         c.refuse_version = true;
       }),
       "Stop &amp; &lt;ververs&gt;", "false"},
  };
  for (const Case& c : cases) {
    ServiceModel service(c.config);
    auto values = ReplyValues(Call(service, "checkversie", {{"versie", "01.20.00"}, {"continue", "true"}}),
                              "checkversie");
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"return", c.message}, {"continue", c.go_on}}));
  }
}

TEST(ServiceModelTest, BannerReportsAreCountedAndAnsweredWithAnEmptyResponse) {
  ServiceModel service({});
  // Only exact lower-case nee and ja count under those names; the other three values split into
  // one none and two other.
  for (const char* block : {"nee", "nee", "ja", "---", "NEE", ""}) {
    EXPECT_TRUE(
        ReplyValues(Call(service, "bannerblock", {{"nummer", "K-000001"}, {"block", block}}), "bannerblock")
            .empty());
  }
  // last_programma follows each click, including an empty value and one holding an ampersand,
  // which must round-trip unescaped.
  for (const char* programme : {"FIETS", "", "K&B"}) {
    EXPECT_TRUE(
        ReplyValues(Call(service, "bannerklik", {{"sessienummer", "S-000001"}, {"programma", programme}}),
                    "bannerklik")
            .empty());
    EXPECT_EQ(service.Stats().last_programma, programme);
  }
  ServiceStats stats = service.Stats();
  EXPECT_EQ(stats.bannerblock_nee, 2);
  EXPECT_EQ(stats.bannerblock_ja, 1);
  EXPECT_EQ(stats.bannerblock_none, 1);
  EXPECT_EQ(stats.bannerblock_other, 2);
  EXPECT_EQ(stats.bannerklik, 3);
  // Six reports and three clicks make nine calls, none of them faults.
  EXPECT_EQ(stats.calls, 9);
  EXPECT_EQ(stats.faults, 0);
}

TEST(ServiceModelTest, AboutNamesTheSimulator) {
  ServiceModel service({});
  EXPECT_EQ(ReplyValues(Call(service, "about"), "about"),
            (std::map<std::string, std::string>{{"return", std::string(kAboutText)}}));
}

TEST(ServiceModelTest, OperationComesFromTheBodyWhenTheActionHasNone) {
  ServiceModel service({});
  // With an empty action, a quoted empty action or an action without '#', the operation is taken
  // from the body element.
  for (const char* action : {"", "\"\"", "urn:KranterIntf-IKranter"}) {
    SoapAnswer answer = service.Handle(action, RequestBody("about", {}));
    EXPECT_EQ(ReplyValues(answer, "about")["return"], kAboutText) << action;
  }
}

TEST(ServiceModelTest, AnythingButTheSevenOperationsIsAClientFault) {
  struct Case {
    std::string action;
    std::string body;
    std::string fault_part;
  };
  // Operation names must match exactly, case included. The action wins over the body, so the fault
  // quotes a<b escaped rather than x, after Unknown operation. When neither the action nor the
  // body names an operation, the fault says No operation.
  const Case cases[] = {
      {Action("serienummer"), RequestBody("serienummer", {}), "\"serienummer\""},
      {Action("ShowAdd"), RequestBody("ShowAdd", {}), "\"ShowAdd\""},
      {Action("a<b"), RequestBody("x", {}), "\"a&lt;b\""},
      {"", "", "No operation"},
      {"", "<SOAP-ENV:Envelope><SOAP-ENV:Body/></SOAP-ENV:Envelope>", "No operation"},
      {"", "niet eens XML", "No operation"},
  };
  ServiceModel service({});
  for (const Case& c : cases) {
    SoapAnswer answer = service.Handle(c.action, c.body);
    EXPECT_EQ(answer.status, 500) << c.action;
    EXPECT_EQ(answer.content_type, "text/xml; charset=utf-8");
    EXPECT_NE(answer.body.find("<SOAP-ENV:Fault>\n<faultcode>SOAP-ENV:Client</faultcode>\n"
                               "<faultstring>"),
              std::string::npos)
        << answer.body;
    size_t string_at = answer.body.find("<faultstring>");
    // This keeps the text from the opening tag up to the closing tag, so the search below looks
    // only inside the fault string.
    std::string fault_string = answer.body.substr(string_at, answer.body.find("</faultstring>") - string_at);
    EXPECT_NE(fault_string.find(c.fault_part), std::string::npos) << fault_string;
    if (c.fault_part != "No operation") {
      EXPECT_NE(fault_string.find("Unknown operation"), std::string::npos) << fault_string;
    }
  }
  // Each faulty call counts once, so the total equals the number of cases.
  EXPECT_EQ(service.Stats().faults, static_cast<int64_t>(std::size(cases)));
}

// Even an unknown operation gets 503 with an HTML body when the service is down. Every call still
// counts, but no number or showadd answer is recorded.
TEST(ServiceModelTest, ADownServiceRefusesEveryCallWithoutXml) {
  ServiceModel service(Configured([](ServiceConfig& c) { c.down = true; }));
  for (const char* operation : {"checkversie", "serienummer3", "sessienummer", "showadd", "bannerblock",
                                "bannerklik", "about", "onbekend"}) {
    SoapAnswer answer = Call(service, operation);
    EXPECT_EQ(answer.status, 503) << operation;
    EXPECT_EQ(answer.content_type, "text/html") << operation;
    EXPECT_EQ(answer.body.find("<SOAP-ENV"), std::string::npos);
  }
  ServiceStats stats = service.Stats();
  EXPECT_EQ(stats.calls, 8);
  EXPECT_EQ(stats.installations + stats.sessions + stats.showadd_ja + stats.showadd_nee, 0);
}

TEST(ServiceModelTest, ConcurrentReadersNeverShareANumber) {
  ServiceModel service({});
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::vector<std::string>> issued(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&service, &issued, t] {
      for (int i = 0; i < kCalls; ++i) {
        SoapAnswer installation = Call(service, "serienummer3", {{"nummer", ""}});
        SoapAnswer session = Call(service, "sessienummer", {{"nummer", ""}});
        // The installation number is read from return and the session number from nummer, as in
        // the single-threaded tests.
        issued[static_cast<size_t>(t)].push_back(*SoapParameter(installation.body, "return"));
        issued[static_cast<size_t>(t)].push_back(*SoapParameter(session.body, "nummer"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& numbers : issued) distinct.insert(numbers.begin(), numbers.end());
  // Two numbers per iteration, over 4 threads of 50 iterations each, make 400 numbers, and all of
  // them must differ.
  EXPECT_EQ(distinct.size(), size_t{2 * kThreads * kCalls});
  EXPECT_EQ(service.Stats().installations, kThreads * kCalls);
  EXPECT_EQ(service.Stats().sessions, kThreads * kCalls);
}

}  // namespace
}  // namespace dagblik_sim
