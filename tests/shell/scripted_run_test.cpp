// A scripted run of the whole form, checked byte for byte against the files,
// the log and what the widgets were told in a recorded run of the program as
// it was before checkpoints went to journals and the list to row numbers
// (tests/shell/golden/). With KRANTER_GOLDEN_OUT set to a directory, the run's
// outputs are written there instead, which is how the golden files were made.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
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

// Loopback ports differ from run to run.
std::string WithoutPorts(std::string text) {
  const std::string host = "127.0.0.1:";
  for (size_t at = text.find(host); at != std::string::npos; at = text.find(host, at + 1)) {
    size_t digits = at + host.size();
    size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    text.replace(digits, end - digits, "PORT");
  }
  return text;
}

ScriptedReply Page(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

std::string Link(int nr, int cat, const std::string& text) {
  return "<a class=\"link\" href=\"/news/" + std::to_string(nr) + "/" + std::to_string(cat) + "/x.html\">" +
         text + "</a>";
}

class ScriptedRun {
 public:
  ScriptedRun(const std::string& dir, test_support::LoopbackServer& site,
              test_support::LoopbackServer& service)
      : form_(fakes_.ports(),
              Addresses{site.Url(""), service.Url("/soap"), site.Url(""), "http://www.kranter.test", "", ""},
              dir + "/") {
    form_.SetClock([] { return std::string("T"); });
  }

  TForm1& form() { return form_; }
  test_support::FakePorts& fakes() { return fakes_; }

  /// The list as shown, one line per row, after the step named `step`.
  void Note(const std::string& step) {
    seen_ += "== " + step + "\n";
    for (int i = 0; i < fakes_.list.RowCount(); ++i) {
      auto row = fakes_.list.Row(i);
      seen_ +=
          row.onderwerp + "|" + row.cat + "|" + row.categorie + "|" + row.nummer + "|" + row.voorkeur + "\n";
    }
    for (const std::string& call : fakes_.calls) seen_ += call + "\n";
    fakes_.calls.clear();
  }
  void Tab(int tab) {
    fakes_.tabs.SetTabIndex(tab);
    form_.TabControl1Change();
    Note("tab " + std::to_string(tab));
  }
  const std::string& seen() const { return seen_; }

 private:
  test_support::FakePorts fakes_;
  TForm1 form_;
  std::string seen_;
};

void ServeCycle(test_support::LoopbackServer& site, int cycle) {
  // Accents, ampersands and quotes, a headline that changes its text, and
  // categories with and without names.
  std::string front = Link(1, 10, "Kaas &amp; brood") + Link(2, 98, "Caf\xE9 \"De Zon\"") +
                      Link(3, 9, cycle == 1 ? "Oud" : "Nieuw <b>kop</b>");
  site.Serve("/", Page(front));
  int nr = 100 * cycle;
  for (const acquire::SectionPage& page : acquire::SectionPages) {
    site.Serve(std::string(page.path),
               Page(Link(nr, 10 + nr % 7, "Sectie " + std::to_string(nr)) + Link(nr + 1, 24, "Ook \\ dit")));
    nr += 2;
  }
}

TEST(ScriptedRunTest, FilesLogAndWidgetsMatchTheRecordedRun) {
  acquire::CategoryNames.Fill();
  test_support::TempDir dir;
  test_support::LoopbackServer site;
  test_support::LoopbackServer service;  // answers every call with a bare 404
  std::ofstream(dir.path() + "/Kranter_inst.xml") << test_support::SettingsPacket(
      "<ROW naam=\"LogLevel\" waarde=\"1\"/><ROW naam=\"cat24\" waarde=\"1\"/>");
  std::string seen;
  std::string log;
  {
    ScriptedRun run(dir.path(), site, service);
    TForm1& form = run.form();
    form.FormShow();
    run.Note("start");
    ServeCycle(site, 1);
    form.Timer1Timer();
    run.Note("cycle 1");
    form.ListView1Click();  // the first new headline is read
    run.Note("click");
    run.Tab(0);
    form.ListView1KeyUp(kKeyDelete);
    run.Note("delete");
    ServeCycle(site, 2);
    form.Timer1Timer();
    run.Note("cycle 2");
    form.MarkeerAlsOnGelezenClick();
    run.Note("mark all");
    run.Tab(2);
    run.Tab(1);
    form.ListView1KeyUp(kKeyEnter);
    run.Note("enter");
    run.Tab(2);
    form.FormClose();
    EXPECT_TRUE(form.CloseTables().empty());
    run.Note("end");
    seen = run.seen();
    log = ReadFile(dir.path() + "/Kranter_log.txt");
  }
  // A second run that loads the files and adds one headline.
  {
    ScriptedRun run(dir.path(), site, service);
    run.form().FormShow();
    site.Serve("/", Page(Link(1, 10, "Kaas &amp; brood") + Link(7, 10, "Erbij")));
    run.form().Timer1Timer();
    run.Tab(2);
    run.form().FormClose();
    EXPECT_TRUE(run.form().CloseTables().empty());
    run.Note("second run");
    seen += run.seen();
    log += ReadFile(dir.path() + "/Kranter_log.txt");
  }
  const std::pair<const char*, std::string> outputs[] = {
      {"Kranter_data2.xml", ReadFile(dir.path() + "/Kranter_data2.xml")},
      {"Kranter_pref.xml", ReadFile(dir.path() + "/Kranter_pref.xml")},
      {"Kranter_inst.xml", ReadFile(dir.path() + "/Kranter_inst.xml")},
      {"Kranter_log.txt", WithoutPorts(log)},
      {"widgets.txt", WithoutPorts(seen)}};
  if (const char* out = std::getenv("KRANTER_GOLDEN_OUT")) {
    for (const auto& [name, bytes] : outputs)
      std::ofstream(std::string(out) + "/" + name, std::ios::binary) << bytes;
    GTEST_SKIP() << "golden files written to " << out;
  }
#ifdef KRANTER_TEST_SOURCE_DIR
  for (const auto& [name, bytes] : outputs) {
    std::string golden = ReadFile(std::string(KRANTER_TEST_SOURCE_DIR) + "/shell/golden/" + name);
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(bytes, golden) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4)
      << "only the three data files and the log are left";
#endif
}

}  // namespace
}  // namespace kranter::shell
