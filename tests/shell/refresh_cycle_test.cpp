#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "acquire/categories.h"
#include "shell/form.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/loopback_server.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

using test_support::ReadFile;

using test_support::ScriptedReply;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

ScriptedReply Page(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

std::string Link(int nr, int cat, const std::string& text) {
  return "<a class=\"link\" href=\"/news/" + std::to_string(nr) + "/" + std::to_string(cat) + "/x.html\">" +
         text + "</a>";
}

class RefreshCycleTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  test_support::LoopbackServer site_;
  test_support::LoopbackServer service_;  // answers every call with a bare 404
  test_support::FakePorts fakes_;
  std::unique_ptr<TForm1> form_;

  void SetUp() override {
    std::ofstream(dir_.path() + "/Kranter_inst.xml")
        << test_support::SettingsPacket("<ROW naam=\"LogLevel\" waarde=\"1\"/>");
    Addresses addresses{
        site_.Url(""), service_.Url("/soap"), site_.Url(""), "http://www.kranter.test", "", ""};
    form_ = std::make_unique<TForm1>(fakes_.ports(), addresses, dir_.path() + "/");
    form_->SetClock([] { return std::string("T"); });
    form_->FormShow();
    site_.Serve("/", Page(Link(1, 10, "Een") + Link(2, 98, "Twee")));
    int nr = 100;
    for (const acquire::SectionPage& page : acquire::SectionPages) {
      site_.Serve(std::string(page.path), Page(Link(nr, 10, "Sectie " + std::to_string(nr))));
      ++nr;
    }
    fakes_.calls.clear();
  }

  std::vector<std::string> LogLines() {
    std::string log = ReadFile(dir_.path() + "/Kranter_log.txt");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(log.substr(at, end - at));
    }
    return lines;
  }
};

