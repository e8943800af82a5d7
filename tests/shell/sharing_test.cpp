// Two forms, each with its own data directory, sharing one folder as on a
// network share: what the user does on one shows on the other after the
// folder-changed event, with the title and lists brought up to date and no
// notification raised.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "shell/form.h"
#include "test_support/fake_ports.h"
#include "test_support/table_rows.h"
#include "test_support/temp_dir.h"

namespace kranter::shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class FakeSharedFolder : public SharedFolderPort {
 public:
  std::string watched;
  bool step_asked = false;
  void Watch(const std::string& folder) override { watched = folder; }
  void ScheduleStep() override { step_asked = true; }
};

struct Computer {
  test_support::TempDir dir;
  test_support::FakePorts fakes;
  FakeSharedFolder shared;
  std::unique_ptr<TForm1> form;

  Computer() {
    FormPorts ports = fakes.ports();
    ports.shared = &shared;
    form = std::make_unique<TForm1>(ports, Addresses{"http://dagblik.test", "", "", "", "", ""},
                                    dir.path() + "/");
    form->FormShow();
  }
  /// The desktop's follow-up steps, until the work is done.
  void Settle() {
    for (int i = 0; i < 1000 && shared.step_asked; ++i) {
      shared.step_asked = false;
      form->SharedFolderStep();
    }
  }
  void Share(const std::string& folder) {
    form->SynchronisatiemapChange(folder);
    Settle();
  }
  void ShowTab(int tab) {
    fakes.tabs.tab = tab;
    form->TabControl1Change();
  }
  std::string Status(int nr) {
    form->nieuws.SetFiltered(false);
    return form->nieuws.Locate("nr", nr) ? form->nieuws.FieldByName("status").AsText() : "(none)";
  }
};

TEST(SharingTest, AHeadlineReadOnOneComputerIsReadOnTheOther) {
  test_support::TempDir folder;
  Computer a, b;
  test_support::AddNews(a.form->nieuws, 1, 10, "Kabinet valt", "nieuw");
  test_support::AddNews(a.form->nieuws, 2, 10, "Storm", "nieuw");
  test_support::AddCounter(a.form->voorkeuren, 10, 2, 0);
  a.Share(folder.path());
  EXPECT_EQ(a.shared.watched, folder.path());

  // The second computer starts with the first one's history.
  b.ShowTab(kTabNieuw);
  b.Share(folder.path());
  EXPECT_EQ(b.fakes.list.rows.size(), 2u);
  EXPECT_EQ(b.fakes.window.title, "Kranter - 2 nieuwe berichten");
  EXPECT_TRUE(b.fakes.notifier.notices.empty());

  a.ShowTab(kTabNieuw);
  a.form->ListView1Click();  // the first row of the list
  const int read = a.Status(1) == "gelezen" ? 1 : 2;
  ASSERT_EQ(a.Status(read), "gelezen");
  // At once in the folder: the other computer reads it at its folder-changed event.
  b.form->SharedFolderChanged();
  b.Settle();
  EXPECT_EQ(b.Status(read), "gelezen");
  EXPECT_EQ(b.fakes.list.rows.size(), 1u);
  EXPECT_EQ(b.fakes.window.title, "Kranter - 1 nieuw bericht");
  EXPECT_TRUE(b.fakes.notifier.notices.empty());
  ASSERT_TRUE(b.form->voorkeuren.Locate("cat", 10));
  EXPECT_EQ(b.form->voorkeuren.FieldByName("gelezen").AsInt(), 1);

  // Delete on the other one comes back.
  b.ShowTab(kTabNieuw);
  b.form->ListView1KeyUp(kKeyDelete);
  a.form->SharedFolderChanged();
  a.Settle();
  EXPECT_EQ(a.Status(3 - read), "ongelezen");

  b.ShowTab(kTabOpties);
  EXPECT_EQ(b.fakes.options.values.synchronisatiemap, folder.path());
  EXPECT_THAT(b.fakes.options.values.sharing_status, HasSubstr("Synchronisatie werkt"));
  EXPECT_THAT(b.fakes.options.values.sharing_status, HasSubstr("Laatst geschreven door"));
  EXPECT_EQ(b.fakes.options.values.sharing_message, "");
}

TEST(SharingTest, TicksOnTheCategoriesPageReachTheOtherComputer) {
  test_support::TempDir folder;
  Computer a, b;
  test_support::AddCounter(a.form->voorkeuren, 10, 1, 0);
  a.Share(folder.path());
  b.Share(folder.path());
  a.ShowTab(kTabCategorieen);
  a.fakes.browser.check_boxes = {{"c10", false, true}};
  a.ShowTab(kTabNieuw);  // leaving the page reads its ticks back
  b.form->SharedFolderChanged();
  b.Settle();
  EXPECT_TRUE(b.form->settings.IsCategoryUnticked(10));
}

TEST(SharingTest, AFolderThatCannotBeUsedIsToldAndNothingIsShared) {
  Computer a;
  a.ShowTab(kTabOpties);
  a.Share("/bestaat/niet");
  a.ShowTab(kTabOpties);
  EXPECT_EQ(a.fakes.options.values.sharing_message, "Deze map bestaat niet.");
  EXPECT_EQ(a.fakes.options.values.sharing_status, "");
  EXPECT_EQ(a.shared.watched, "");
  EXPECT_EQ(a.form->settings.GetSynchronisatiemap(), "/bestaat/niet");  // kept, so it can be fixed
}

TEST(SharingTest, WithoutTheSettingNothingChangesOnDisk) {
  Computer a;
  test_support::AddNews(a.form->nieuws, 1, 10, "Kabinet valt", "nieuw");
  a.ShowTab(kTabNieuw);
  a.form->ListView1Click();
  a.form->SharedFolderChanged();
  EXPECT_FALSE(fs::exists(a.dir.path() + "/Kranter_sync.id"));
  EXPECT_EQ(a.shared.watched, "");
  EXPECT_FALSE(a.shared.step_asked);
}

}  // namespace
}  // namespace kranter::shell
