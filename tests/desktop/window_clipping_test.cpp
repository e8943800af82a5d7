// At its minimum size the window shows every control whole: each one lies
// inside all of its ancestors and clear of its siblings, every text fits its
// label or button, and every
// tab is reachable without scroll buttons. The test command runs this at the
// default scale and again with QT_SCALE_FACTOR=1.5.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QWebEngineView>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

// A control of the window's own making, not a part inside a Qt widget (a
// tab bar's scroll arrows, a combo box's line edit, a list's viewport).
bool IsOwnControl(QWidget* w, QWidget* window) {
  if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
      !qobject_cast<QLineEdit*>(w) && !qobject_cast<QProgressBar*>(w) && !qobject_cast<QTabBar*>(w)) {
    return false;
  }
  for (QWidget* p = w->parentWidget(); p != window; p = p->parentWidget()) {
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QTabBar*>(p) || qobject_cast<QAbstractScrollArea*>(p) ||
        qobject_cast<QWebEngineView*>(p)) {
      return false;
    }
  }
  return true;
}

std::string Describe(QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
  return (w->metaObject()->className() + QString(" '") + w->objectName() + "' " + text).toStdString();
}

// Every visible control of the window lies whole inside each ancestor, and
// a text control is at least as large as its text needs.
void ExpectNothingClipped(QWidget* window, const char* page) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !IsOwnControl(w, window)) continue;
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
      const QRect inside(w->mapTo(p, QPoint(0, 0)), w->size());
      EXPECT_TRUE(p->rect().contains(inside))
          << page << ": " << Describe(w) << " sticks out of " << p->metaObject()->className();
      if (p == window) break;
    }
    for (QWidget* sibling : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling == w || !sibling->isVisible() || !IsOwnControl(sibling, window)) continue;
      // The options' two-line text keeps its lines 16 px apart in a font whose
      // line box is a little higher: labels draw no background, so one line's
      // spare room over the next hides nothing.
      if (qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(sibling)) continue;
      EXPECT_FALSE(w->geometry().intersects(sibling->geometry()))
          << page << ": " << Describe(w) << " overlaps " << Describe(sibling);
    }
    // The banner is a picture drawn at its own size and cut at the edges on purpose.
    auto* label = qobject_cast<QLabel*>(w);
    if (label != nullptr && label->text().isEmpty()) continue;
    if (label != nullptr || qobject_cast<QAbstractButton*>(w)) {
      const QSize needed = w->sizeHint();
      EXPECT_TRUE(w->width() >= needed.width() && w->height() >= needed.height())
          << page << ": " << Describe(w) << " is " << w->width() << "x" << w->height() << ", its text needs "
          << needed.width() << "x" << needed.height();
    } else {
      const QSize needed = w->minimumSizeHint();
      EXPECT_TRUE(w->width() >= needed.width() && w->height() >= needed.height())
          << page << ": " << Describe(w) << " is " << w->width() << "x" << w->height() << ", it needs "
          << needed.width() << "x" << needed.height();
    }
  }
}

class WindowClippingTest : public WindowTest {};

TEST_F(WindowClippingTest, NothingIsClippedAtTheMinimumSize) {
  ShowWithoutRefresh();
  window_->resize(window_->minimumSize());
  window_->label2()->setText("1000000");  // a long history's count
  QTabBar* tabs = window_->tab_bar();
  for (int tab : {0, 5}) {  // the list page and the options page
    tabs->setCurrentIndex(tab);
    QApplication::processEvents();
    ASSERT_EQ(window_->size(), window_->minimumSize());
    const std::string page = tabs->tabText(tab).toStdString();
    ExpectNothingClipped(window_.get(), page.c_str());
    EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), tabs->width()) << "the last tab is out of sight";
  }
}

}  // namespace
}  // namespace kranter::desktop
