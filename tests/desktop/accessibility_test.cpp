// What a screen reader gets from the window, read through Qt's accessibility
// interfaces: the same ones the AT-SPI bridge serves.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

class AccessibilityTest : public WindowTest {};

TEST_F(AccessibilityTest, EveryOptionControlIsNamedByItsLabel) {
  ShowWithoutRefresh();
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);
  int labelled = 0;
  for (QLabel* label : window_->option_panel()->findChildren<QLabel*>()) {
    if (label->buddy() == nullptr) continue;
    ++labelled;
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(label->buddy());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(QAccessible::Name), label->text()) << label->text().toStdString();
  }
  EXPECT_EQ(labelled, 7);  // the shared folder's box too
}

// The list reads as a table of what is seen: three columns with their
// captions, the share as "NN%", and the focus on the cell of the current row.
TEST_F(AccessibilityTest, TheListIsATableOfItsVisibleColumns) {
  ShowWithoutRefresh();
  AddHeadline(101, 10, "Eerste kop", "nieuw");
  AddHeadline(102, 20, "Tweede kop", "nieuw");
  AddCounter(10, 8, 1);  // 12 %
  AddCounter(20, 2, 1);  // 50 %
  form().TabControl1Change();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window_->list_view());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::Table);
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->columnCount(), 3);
  ASSERT_EQ(table->rowCount(), 2);
  QStringList captions;
  for (int column = 0; column < 3; ++column) {
    QAccessibleTableCellInterface* cell = table->cellAt(0, column)->tableCellInterface();
    ASSERT_NE(cell, nullptr);
    captions << cell->columnHeaderCells().value(0)->text(QAccessible::Name);
  }
  EXPECT_EQ(captions, QStringList({"onderwerp", "categorie", "voorkeur"}));
  // Sorted by share, highest first.
  const std::pair<const char*, const char*> rows[] = {{"Tweede kop", "50%"}, {"Eerste kop", "12%"}};
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(table->cellAt(row, 0)->text(QAccessible::Name), rows[row].first);
    EXPECT_EQ(table->cellAt(row, 2)->text(QAccessible::Name), rows[row].second);
    EXPECT_EQ(table->cellAt(row, 2)->role(), QAccessible::Cell);
  }
  // Child numbers run header row first; a child is found again by its number.
  ASSERT_EQ(list->childCount(), 9);
  EXPECT_EQ(list->child(0)->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(list->child(3)->text(QAccessible::Name), "Tweede kop");
  EXPECT_EQ(list->indexOfChild(table->cellAt(1, 2)), 8);

  window_->list_view()->setFocus();
  QTest::keyClick(window_->list_view(), Qt::Key_Down);
  QAccessibleInterface* focused = table->cellAt(1, 0);
  EXPECT_TRUE(focused->state().focused);
  EXPECT_TRUE(focused->state().selected);
  EXPECT_FALSE(table->cellAt(0, 0)->state().focused);
}

// The banner is a named picture whose "klikken" does what a click does.
TEST_F(AccessibilityTest, TheBannerIsNamedAndItsActionClicksIt) {
  ShowWithoutRefresh();
  QAccessibleInterface* banner = QAccessible::queryAccessibleInterface(window_->banner());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text(QAccessible::Name), "Banner van de sponsor");
  ASSERT_NE(banner->actionInterface(), nullptr);
  EXPECT_EQ(banner->actionInterface()->actionNames(), QStringList({"klikken"}));
  banner->actionInterface()->doAction("klikken");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window_->tab_bar()->currentIndex() == shell::kTabBericht; }, 5000));
}

}  // namespace
}  // namespace kranter::desktop
