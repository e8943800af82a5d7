// Keys, clicks and the mark-all button reach the form's handlers, and what the
// handlers do shows in the tables and the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <array>
#include <functional>
#include <ostream>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

// One row of the parameter table: an action on the list and what must hold afterwards.
// `statuses[i]` belongs to headline 101 + i. `gelezen` is category 10's count. `rows` and
// `selected` are compared only when `tab` is 0, because only then is the list still shown.
struct ListEventCase {
  const char* name;
  std::function<void(QTableView*)> act;
  std::array<const char*, 3> statuses;  // of headlines 101, 102 and 103 afterwards
  int gelezen;                          // of their category afterwards
  int tab;
  int rows;      // in the list, when it is still shown
  int selected;  // the selected row, when the list is still shown
};

// Test names show the case's name rather than its bytes.
void PrintTo(const ListEventCase& c, std::ostream* out) { *out << c.name; }

// Mouse events for a table go to its viewport, and `visualRect` is in viewport coordinates, so the
// click lands at the centre of the row's first cell.
void ClickRow(QTableView* list, int row) {
  const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
}

// Each case starts from three new headlines in category 10 with row 0 (headline 101) selected. For
// example, Delete sets 101 aside, the list drops to 2 rows and row 0 stays selected. Return opens
// 101, which becomes gelezen, raises the count to 1 and moves to tab 4.
const ListEventCase kListEvents[] = {
    {"DeleteSetsTheSelectedHeadlineAside",
     [](QTableView* list) { QTest::keyClick(list, Qt::Key_Delete); },
     {"ongelezen", "nieuw", "nieuw"},
     0,
     0,
     2,
     0},
    {"ReturnOpensTheSelectedHeadline",
     [](QTableView* list) { QTest::keyClick(list, Qt::Key_Return); },
     {"gelezen", "nieuw", "nieuw"},
     1,
     4,
     0,
     0},
    {"KeypadEnterOpensTheSelectedHeadline",
     [](QTableView* list) { QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier); },
     {"gelezen", "nieuw", "nieuw"},
     1,
     4,
     0,
     0},
    {"AClickOpensTheClickedHeadline",
     [](QTableView* list) { ClickRow(list, 1); },
     {"nieuw", "gelezen", "nieuw"},
     1,
     4,
     0,
     0},
    {"AnArrowMovesTheSelectionAndOpensNothing",
     [](QTableView* list) { QTest::keyClick(list, Qt::Key_Down); },
     {"nieuw", "nieuw", "nieuw"},
     0,
     0,
     3,
     1},
    {"EndGoesToTheLastRow",
     [](QTableView* list) {
       // End can only be seen through what Delete then removes: headline 103 becoming ongelezen
       // proves the selection reached the last row.
       QTest::keyClick(list, Qt::Key_End);
       QTest::keyClick(list, Qt::Key_Delete);
     },
     {"nieuw", "nieuw", "ongelezen"},
     0,
     0,
     2,
     0},
    {"HomeGoesBackToTheFirstRow",
     [](QTableView* list) {
       // Whatever Down and Right did to the selection, Home followed by Return must open headline
       // 101, the first row.
       QTest::keyClick(list, Qt::Key_Down);
       QTest::keyClick(list, Qt::Key_Right);
       QTest::keyClick(list, Qt::Key_Down);
       QTest::keyClick(list, Qt::Key_Home);
       QTest::keyClick(list, Qt::Key_Return);
     },
     {"gelezen", "nieuw", "nieuw"},
     1,
     4,
     0,
     0},
    {"TabLeavesTheListAndOpensNothing",
     [](QTableView* list) {
       // Tab must move focus out of the list and Backtab must bring it back, yet every headline
       // stays nieuw and row 0 stays selected.
       QTest::keyClick(list, Qt::Key_Tab);
       EXPECT_FALSE(list->hasFocus());
       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
       EXPECT_TRUE(list->hasFocus());
     },
     {"nieuw", "nieuw", "nieuw"},
     0,
     0,
     3,
     0},
    {"ShiftDeleteStillSetsAside",
     [](QTableView* list) { QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier); },
     {"ongelezen", "nieuw", "nieuw"},
     0,
     0,
     2,
     0},
};

