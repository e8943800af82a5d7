/*
 * Tests TForm1's start-up and shutdown against fake ports and a temporary directory. FormShow
 * reads the settings and data files and sets up the window. CloseTables writes the files back
 * after FormClose and returns one text per failed save. Logging, proxy credentials and the title's
 * count are checked along the way, with a fixed clock so log lines are exact.
 */
#include "shell/form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/error.h"
#include "test_support/fake_ports.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

using test_support::ReadFile;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

// The settings file's fixed header: a DATAPACKET with two string fields, naam and waarde.
// WriteSettings splices rows between it and the closing tags.
const char kSettingsHead[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"waarde\" "
    "fieldtype=\"string\" WIDTH=\"100\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";

class FormTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  // Declared after dir_, so the temporary directory exists when this initialiser runs; in-class
  // initialisers follow declaration order.
  std::string exe_dir_ = dir_.path() + "/";
  test_support::FakePorts fakes_;
  Addresses addresses_{"http://127.0.0.1:1",      "http://127.0.0.1:1/soap",       "http://127.0.0.1:1",
                       "http://www.kranter.test", "http://www.kranter.test/forum", "info@kranter.test"};

  std::unique_ptr<TForm1> NewForm() {
    // Every form gets this clock, so every log line starts with the same stamp.
    auto form = std::make_unique<TForm1>(fakes_.ports(), addresses_, exe_dir_);
    form->SetClock([] { return std::string("8-12-2026 9:05:03"); });
    return form;
  }
  void WriteSettings(const std::string& rows) {
    std::ofstream(exe_dir_ + "Kranter_inst.xml", std::ios::binary)
        << kSettingsHead << rows << "</ROWDATA></DATAPACKET>";
  }
  std::string Path(const char* file) const { return exe_dir_ + file; }
};

TEST_F(FormTest, FirstRunCreatesEverythingAndRestoresNothing) {
  auto form = NewForm();
  // The constructor arms the timer for a minute, before FormShow runs.
  EXPECT_EQ(fakes_.timer.interval, 60000);
  EXPECT_TRUE(fakes_.timer.enabled);
  fakes_.calls.clear();
  form->FormShow();
  // The exact order is checked: the list is filled and titled before it gets focus, and the
  // interval is set to 1000 last. With no settings, no position calls are made.
  EXPECT_THAT(fakes_.calls, ElementsAre("mark_all off", "options hidden", "browser hidden", "list shown",
                                        "rows=0", "label2=0", "title=Kranter - 0 nieuwe berichten",
                                        "list focus", "navigate=about:blank", "interval=1000"));
  EXPECT_TRUE(std::filesystem::exists(Path("Kranter_log.txt")));
  EXPECT_EQ(form->BannerLink, "http://www.kranter.test");

  form->FormClose();
  // An empty result means all three files below were written.
  EXPECT_TRUE(form->CloseTables().empty());
  for (const char* file : {"Kranter_data2.xml", "Kranter_pref.xml"}) {
    EXPECT_THAT(ReadFile(Path(file)), HasSubstr("<ROWDATA></ROWDATA></DATAPACKET>")) << file;
  }
  std::string settings = ReadFile(Path("Kranter_inst.xml"));
  // Defaults are written even on a first run: the proxy fields are stored empty, and LogLevel is
  // the last row.
  for (const char* row :
       {"<ROW naam=\"MainTop\" waarde=\"10\"/>", "<ROW naam=\"MainState\" waarde=\"0\"/>",
        "<ROW naam=\"Fontsize\" waarde=\"8\"/>", "<ROW naam=\"proxy\" waarde=\"\"/>",
        "<ROW naam=\"proxyusername\" waarde=\"\"/>", "<ROW naam=\"LogLevel\" waarde=\"0\"/></ROWDATA>"}) {
    EXPECT_THAT(settings, HasSubstr(row));
  }
  // With LogLevel 0 the log file is created but stays empty.
  EXPECT_EQ(ReadFile(Path("Kranter_log.txt")), "");
}

TEST_F(FormTest, RestoresOnlyNonZeroAndNonEmptyValues) {
  // MainTop is stored as 0 and the width is absent, so neither may be applied. The colour
  // $000000FF is read as hex and applied as 255.
  WriteSettings(
      "<ROW naam=\"MainTop\" waarde=\"0\"/><ROW naam=\"MainLeft\" waarde=\"33\"/>"
      "<ROW naam=\"MainHeight\" waarde=\"500\"/><ROW naam=\"MainState\" waarde=\"2\"/>"
      "<ROW naam=\"Fontsize\" waarde=\"12\"/><ROW naam=\"Achtergrondkleur\" waarde=\"$000000FF\"/>"
      "<ROW naam=\"proxy\" waarde=\"proxy.test\"/><ROW naam=\"proxypoort\" waarde=\"8080\"/>");
  auto form = NewForm();
  fakes_.calls.clear();
  form->FormShow();
  EXPECT_THAT(fakes_.calls, IsSupersetOf({"left=33", "height=500", "state=2", "fontsize=12", "color=255"}));
  for (const std::string& call : fakes_.calls) {
    EXPECT_NE(call.rfind("top=", 0), 0u) << "a stored 0 must not be applied";
    EXPECT_NE(call.rfind("width=", 0), 0u) << "an absent value must not be applied";
  }
  EXPECT_EQ(form->IdHTTP1.proxy.host, "proxy.test");
  EXPECT_EQ(form->IdHTTP1.proxy.port, 8080);
}

