// Ctrl+F on the lists: the search line filters what is shown, Escape clears
// and closes it, and Enter and Delete act on the row that is shown selected.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

class ListSearchTest : public WindowTest {
 protected:
  void SetUp() override {
    ShowWithoutRefresh();
    AddHeadline(1, 10, "Caf\xE9 De Zon open", "nieuw");
    AddHeadline(2, 10, "Kaas & brood duurder", "nieuw");
    AddHeadline(3, 10, "Cafe zonder accent", "nieuw");
    AddHeadline(4, 10, "Storm op zee", "nieuw");
    form().TabControl1Change();
  }
  QStringList Shown() {
    QStringList shown;
    auto* model = window_->list_view()->model();
    for (int r = 0; r < model->rowCount(); ++r) shown << model->index(r, 0).data().toString();
    return shown;
  }
  void Search(const QString& text) {
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(window_->search_line()->isVisible());
    QTest::keyClicks(window_->search_line(), text);
  }
};

TEST_F(ListSearchTest, TypingFiltersTheShownRowsAndEscapeBringsThemBack) {
  Search("caf");
  EXPECT_EQ(Shown(), (QStringList{QString::fromUtf8("Caf\u00E9 De Zon open"), "Cafe zonder accent"}));
  QTest::keyClicks(window_->search_line(), "e z");
  EXPECT_EQ(Shown(), QStringList{"Cafe zonder accent"});
  // The counts and the table's filter are those of the whole list.
  EXPECT_EQ(window_->label2()->text(), "4");
  EXPECT_EQ(form().nieuws.filter_text(), "status='nieuw'");
  QTest::keyClick(window_->search_line(), Qt::Key_Escape);
  EXPECT_FALSE(window_->search_line()->isVisible());
  EXPECT_EQ(Shown().size(), 4);
}

TEST_F(ListSearchTest, EnterAndDeleteActOnTheRowShownSelected) {
  Search("storm");
  ASSERT_EQ(Shown(), QStringList{"Storm op zee"});
  // Delete from the list sets the shown row aside; the search stays on the new list.
  window_->list_view()->setFocus();
  QTest::keyClick(window_->list_view(), Qt::Key_Delete);
  EXPECT_EQ(StatusOf(4), "ongelezen");
  EXPECT_EQ(StatusOf(1), "nieuw");
  EXPECT_TRUE(Shown().isEmpty());

  window_->search_line()->clear();
  QTest::keyClicks(window_->search_line(), "kaas");
  QTest::keyClick(window_->search_line(), Qt::Key_Return);
  EXPECT_EQ(StatusOf(2), "gelezen");
  EXPECT_EQ(window_->tab_bar()->currentIndex(), 4);
  EXPECT_FALSE(window_->search_line()->isVisible());
}

TEST_F(ListSearchTest, CtrlFDoesNothingOffTheLists) {
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);
  QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(window_->search_line()->isVisible());
}

}  // namespace
}  // namespace kranter::desktop
