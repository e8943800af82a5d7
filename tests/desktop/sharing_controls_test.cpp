// The shared folder's box on the real options page: it takes effect when its
// edit is finished, tells why a folder cannot be used, and a change in the
// folder reaches the form through the file-system watch.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "sync/shared_log.h"
#include "window_fixture.h"

namespace kranter::desktop {
namespace {

// The fixture opens the options page through Alt+O and keeps the shared-folder line edit, found by
// the object name "Synchronisatiemap", in box_. SetUp fails early if that edit is missing.
class SharingControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    ShowWithoutRefresh();
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(window_->option_panel()->isVisible());
    box_ = window_->option_panel()->findChild<QLineEdit*>("Synchronisatiemap");
    ASSERT_NE(box_, nullptr);
  }
  // A missing label gives "(none)", which is distinct from an empty label's "". Tests can
  // therefore tell a cleared label from one that does not exist.
  QString Label(const char* name) {
    auto* label = window_->option_panel()->findChild<QLabel*>(name);
    return label ? label->text() : "(none)";
  }
  QLineEdit* box_ = nullptr;
};

TEST_F(SharingControlsTest, ThePlaceOfTheControls) {
  const auto labels = window_->option_panel()->findChildren<QLabel*>();
  const QLabel* caption = nullptr;
  for (const QLabel* l : labels)
    if (l->text() == "Synchronisatiemap") caption = l;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->geometry().topLeft(), QPoint(16, 288));
  // The caption names the box as its buddy.
  EXPECT_EQ(caption->buddy(), box_);
  auto* proxy = window_->option_panel()->findChild<QLineEdit*>("Proxy");
  EXPECT_EQ(box_->x(), proxy->x());  // in the control column
  auto* choose = window_->option_panel()->findChild<QPushButton*>("SynchronisatiemapKiezen");
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(choose->text(), "Kiezen...");
  // geometry().right() is the last pixel column of the box, so the button must start strictly to
  // its right.
  EXPECT_GT(choose->x(), box_->geometry().right());
}

TEST_F(SharingControlsTest, AFolderTakesEffectOnlyWhenItsEditIsFinished) {
  test_support::TempDir folder;
  box_->setFocus();
  QTest::keyClicks(box_, QString::fromStdString(folder.path()));
  // After typing the whole path, the setting is still "" and the folder is still empty, which
  // shows that nothing is applied per keystroke. Return finishes the edit and applies the path.
  EXPECT_EQ(form().settings.GetSynchronisatiemap(), "");  // not per keystroke
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  QTest::keyClick(box_, Qt::Key_Return);
  EXPECT_EQ(form().settings.GetSynchronisatiemap(), folder.path());
  EXPECT_EQ(Label("SynchronisatiemapFout"), "");
  EXPECT_TRUE(Label("SynchronisatieStatus").startsWith("Synchronisatie"));
  bool own_log = false;
  // The installation's own log is recognised by its ".kranter" extension alone, because its exact
  // name is not asserted.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    own_log = own_log || entry.path().extension() == ".kranter";
  EXPECT_TRUE(own_log);
}

TEST_F(SharingControlsTest, AFolderThatCannotBeUsedIsToldBesideTheBox) {
  box_->setFocus();
  QTest::keyClicks(box_, "/bestaat/niet");
  QTest::keyClick(box_, Qt::Key_Return);
  // A path that does not exist fills the error label and leaves the status label empty.
  EXPECT_EQ(Label("SynchronisatiemapFout"), "Deze map bestaat niet.");
  EXPECT_EQ(Label("SynchronisatieStatus"), "");
}

TEST_F(SharingControlsTest, APeerWritingInTheFolderIsMergedWithoutWaitingForTheTimer) {
  test_support::TempDir folder;
  // setText alone does not finish an edit. Focus plus Return is what makes the folder take effect.
  box_->setText(QString::fromStdString(folder.path()));
  box_->setFocus();
  QTest::keyClick(box_, Qt::Key_Return);
  // Another installation's log, as an engine drops it in: one headline.
  const uint64_t peer = 0x1234567890abcdefULL;
  sync::ShareRecord r;
  r.type = sync::ShareRecord::Type::kHeadline;
  r.key = 77;
  r.cat = 10;
  r.text = "Van de andere computer";
  r.status = sync::ShareStatus::kGelezen;
  r.stamp = {uint64_t{1} << 40, peer};
  // The file holds a header for the peer followed by one encoded record.
  std::string bytes = sync::EncodeShareHeader({sync::kShareLogVersion, peer, 1}) + sync::EncodeShareRecord(r);
  const std::string path = folder.path() + "/" + sync::ShareLogName(peer);
  // The log is written under a ".part" name and then renamed. The watched folder therefore only
  // ever holds the complete file under the final name.
  std::FILE* f = std::fopen((path + ".part").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::filesystem::rename(path + ".part", path);
  // The merge must arrive through the folder watch within five seconds, without any refresh cycle.
  EXPECT_TRUE(QTest::qWaitFor([&] { return StatusOf(77) == "gelezen"; }, 5000));
  // One read headline is counted for category 10, the record's cat.
  EXPECT_EQ(GelezenOf(10), 1);
}

}  // namespace
}  // namespace kranter::desktop