TEST_F(RefreshCycleTest, AFullCycleStoresTheNinePagesAndArmsTheNextOne) {
  form_->Timer1Timer();
  std::vector<std::string> requested;
  for (const auto& r : site_.Requests()) requested.push_back(r.target);
  std::vector<std::string> expected = {"/"};
  for (const auto& page : acquire::SectionPages) expected.push_back(std::string(page.path));
  EXPECT_EQ(requested, expected);

  // The service is down for the whole run: its steps are logged and the pages still come.
  const std::string down = "Not Found (404) - '" + service_.Url("/soap") + "'";
  EXPECT_THAT(LogLines(),
              ElementsAreArray(std::vector<std::string>{
                  "T:,,start programma", "T:,,pos 4: " + down, "T:,,pos 5: " + down, "T:,,einde Formshow",
                  "T:,,begin Timer1Timer", "T:,,pos 6: " + down, "T:,,start ophalen banner",
                  "T:,,pos 8: " + down, "T:,,start gegevens Dagblik ophalen",
                  "T:,,na eerste pagina Dagblik opgehaald te hebben", "T:,,einde Timer1Timer"}));
  std::vector<std::string> progress;
  for (const std::string& call : fakes_.calls) {
    if (call.rfind("progress=", 0) == 0) progress.push_back(call.substr(9));
  }
  EXPECT_EQ(progress, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(fakes_.window.title, "Kranter - 10 nieuwe berichten");
  EXPECT_EQ(fakes_.timer.interval, 300000);
  EXPECT_TRUE(fakes_.timer.enabled);
  EXPECT_EQ(fakes_.list.rows.size(), 10u);  // the current tab was redrawn

  // The cycle's changes are on disk already, as a kill now would need them: in
  // the journals, while the data files wait for the end of the run.
  const std::string data2 = dir_.path() + "/Kranter_data2.xml";
  const std::string pref = dir_.path() + "/Kranter_pref.xml";
  EXPECT_FALSE(std::filesystem::exists(data2));
  EXPECT_TRUE(std::filesystem::exists(data2 + ".journal"));
  test_support::FakePorts again;
  TForm1 restarted(again.ports(), Addresses{site_.Url(""), service_.Url("/soap"), site_.Url(""), "", "", ""},
                   dir_.path() + "/");
  restarted.FormShow();
  restarted.FormClose();
  EXPECT_TRUE(restarted.CloseTables().empty());
  EXPECT_THAT(ReadFile(data2), HasSubstr("onderwerp=\"Sectie 107\""));
  EXPECT_THAT(ReadFile(pref), HasSubstr("<ROW cat=\"10\" aantal=\"9\" gelezen=\"0\"/>"));
  EXPECT_FALSE(std::filesystem::exists(data2 + ".journal"));
}

// Another program writes the headlines' file during the run: its version is
// kept beside ours, at the next checkpoint and at the end, and the log says so.
TEST_F(RefreshCycleTest, AnotherProgramsDataFileIsKeptBesideOursAndOursIsWritten) {
  namespace fs = std::filesystem;
  const std::string data2 = dir_.path() + "/Kranter_data2.xml";
  auto kept = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind("Kranter_data2.xml.extern-", 0) == 0) names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::ofstream(data2) << "van een ander programma";
  form_->Timer1Timer();
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(ReadFile(kept()[0]), "van een ander programma");
  EXPECT_THAT(ReadFile(data2), HasSubstr("onderwerp=\"Sectie 107\""));  // ours, in its place at once
  // Emptied again before the end, with nothing changed since.
  std::ofstream(data2, std::ios::trunc).flush();
  form_->FormClose();
  EXPECT_TRUE(form_->CloseTables().empty());
  ASSERT_EQ(kept().size(), 2u);
  EXPECT_EQ(ReadFile(kept()[1]), "");
  EXPECT_THAT(ReadFile(data2), HasSubstr("onderwerp=\"Sectie 107\""));
  std::vector<std::string> notices;
  for (const std::string& line : LogLines()) {
    if (line.find("buiten Kranter veranderd") != std::string::npos) notices.push_back(line);
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_THAT(notices[0], HasSubstr("bewaard als " + fs::path(kept()[0]).filename().string()));
  // The next start finds every headline and nothing to report.
  test_support::FakePorts again;
  TForm1 restarted(again.ports(), Addresses{site_.Url(""), service_.Url("/soap"), site_.Url(""), "", "", ""},
                   dir_.path() + "/");
  restarted.FormShow();
  EXPECT_EQ(restarted.nieuws.RecordCount(), 10);
  EXPECT_THAT(ReadFile(dir_.path() + "/Kranter_log.txt"), Not(HasSubstr("herstel")));
}

TEST_F(RefreshCycleTest, AFailingSectionPageSkipsTheRestOfTheCycle) {
  site_.Serve("/rubriek.jsp?n=224&c=50",
              ScriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
  form_->Timer1Timer();
  EXPECT_EQ(site_.Requests().size(), 4u);  // sections four to eight are not fetched
  EXPECT_EQ(fakes_.progress.position, 3);
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "T:,,pos 9: HTTP/1.1 404 Not Found");
  EXPECT_EQ(lines.back(), "T:,,einde Timer1Timer");
  EXPECT_EQ(fakes_.window.title, "Kranter - 4 nieuwe berichten");
  EXPECT_TRUE(fakes_.timer.enabled);
}

TEST_F(RefreshCycleTest, AnUnreachableSiteLogsTheSocketErrorOnTwoLines) {
  Addresses addresses{"http://127.0.0.1:1", service_.Url("/soap"), "", "", "", ""};
  test_support::FakePorts fakes;
  TForm1 form(fakes.ports(), addresses, dir_.path() + "/");
  form.SetClock([] { return std::string("T"); });
  form.FormShow();
  form.Timer1Timer();
  EXPECT_THAT(ReadFile(dir_.path() + "/Kranter_log.txt"),
              HasSubstr("T:,,pos 9: Socket Error # 111\r\nConnection refused\r\nT:,,einde Timer1Timer\r\n"));
  EXPECT_EQ(fakes.window.title, "Kranter - 0 nieuwe berichten");
}

TEST_F(RefreshCycleTest, TheListTabsFilterIsInForceAfterTheCycle) {
  fakes_.tabs.tab = 2;
  form_->TabControl1Change();
  form_->Timer1Timer();
  EXPECT_EQ(form_->nieuws.filter_text(), "status='gelezen'");
  EXPECT_TRUE(form_->nieuws.filtered());
  EXPECT_EQ(fakes_.window.title, "Kranter - 10 nieuwe berichten");
}

// On the pages without a list nothing redraws the filter: counting the new
// headlines puts it back as the pages' parsing left it (text of the last
// list, switched off).
TEST_F(RefreshCycleTest, CountingNewHeadlinesLeavesTheFilterAsItWas) {
  fakes_.tabs.tab = 2;
  form_->TabControl1Change();
  for (int tab : {3, 4, 5, 6}) {
    fakes_.tabs.tab = tab;
    form_->TabControl1Change();
    form_->Timer1Timer();
    EXPECT_EQ(form_->nieuws.filter_text(), "status='gelezen'") << tab;
    EXPECT_FALSE(form_->nieuws.filtered()) << tab;
  }
}

// The timer is off for the whole cycle and armed again for five minutes at its end.
TEST_F(RefreshCycleTest, TheTimerIsOffWhileTheCycleRuns) {
  form_->Timer1Timer();
  std::vector<std::string> timer_calls;
  for (const std::string& call : fakes_.calls) {
    if (call.rfind("timer ", 0) == 0 || call.rfind("interval=", 0) == 0 || call == "progress=0") {
      timer_calls.push_back(call);
    }
  }
  EXPECT_EQ(timer_calls,
            (std::vector<std::string>{"timer off", "interval=300000", "progress=0", "timer on"}));
}

// A checkpoint that cannot be written is logged; the changes stay in memory
// and reach the file at the orderly end.
TEST_F(RefreshCycleTest, AFailedCheckpointIsLoggedAndNothingIsLost) {
  std::filesystem::create_directory(dir_.path() + "/Kranter_data2.xml.journal");  // no file can go there
  form_->Timer1Timer();
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], ::testing::StartsWith("T:,,opslaan tussendoor mislukt: "));
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Kranter_data2.xml.journal"));
  std::filesystem::remove(dir_.path() + "/Kranter_data2.xml.journal");
  form_->FormClose();
  EXPECT_TRUE(form_->CloseTables().empty());
  EXPECT_THAT(ReadFile(dir_.path() + "/Kranter_data2.xml"), HasSubstr("onderwerp=\"Sectie 107\""));
}

TEST_F(RefreshCycleTest, CookiesOfTheSiteGoWithLaterRequests) {
  site_.Serve("/",
              ScriptedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: bezoek=7; path=/\r\nContent-Length: 0\r\n\r\n"});
  form_->Timer1Timer();
  form_->Timer1Timer();
  std::vector<test_support::RecordedRequest> requests = site_.Requests();
  ASSERT_EQ(requests.size(), 18u);
  EXPECT_THAT(requests[0].bytes, ::testing::Not(HasSubstr("Cookie:")));
  for (size_t i = 1; i < requests.size(); ++i)
    EXPECT_THAT(requests[i].bytes, HasSubstr("Cookie: bezoek=7\r\n"));
}

}  // namespace
}  // namespace kranter::shell
