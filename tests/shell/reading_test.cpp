/*
 * Tests reading headlines in TForm1. List clicks and keys change a headline's status and its
 * category's read counter. Tab changes refilter the list and redraw the browser page. The options
 * page edits the proxy, font and colour settings. SetUp shows the form once, so every test starts
 * from empty tables in a fresh directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "shell/form.h"
#include "test_support/fake_ports.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class ReadingTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  test_support::FakePorts fakes_;
  Addresses addresses_{
      "http://dagblik.test", "", "", "http://www.kranter.test", "http://www.kranter.test/forum",
      "info@kranter.test"};
  // Built from fakes_, addresses_ and dir_, which are declared above it and so are ready first.
  TForm1 form_{fakes_.ports(), addresses_, dir_.path() + "/"};

  void SetUp() override { form_.FormShow(); }

  void News(int nr, int cat, const char* text, const char* status = "nieuw") {
    test_support::AddNews(form_.nieuws, nr, cat, text, status);
  }

  void Counter(int cat, int aantal, int gelezen) {
    test_support::AddCounter(form_.voorkeuren, cat, aantal, gelezen);
  }

  void ShowTab(int tab) {
    fakes_.tabs.tab = tab;
    form_.TabControl1Change();
  }
  std::string Status(int nr) {
    form_.nieuws.SetFiltered(false);
    // Filtering is switched off first, so Locate finds a headline whatever the current tab hides.
    // "(none)" marks a missing row.
    return form_.nieuws.Locate("nr", nr) ? form_.nieuws.FieldByName("status").AsText() : "(none)";
  }
  int Gelezen(int cat) {
    // -1 marks a category with no counter row.
    return form_.voorkeuren.Locate("cat", cat) ? form_.voorkeuren.FieldByName("gelezen").AsInt() : -1;
  }
  std::string Page() {
    std::string all;
    for (const auto& p : fakes_.browser.page) all += p;
    return all;
  }
};

TEST_F(ReadingTest, OpeningTheOnlyNewHeadlineCountsItAsRead) {
  News(12345, 10, "Kaas & brood");
  Counter(10, 4, 1);
  ShowTab(0);
  ASSERT_EQ(fakes_.list.selected, 0);
  EXPECT_TRUE(fakes_.mark_all.enabled);
  fakes_.calls.clear();
  form_.ListView1Click();
  // The click navigates to an address built from the first site address plus the headline's nr and
  // cat, then switches to tab 4.
  EXPECT_EQ(fakes_.calls.front(), "navigate=http://dagblik.test/news.jsp?n=12345&c=10");
  EXPECT_EQ(fakes_.tabs.tab, 4);
  EXPECT_TRUE(form_.PageOpened);
  EXPECT_THAT(fakes_.calls, Not(Contains("write page")));  // the article stays in the view
  EXPECT_EQ(Status(12345), "gelezen");
  EXPECT_EQ(Gelezen(10), 2);  // 25 % becomes 50 %

  ShowTab(0);
  // Back on tab 0 the read headline is gone, so the list, the count, the title and the mark-all
  // button all show none.
  EXPECT_TRUE(fakes_.list.rows.empty());
  EXPECT_EQ(fakes_.window.title, "Kranter - 0 nieuwe berichten");
  EXPECT_FALSE(fakes_.mark_all.enabled);
  EXPECT_EQ(fakes_.label2.text, "0");

  // Opening it again from the read list counts nothing.
  ShowTab(2);
  form_.ListView1KeyUp(kKeyEnter);  // Enter is a click
  EXPECT_EQ(fakes_.tabs.tab, 4);
  EXPECT_EQ(Gelezen(10), 2);
}

TEST_F(ReadingTest, ReadingFromNotInterestingCountsWithoutACounterRow) {
  // An ongelezen headline is listed on tab 1. No counter row exists for category 99, and reading
  // it creates none.
  News(7, 99, "Archief", "ongelezen");
  ShowTab(1);
  form_.ListView1Click();
  EXPECT_EQ(Status(7), "gelezen");
  EXPECT_EQ(Gelezen(99), -1);
}

TEST_F(ReadingTest, DeleteSetsTheSelectedHeadlineAsideOnTheNewListOnly) {
  News(1, 10, "een");
  News(2, 10, "twee");
  ShowTab(0);
  // Delete sets the selected headline to ongelezen and leaves the next row selected at index 0. On
  // tab 1 the same key changes nothing.
  form_.ListView1KeyUp(kKeyDelete);
  EXPECT_EQ(Status(1), "ongelezen");
  ASSERT_EQ(fakes_.list.rows.size(), 1u);
  EXPECT_EQ(fakes_.list.selected, 0);
  EXPECT_EQ(fakes_.list.rows.Row(0).nummer, "2");

  ShowTab(1);
  form_.ListView1KeyUp(kKeyDelete);
  EXPECT_EQ(Status(1), "ongelezen");
  EXPECT_EQ(fakes_.list.rows.size(), 1u);
}

TEST_F(ReadingTest, MarkAllMovesEveryNewHeadlineWithOneCommit) {
  News(1, 10, "een");
  News(2, 10, "twee", "gelezen");
  News(3, 11, "drie");
  ShowTab(0);
  int64_t posts = form_.nieuws.modification_count();
  // Only the two nieuw headlines change, with two modifications and nothing left pending; the
  // gelezen one keeps its status.
  form_.MarkeerAlsOnGelezenClick();
  EXPECT_EQ(form_.nieuws.modification_count(), posts + 2);
  EXPECT_EQ(form_.nieuws.pending_count(), 0u);
  EXPECT_EQ(Status(1), "ongelezen");
  EXPECT_EQ(Status(2), "gelezen");
  EXPECT_EQ(Status(3), "ongelezen");
  EXPECT_FALSE(fakes_.mark_all.enabled);
  EXPECT_EQ(fakes_.window.title, "Kranter - 0 nieuwe berichten");
}

TEST_F(ReadingTest, ArticleTabShowsTheNoticeUntilAnArticleIsOpened) {
  // Tab 4 shows a notice linking to the site until an article is opened; after that, returning to
  // tab 4 writes no page. Visiting tab 6, which shows the serial number, brings the notice back on
  // tab 4.
  ShowTab(4);
  EXPECT_THAT(Page(), HasSubstr("<A HREF=\"http://dagblik.test\">Dagblik</A>."));
  News(5, 10, "vijf");
  ShowTab(0);
  form_.ListView1Click();
  fakes_.browser.page.clear();
  ShowTab(0);
  ShowTab(4);
  EXPECT_TRUE(fakes_.browser.page.empty());  // the article is still shown
  form_.settings.SetSerienummer("4711");
  ShowTab(6);
  EXPECT_THAT(Page(), HasSubstr("<BR>serienummer: 4711<P>"));
  ShowTab(4);
  EXPECT_THAT(Page(), HasSubstr("Dagblik</A>."));
}

TEST_F(ReadingTest, TicksAreReadBackWhenTheCategoriesTabIsLeftOrRedrawn) {
  Counter(10, 1, 0);
  Counter(20, 1, 0);
  form_.settings.SetCategoryUnticked(20, true);
  ShowTab(3);
  EXPECT_THAT(Page(), HasSubstr("NAME=\"c20\" >"));
  // Only c plus a category with a counter row takes effect: c10 becomes unticked and c20 ticked.
  // xyz, the empty name and c30 store nothing.
  fakes_.browser.check_boxes = {
      {"c10", false, true}, {"c20", true, true}, {"xyz", true, true}, {"c30", true, false}, {"", true, true}};
  ShowTab(3);  // a redraw while the tab stays current stores the ticks too
  EXPECT_TRUE(form_.settings.IsCategoryUnticked(10));
  EXPECT_FALSE(form_.settings.IsCategoryUnticked(20));
  EXPECT_EQ(form_.settings.GetSetting("cat30"), "");
  EXPECT_THAT(Page(), HasSubstr("NAME=\"c10\" >"));

  fakes_.browser.check_boxes = {{"c10", true, true}};
  // Leaving tab 3 reads the boxes once more; moving between the other tabs reads none.
  ShowTab(0);
  EXPECT_FALSE(form_.settings.IsCategoryUnticked(10));
  fakes_.calls.clear();
  ShowTab(1);
  EXPECT_THAT(fakes_.calls, Not(Contains("read check boxes")));
}

TEST_F(ReadingTest, OptionsPageFillsAndAppliesWhatIsStored) {
  form_.IdHTTP1.proxy = {"proxy.test", 8080, "jan", "geheim"};
  ShowTab(5);
  // The page is filled from the current proxy and the default font size 8.
  EXPECT_EQ(fakes_.options.values.fontsize, "8");
  EXPECT_EQ(fakes_.options.values.proxypoort, "8080");
  EXPECT_EQ(fakes_.options.values.proxy_password, "geheim");

  // Any size is applied as given, 1 included, and stored as text.
  form_.fontsizeChange("1");
  EXPECT_EQ(fakes_.list.font_size, 1);
  form_.fontsizeChange("12");
  EXPECT_EQ(fakes_.list.font_size, 12);
  EXPECT_EQ(form_.settings.GetSetting("Fontsize"), "12");

  // The port text must be a whole integer. Empty or partly numeric text throws and leaves the port
  // unchanged, while "0" is accepted.
  for (const char* bad : {"", "80a"}) {
    try {
      form_.ProxypoortChange(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const KranterError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(form_.IdHTTP1.proxy.port, 8080);
  form_.ProxypoortChange("0");
  EXPECT_EQ(form_.IdHTTP1.proxy.port, 0);

  // The colour is stored as "$" plus eight upper-case hex digits of the full value, high byte
  // included.
  form_.ColorBox1Change(0xFF000005);
  EXPECT_EQ(form_.settings.GetSetting("Achtergrondkleur"), "$FF000005");
  form_.ColorBox1Change(0x000000FF);
  EXPECT_EQ(form_.settings.GetSetting("Achtergrondkleur"), "$000000FF");
  EXPECT_EQ(fakes_.list.color, 0x000000FFu);

  // The host text is cut to its first 100 characters.
  form_.ProxyChange(std::string(120, 'p'));
  EXPECT_EQ(form_.IdHTTP1.proxy.host, std::string(100, 'p'));
  form_.ProxyUsernameChange("piet");
  EXPECT_EQ(form_.IdHTTP1.proxy.username, "piet");
  EXPECT_NE(form_.settings.GetSetting("proxyusername"), "piet");  // stored scrambled
}

}  // namespace
}  // namespace kranter::shell