TEST_F(FormTest, ProxyCredentialsSurviveARestart) {
  // The name holds control bytes, so the scrambled storage must return raw bytes unchanged, not
  // just printable text.
  const std::string user = std::string("gebruiker \x01\x7f ", 13);
  const std::string password(64, '\x19');  // scrambles to a zero byte first
  {
    auto form = NewForm();
    form->FormShow();
    form->IdHTTP1.proxy.username = user;
    form->IdHTTP1.proxy.password = password;
    form->FormClose();
    ASSERT_TRUE(form->CloseTables().empty());
  }
  auto form = NewForm();
  form->FormShow();
  EXPECT_EQ(form->IdHTTP1.proxy.username, user);
  EXPECT_EQ(form->IdHTTP1.proxy.password, password);
}

TEST_F(FormTest, LogLinesWhenLogLevelIsOn) {
  // A non-zero LogLevel turns logging on. The serial number follows the stamp in each line, and
  // SessionNumber fills the next field once it is set.
  WriteSettings("<ROW naam=\"LogLevel\" waarde=\"7\"/><ROW naam=\"serienummer\" waarde=\"4711\"/>");
  auto form = NewForm();
  form->FormShow();
  form->SessionNumber = "99";
  form->WriteLog("twee\r\nregels");
  form->FormClose();
  // The service is unreachable, so the start-up calls logged as pos 4 and pos 5 fail, each
  // followed by the URL, the SOAPAction and the method name.
  const std::string down = " - URL:http://127.0.0.1:1/soap - SOAPAction:urn:KranterIntf-IKranter#";
  // The service's failures carry libcurl's text, whatever its wording, then ours.
  const std::string log = ReadFile(Path("Kranter_log.txt"));
  // Escaping . : / # and - in down makes the URL match literally, while [^\r\n]+ takes whatever
  // error text precedes it. The text passed to WriteLog keeps its CR LF unchanged.
  const std::regex expected(
      "8-12-2026 9:05:03:4711,,start programma\r\n"
      "8-12-2026 9:05:03:4711,,pos 4: [^\r\n]+" +
      std::regex_replace(down, std::regex(R"([.:/#-])"), R"(\$&)") +
      "checkversie\r\n"
      "8-12-2026 9:05:03:4711,,pos 5: [^\r\n]+" +
      std::regex_replace(down, std::regex(R"([.:/#-])"), R"(\$&)") +
      "serienummer3\r\n"
      "8-12-2026 9:05:03:4711,,einde Formshow\r\n"
      "8-12-2026 9:05:03:4711,99,twee\r\nregels\r\n"
      "8-12-2026 9:05:03:4711,99,einde programma \\(begin FormCLose\\)\r\n"
      "8-12-2026 9:05:03:4711,99,einde programma \\(einde FormClose\\)\r\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;

  // The next start empties the log again.
  form->CloseTables();
  auto again = NewForm();
  // Written after the form is constructed but before FormShow, which reads it; the log is emptied
  // even with logging off.
  WriteSettings("<ROW naam=\"LogLevel\" waarde=\"0\"/>");
  again->FormShow();
  EXPECT_EQ(ReadFile(Path("Kranter_log.txt")), "");
}

TEST_F(FormTest, ABrokenDataFileEndsStartUpAndIsNotOverwritten) {
  // A truncated packet makes FormShow throw the reader's own message.
  std::ofstream(Path("Kranter_data2.xml")) << "<DATAPACKET><ROWDATA";
  std::ofstream(Path("Kranter_log.txt")) << "T:1,2,einde programma (einde FormClose)\r\n";  // logging was on
  auto form = NewForm();
  try {
    form->FormShow();
    FAIL() << "start-up went on";
  } catch (const KranterError& e) {
    EXPECT_STREQ(e.what(), "Mismatch in datapacket.");
  }
  EXPECT_EQ(fakes_.timer.interval, 60000);  // the cycle still starts after a minute
  // CloseTables reports no failures, yet the broken data file keeps its bytes and no preferences
  // file is written.
  EXPECT_TRUE(form->CloseTables().empty());
  EXPECT_EQ(ReadFile(Path("Kranter_data2.xml")), "<DATAPACKET><ROWDATA");
  EXPECT_FALSE(std::filesystem::exists(Path("Kranter_pref.xml")));
  // The box has the reader's text; the log says which file it was.
  EXPECT_EQ(ReadFile(Path("Kranter_log.txt")),
            "T:1,2,einde programma (einde FormClose)\r\n8-12-2026 9:05:03:,,Kranter_data2.xml: Mismatch in "
            "datapacket.\r\n");
}

TEST_F(FormTest, AFailedSaveAtTheEndIsReported) {
  auto form = NewForm();
  form->FormShow();
  form->FormClose();
  // Removing the directory after FormClose makes all three saves fail. The settings file's failure
  // comes third and carries the system error text.
  std::filesystem::remove_all(dir_.path());  // the directory is gone
  std::vector<std::string> failures = form->CloseTables();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_THAT(failures[2], HasSubstr("Kranter_inst.xml"));
  EXPECT_THAT(failures[2], HasSubstr("No such file or directory"));
}

TEST_F(FormTest, NewCountTitle) {
  auto form = NewForm();
  // A count of one takes the singular wording; zero and larger counts take the plural.
  const std::vector<std::pair<int, std::string>> cases = {{0, "Kranter - 0 nieuwe berichten"},
                                                          {1, "Kranter - 1 nieuw bericht"},
                                                          {2, "Kranter - 2 nieuwe berichten"}};
  for (const auto& [count, title] : cases) {
    form->ShowNewCount(count);
    EXPECT_EQ(fakes_.window.title, title);
  }
}

}  // namespace
}  // namespace kranter::shell