class ListEventTest : public WindowTest, public ::testing::WithParamInterface<ListEventCase> {
 protected:
  // `TabControl1Change` fills the list from the table; without it the three headlines would not be
  // shown and the row-count assertion would fail.
  void SetUp() override {
    ShowWithoutRefresh();
    AddCounter(10, 3, 0);
    AddHeadline(101, 10, "Eerste kop", "nieuw");
    AddHeadline(102, 10, "Tweede kop", "nieuw");
    AddHeadline(103, 10, "Derde kop", "nieuw");
    form().TabControl1Change();
  }
};

TEST_P(ListEventTest, ReachesTheForm) {
  const ListEventCase& c = GetParam();
  QTableView* list = window_->list_view();
  ASSERT_EQ(list->model()->rowCount(), 3);
  c.act(list);
  EXPECT_EQ(window_->tab_bar()->currentIndex(), c.tab);
  // The list is visible exactly when the tab bar still shows tab 0; opening a headline switches
  // away from it.
  EXPECT_EQ(list->isVisible(), c.tab == 0);
  if (c.tab == 0) {
    EXPECT_EQ(list->model()->rowCount(), c.rows);
    EXPECT_EQ(list->selectionModel()->currentIndex().row(), c.selected);
  }
  EXPECT_EQ(GelezenOf(10), c.gelezen);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatusOf(101 + i), c.statuses[i]) << 101 + i;
}

// Each instance is named after its case, as in
// Events/ListEventTest.ReachesTheForm/DeleteSetsTheSelectedHeadlineAside.
INSTANTIATE_TEST_SUITE_P(Events, ListEventTest, ::testing::ValuesIn(kListEvents),
                         [](const auto& test) { return std::string(test.param.name); });

// A refresh may store and change headlines while the list is shown and before
// it is redrawn: the list keeps showing what it showed, and Delete acts on the
// headline the selected row showed.
TEST_F(ListEventTest, TheListKeepsItsRowsWhenTheTableChangesUnderIt) {
  QTableView* list = window_->list_view();
  // The table is unfiltered so that `Locate` can reach headline 101 whatever filter the list set.
  form().nieuws.SetFiltered(false);
  ASSERT_TRUE(form().nieuws.Locate("nr", 101));
  form().nieuws.Edit();
  form().nieuws.SetField("onderwerp", "Veranderde kop");
  form().nieuws.SetField("cat", 20);
  form().nieuws.Post();
  form().nieuws.Commit();
  AddHeadline(104, 10, "Vierde kop", "nieuw");
  auto cell = [&](int row, int column) { return list->model()->index(row, column).data().toString(); };
  // After 101 is renamed and moved to category 20, and 104 is added, the model still reports the
  // old three rows with the old text, category "10" and number 101.
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(cell(0, 0), "Eerste kop");
  EXPECT_EQ(cell(0, 1), "10");
  EXPECT_EQ(cell(0, 3), "101");
  list->viewport()->repaint();  // painting reads the same cells
  // Delete acts on the number shown in row 0, so 101 is set aside. The rebuilt list then holds
  // 102, 103 and 104, with "Vierde kop" last.
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(StatusOf(101), "ongelezen");
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(cell(2, 0), "Vierde kop");
}

class MarkAllTest : public WindowTest {};

// Headline 103 is already gelezen and must be left alone. Afterwards the list is empty, the button
// is disabled and the icon text counts zero.
TEST_F(MarkAllTest, TheButtonSetsEveryNewHeadlineAside) {
  ShowWithoutRefresh();
  AddHeadline(101, 10, "Eerste kop", "nieuw");
  AddHeadline(102, 20, "Tweede kop", "nieuw");
  AddHeadline(103, 10, "Gelezen kop", "gelezen");
  form().TabControl1Change();
  ASSERT_TRUE(window_->mark_all_button()->isEnabled());
  QTest::mouseClick(window_->mark_all_button(), Qt::LeftButton);
  EXPECT_EQ(StatusOf(101), "ongelezen");
  EXPECT_EQ(StatusOf(102), "ongelezen");
  EXPECT_EQ(StatusOf(103), "gelezen");
  EXPECT_EQ(window_->list_view()->model()->rowCount(), 0);
  EXPECT_FALSE(window_->mark_all_button()->isEnabled());
  EXPECT_EQ(window_->windowIconText(), "Kranter - 0 nieuwe berichten");
}

}  // namespace
}  // namespace kranter::desktop
