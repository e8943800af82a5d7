/*
 * Drives the form through start-up, a timer tick and a banner click against a loopback server that
 * plays the web service, then checks the recorded SOAP calls, the log file, the fake widgets and
 * the timer. Each test first writes a settings packet into its temporary directory and serves the
 * replies, because Start builds the form on that directory and FormShow makes its service calls at
 * once. SoapCalls and Log read back afterwards what the server received and what the form wrote.
 * The clock is pinned to "T", so every log line starts the same way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "acquire/categories.h"
#include "shell/form.h"
#include "test_support/fake_ports.h"
#include "test_support/loopback_server.h"
#include "test_support/scripted_replies.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

using test_support::ScriptedReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using test_support::Http;
using test_support::Soap;

// The operation and the parameter values of a recorded SOAP request.
std::string Call(const test_support::RecordedRequest& r) {
  // The operation name is taken from the raw request, between the first '#' and the next quote, as
  // in "SOAPAction:urn:KranterIntf-IKranter#checkversie".
  size_t at = r.bytes.find("#");
  std::string op = r.bytes.substr(at + 1, r.bytes.find('"', at) - at - 1);
  std::string values;
  // Each xsi:type attribute marks one parameter, and its value is the text between that element's
  // '>' and the next '<'.
  for (size_t p = r.body.find("xsi:type="); p != std::string::npos; p = r.body.find("xsi:type=", p + 1)) {
    size_t start = r.body.find('>', p);
    // A self-closed element counts as an empty value, so "serienummer3||…" shows a first parameter
    // that was sent empty.
    if (r.body[start - 1] == '/') {
      values += "|";
      continue;
    }
    values += "|" + r.body.substr(start + 1, r.body.find('<', start) - start - 1);
  }
  return op + values;
}

class ServiceStepsTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  test_support::LoopbackServer server_;
  test_support::FakePorts fakes_;
  // Held by pointer so that Start can build the form only after the settings file is written and
  // the service address is chosen.
  std::unique_ptr<TForm1> form_;

  void WriteSettings(const std::string& rows) {
    std::ofstream(dir_.path() + "/Kranter_inst.xml")
        << test_support::SettingsPacket("<ROW naam=\"LogLevel\" waarde=\"1\"/>" + rows);
  }
  // An empty service_url means this server's own /soap; any other value sends the service calls
  // there instead.
  void Start(const std::string& service_url = "") {
    Addresses addresses{server_.Url(""),
                        service_url.empty() ? server_.Url("/soap") : service_url,
                        server_.Url(""),
                        "http://www.kranter.test",
                        "",
                        ""};
    form_ = std::make_unique<TForm1>(fakes_.ports(), addresses, dir_.path() + "/");
    form_->SetClock([] { return std::string("T"); });
    // The start-up service calls happen inside FormShow, so every reply a test needs must already
    // be served.
    form_->FormShow();
  }
  // Only requests to /soap are kept, in the order the server recorded them.
  std::vector<std::string> SoapCalls() {
    std::vector<std::string> calls;
    for (const auto& r : server_.Requests()) {
      if (r.target == "/soap") calls.push_back(Call(r));
    }
    return calls;
  }
  std::vector<std::string> Log() {
    std::ifstream in(dir_.path() + "/Kranter_log.txt", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    // Splits on CRLF; text after the last CRLF is not returned as a line.
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(log.substr(at, end - at));
    }
    return lines;
  }
};

TEST_F(ServiceStepsTest, FirstStartRegistersTheInstallationAndASession) {
  WriteSettings("");
  server_.Serve("/soap",
                {Soap("checkversie", "<return></return><continue>true</continue>"),
                 Soap("serienummer3", "<return>K-7</return>"), Soap("sessienummer", "<nummer>S-1</nummer>")});
  Start();
  std::vector<std::string> calls = SoapCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "checkversie|01.20.00|true");
  EXPECT_THAT(calls[1], ::testing::StartsWith("serienummer3||"));  // no installation number yet
  EXPECT_THAT(calls[1], ::testing::EndsWith("|01.20.00"));
  // The session request carries an empty session and the serial number just returned by
  // serienummer3.
  EXPECT_EQ(calls[2], "sessienummer||K-7");
  EXPECT_EQ(form_->settings.GetSerienummer(), "K-7");
  EXPECT_EQ(form_->SessionNumber, "S-1");
  EXPECT_TRUE(fakes_.window.messages.empty());
  EXPECT_EQ(fakes_.timer.interval, 1000);
  // The first line is written before any serial or session is known, so both fields between "T:"
  // and the text are empty.
  EXPECT_THAT(Log(), ElementsAre("T:,,start programma", "T:K-7,S-1,einde Formshow"));
}

TEST_F(ServiceStepsTest, ARefusedVersionShowsItsMessageAndStopsRefreshing) {
  // The serial number is already in the settings, which is why it appears in the last log line
  // although the service never returned one.
  WriteSettings("<ROW naam=\"serienummer\" waarde=\"K-7\"/>");
  server_.Serve("/soap", Soap("checkversie",
                              "<return>Versie <b>verouderd</b> &amp; geblokkeerd</return>"
                              "<continue>false</continue>"));
  Start();
  // Mixed content is taken as its XML text, and shown as plain text.
  EXPECT_THAT(fakes_.window.messages, ElementsAre("Kranter: Versie <b>verouderd</b> &amp; geblokkeerd"));
  EXPECT_FALSE(fakes_.timer.enabled);
  // Nothing after checkversie is called once the version is refused.
  EXPECT_EQ(SoapCalls().size(), 1u);
  // Start-up still reaches its end line, with the stored serial and no session.
  EXPECT_EQ(Log().back(), "T:K-7,,einde Formshow");
}

TEST_F(ServiceStepsTest, AnUnreachableServiceIsLoggedAndTheProgramRuns) {
  WriteSettings("");
  // A loopback port on which nothing is expected to answer, so every service call fails to
  // connect.
  Start("http://127.0.0.1:1/soap");
  std::vector<std::string> log = Log();
  // The start line, two failure lines and the end line.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_THAT(log[1], ::testing::StartsWith("T:,,pos 4: "));
  EXPECT_THAT(log[2], ::testing::StartsWith("T:,,pos 5: "));
  EXPECT_THAT(log[1],
              HasSubstr("URL:http://127.0.0.1:1/soap - SOAPAction:urn:KranterIntf-IKranter#checkversie"));
  EXPECT_TRUE(fakes_.window.messages.empty());
  EXPECT_EQ(fakes_.timer.interval, 1000);
  EXPECT_TRUE(fakes_.timer.enabled);
}

// The smallest GIF the core's check lets through: a 1 x 1 canvas, no frame.
const std::string kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
// One that declares a canvas far past the bound.
const std::string kHugeGif("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00;", 14);

// The link's p value is what a banner click reports (42 in the click test), and %IMAGE% is
// replaced per case by the picture's loopback address.
const char kSnippet[] =
    "document.write('<a href=\"http://ad/klik?p=42&a=9\" target=\"_blank\"><img src=\"%IMAGE%\"></a>')";

TEST_F(ServiceStepsTest, BannerStepOutcomes) {
  struct Case {
    const char* name;
    std::string showadd;
    std::string snippet_status;
    std::string snippet;  // %IMAGE% stands for the picture's loopback address
    std::string decoder_error;
    std::string picture;
    std::vector<std::string> banner_calls;  // after the session renewal
    std::vector<std::string> log;           // between the banner's and the pages' log lines
    std::string banner_link;
    bool picture_shown;
  };
  // The third bannerblock value in the table is "---" when no banner is wanted, "nee" when one is
  // shown and "ja" when a step fails; an empty snippet sends no bannerblock at all. "Nee" is not
  // treated as "nee", so the comparison is case-sensitive.
  const std::vector<Case> cases = {
      {"no banner wanted",
       "nee",
       "200 OK",
       kSnippet,
       "",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|---"},
       {},
       "http://www.kranter.test",
       false},
      {"banner shown",
       "ja",
       "200 OK",
       kSnippet,
       "",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|nee"},
       {},
       "http://ad/klik?p=42&a=9",
       true},
      {"Nee is not nee",
       "Nee",
       "200 OK",
       kSnippet,
       "",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|nee"},
       {},
       "http://ad/klik?p=42&a=9",
       true},
      {"snippet fails",
       "",
       "404 Not Found",
       "",
       "",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|ja"},
       {"T:K-7,S-2,pos 3: HTTP/1.1 404 Not Found", "T:K-7,S-2,pos 2: HTTP/1.1 404 Not Found"},
       "http://www.kranter.test",
       false},
      {"decoder refuses",
       "ja",
       "200 OK",
       kSnippet,
       "Unsupported image format",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|ja"},
       {"T:K-7,S-2,pos 2: Unsupported image format"},
       "http://ad/klik?p=42&a=9",
       false},
      {"check refuses before decoding",
       "ja",
       "200 OK",
       kSnippet,
       "",
       kHugeGif,
       {"showadd|K-7", "bannerblock|K-7|ja"},
       {"T:K-7,S-2,pos 2: Bannerafbeelding geweigerd: een beeld van 65535 x 65535 pixels is te groot"},
       "http://ad/klik?p=42&a=9",
       false},
      {"empty snippet", "ja", "200 OK", "", "", kGif, {"showadd|K-7"}, {}, "", false},
      {"short snippet",
       "ja",
       "200 OK",
       "te kort",
       "",
       kGif,
       {"showadd|K-7", "bannerblock|K-7|ja"},
       {"T:K-7,S-2,pos 2: Cannot fetch an empty address"},
       "",
       false},
  };
  // Each case gets its own server, fakes and directory, so no state carries over from one case to
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LoopbackServer server;
    test_support::FakePorts fakes;
    test_support::TempDir dir;
    std::ofstream(dir.path() + "/Kranter_inst.xml") << test_support::SettingsPacket(
        "<ROW naam=\"LogLevel\" waarde=\"1\"/><ROW naam=\"serienummer\" waarde=\"K-7\"/>");
    // The second session reply is the one taken at the timer tick, which is why the banner's log
    // lines carry S-2.
    server.Serve("/soap",
                 {Soap("checkversie", "<return></return><continue>true</continue>"),
                  Soap("serienummer3", "<return>K-7</return>"), Soap("sessienummer", "<nummer>S-1</nummer>"),
                  Soap("sessienummer", "<nummer>S-2</nummer>"),
                  Soap("showadd", "<return>" + c.showadd + "</return>"), Soap("bannerblock", "")});
    std::string snippet = c.snippet;
    // The 7 replaced characters are exactly "%IMAGE%".
    if (size_t at = snippet.find("%IMAGE%"); at != std::string::npos)
      snippet.replace(at, 7, server.Url("/IMG"));
    server.Serve("/imp/pool/js/24396/938039", Http(c.snippet_status, snippet));
    server.Serve("/IMG", Http("200 OK", c.picture));
    Addresses addresses{
        server.Url(""), server.Url("/soap"), server.Url(""), "http://www.kranter.test", "", ""};
    TForm1 form(fakes.ports(), addresses, dir.path() + "/");
    form.SetClock([] { return std::string("T"); });
    form.FormShow();
    // The decoder error is set after FormShow, so it can affect only the picture decoded during
    // the timer tick.
    fakes.image.error = c.decoder_error;
    form.Timer1Timer();

    std::vector<std::string> calls;
    for (const auto& r : server.Requests()) {
      if (r.target == "/soap") calls.push_back(Call(r));
    }
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[3], "sessienummer|S-1|K-7");  // the session held is sent back
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.end()), c.banner_calls);

    std::ifstream in(dir.path() + "/Kranter_log.txt", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), {});
    // 22 is the length of "start ophalen banner" plus its CRLF, so the slice starts on the next
    // line.
    size_t from = log.find("start ophalen banner\r\n") + 22;
    // The slice ends at the "T:" that starts the line holding "start gegevens Dagblik ophalen".
    size_t to = log.rfind("T:", log.find("start gegevens Dagblik ophalen"));
    std::vector<std::string> lines;
    for (size_t at = from, end; at < to && (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(log.substr(at, end - at));
    }
    EXPECT_EQ(lines, c.log);
    EXPECT_EQ(form.BannerLink, c.banner_link);
    // The fake image holds GIF bytes only when the picture was actually handed on to be shown.
    EXPECT_EQ(fakes.image.gif, c.picture_shown ? c.picture : "");
  }
}

TEST_F(ServiceStepsTest, BannerClickReportsAndOpensThePageWithAReferer) {
  WriteSettings("");
  server_.Serve("/soap", {Soap("checkversie", "<return/><continue>true</continue>"),
                          Soap("serienummer3", "<return>K-7</return>"),
                          Soap("sessienummer", "<nummer>S-1</nummer>"), Soap("bannerklik", "")});
  Start();
  // Set directly, without a timer tick, so the click uses a known link.
  form_->BannerLink = "http://ad/klik?p=42&a=9";
  // Cleared so that the first call recorded is the one made by the click.
  fakes_.calls.clear();
  form_->Image1Click();
  // The click reports the session and the p value taken from the link.
  EXPECT_EQ(SoapCalls().back(), "bannerklik|S-1|42");
  EXPECT_EQ(fakes_.calls.front(), "navigate=http://ad/klik?p=42&a=9 header=referer:http://www.kranter.test");
  EXPECT_EQ(fakes_.tabs.tab, 4);
  EXPECT_TRUE(form_->PageOpened);

  // With the service gone the click still opens the page.
  TForm1 offline(fakes_.ports(), {"", "http://127.0.0.1:1/soap", "", "http://www.kranter.test", "", ""},
                 dir_.path() + "/");
  // This form shares the same fakes and directory, but its service is unreachable and no banner
  // link is set.
  offline.FormShow();
  fakes_.calls.clear();
  offline.Image1Click();
  // With no banner link, the click falls back to the site address, which is also sent as the
  // referer.
  EXPECT_EQ(fakes_.calls.front(), "navigate=http://www.kranter.test header=referer:http://www.kranter.test");
}

}  // namespace
}  // namespace kranter::shell
