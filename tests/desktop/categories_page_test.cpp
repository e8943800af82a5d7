// Reading back the check boxes of the page shown in the web view. The view
// loads and runs scripts in another process, so these tests read right after
// a write or a click, without waiting, as the form does.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <tuple>

#include "desktop/widget_ports.h"
#include "window_fixture.h"

namespace kranter::desktop {
namespace {

using Box = std::tuple<std::string, bool, bool>;  // name, checked, ok

std::vector<Box> Flatten(const std::vector<shell::CheckBoxState>& boxes) {
  std::vector<Box> flat;
  for (const shell::CheckBoxState& box : boxes) flat.emplace_back(box.name, box.checked, box.ok);
  return flat;
}

// One view for all cases, so that each read follows the write of a different
// page and would see the previous one if it did not wait for the load.
TEST(WebViewPortTest, ReadsTheFirstFormOfAPageWrittenJustBefore) {
  QWebEngineView view;
  WebViewPort port(&view);
  struct Case {
    const char* page;
    std::vector<Box> expected;
  };
  const Case cases[] = {
      {R"(<FORM name="voorkeuren"><INPUT TYPE=checkbox NAME="c10" checked>)"
       R"(<INPUT TYPE=checkbox NAME="c20" ></FORM>)",
       {{"c10", true, true}, {"c20", false, true}}},
      {R"(<P>geen formulier)", {}},
      {R"(<FORM><INPUT TYPE=checkbox NAME="c1"></FORM><FORM><INPUT TYPE=checkbox NAME="c2" checked></FORM>)",
       {{"c1", false, true}}},
      {R"(<FORM><INPUT TYPE=checkbox checked><SELECT NAME="s"></SELECT><INPUT TYPE=text NAME="t"></FORM>)",
       {{"", true, false}, {"s", false, false}, {"t", false, true}}},
      {"<FORM><INPUT TYPE=checkbox NAME=\"c\xE9\" checked></FORM>", {{"c\xE9", true, true}}},
      {R"(<FORM></FORM>)", {}},
  };
  for (const Case& c : cases) {
    port.WritePage({"<HTML><BODY>", c.page, "</BODY></HTML>"});
    EXPECT_EQ(Flatten(port.ReadCheckBoxes()), c.expected) << c.page;
  }
}

QVariant RunScript(QWebEngineView* view, const QString& script) {
  QVariant result;
  bool answered = false;
  view->page()->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    answered = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000)) << script.toStdString();
  return result;
}

class CategoriesPageTest : public WindowTest {};

TEST_F(CategoriesPageTest, ATickClickedJustBeforeLeavingTheTabIsStored) {
  ShowWithoutRefresh();
  AddCounter(10, 4, 1);
  AddCounter(20, 2, 2);
  AddCounter(30, 0, 0);
  QWebEngineView* view = window_->web_view();
  QSignalSpy loaded(view, &QWebEngineView::loadFinished);
  QTest::keyClick(window_.get(), Qt::Key_C, Qt::AltModifier);
  ASSERT_EQ(window_->tab_bar()->currentIndex(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 5000));
  const QVariantList centre = RunScript(view, R"((function () {
      var r = document.getElementsByName('c10')[0].getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    })())")
                                  .toList();
  ASSERT_EQ(centre.size(), 2);
  ASSERT_TRUE(RunScript(view, "document.getElementsByName('c10')[0].checked").toBool());

  QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(centre[0].toInt(), centre[1].toInt()));
  // The click reaches the page on another channel than the script that reads
  // the boxes back; on a busy machine it may land later than the next key,
  // where a hand's click never does.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !RunScript(view, "document.getElementsByName('c10')[0].checked").toBool(); }, 5000));
  QTest::keyClick(window_.get(), Qt::Key_N, Qt::AltModifier);

  EXPECT_EQ(window_->tab_bar()->currentIndex(), 0);
  EXPECT_TRUE(form().settings.IsCategoryUnticked(10));
  // Every box is written, changed or not.
  EXPECT_EQ(form().settings.GetSetting("cat10"), "1");
  EXPECT_EQ(form().settings.GetSetting("cat20"), "0");
  EXPECT_EQ(form().settings.GetSetting("cat30"), "0");
}

}  // namespace
}  // namespace kranter::desktop
