// The options controls reach the form's handlers on every change.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "window_fixture.h"

namespace kranter::desktop {
namespace {

// Every test starts with the window shown through ShowWithoutRefresh and the options panel opened
// by Alt+O, as a user opens it. The assertion in SetUp stops the test if the shortcut did not make
// the panel visible.
class OptionsPageTest : public WindowTest {
 protected:
  void SetUp() override {
    ShowWithoutRefresh();
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(window_->option_panel()->isVisible());
  }

  // The control is looked up by object name and type anywhere under the options panel. A miss is
  // recorded as a failure that names the control, and nullptr is returned.
  template <typename W>
  W* Control(const char* name) {
    W* control = window_->option_panel()->findChild<W*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  /// Replaces the box's text by typing, key by key.
  static void Retype(QLineEdit* edit, const QString& text) {
    // Selecting everything first makes the typed keys replace the old text instead of appending to
    // it. Each key click changes the text on its own, so the handlers see every intermediate
    // value, such as "1" and then "12".
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(OptionsPageTest, TypingAFontSizeAppliesAndStoresIt) {
  // The combo box is editable, so typing into its line edit without picking from the list must be
  // enough for the font and the stored "Fontsize" to follow.
  Retype(Control<QComboBox>("fontsize")->lineEdit(), "12");
  EXPECT_EQ(window_->list_view()->font().pointSize(), 12);
  EXPECT_EQ(form().settings.GetSetting("Fontsize"), "12");
}

TEST_F(OptionsPageTest, PickingAFontSizeAppliesAndStoresIt) {
  auto* box = Control<QComboBox>("fontsize");
  // setCurrentIndex is a change made by the program, not by the user. The test checks that the
  // handler follows an index change as well as typed text.
  box->setCurrentIndex(box->findText("16"));
  EXPECT_EQ(window_->list_view()->font().pointSize(), 16);
  EXPECT_EQ(form().settings.GetSetting("Fontsize"), "16");
}

TEST_F(OptionsPageTest, PickingAColourAppliesAndStoresIt) {
  auto* box = Control<QComboBox>("ColorBox1");
  // The stored value and the list's Base palette colour are both checked after one pick, so the
  // settings write and the live change happen together.
  box->setCurrentIndex(box->findText("red"));
  EXPECT_EQ(form().settings.GetSetting("Achtergrondkleur"), "$000000FF");
  EXPECT_EQ(window_->list_view()->palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST_F(OptionsPageTest, ProxyTextsReachThePageClient) {
  // Each case pairs a proxy box with its settings key and a getter that reads the live value off
  // the form's IdHTTP1 proxy. That lets one loop cover all four boxes.
  struct Case {
    const char* box;
    const char* key;  // empty for the scrambled credentials
    std::function<std::string(shell::TForm1&)> live;
  };
  const Case cases[] = {
      {"Proxy", "proxy", [](shell::TForm1& f) { return f.IdHTTP1.proxy.host; }},
      {"Proxypoort", "proxypoort", [](shell::TForm1& f) { return std::to_string(f.IdHTTP1.proxy.port); }},
      {"ProxyUsername", "", [](shell::TForm1& f) { return f.IdHTTP1.proxy.username; }},
      {"ProxyPassword", "", [](shell::TForm1& f) { return f.IdHTTP1.proxy.password; }},
  };
  for (const Case& c : cases) {
    // The same text goes into every box. For the port it must parse as an integer, and the getter
    // turns it back into "8080" with std::to_string.
    Retype(Control<QLineEdit>(c.box), "8080");
    EXPECT_EQ(c.live(form()), "8080") << c.box;
    // A key given as "" skips the GetSetting check. Those two boxes are checked through their own
    // getters after the loop.
    if (*c.key) {
      EXPECT_EQ(form().settings.GetSetting(c.key), "8080") << c.box;
    }
  }
  EXPECT_EQ(form().settings.GetProxyusername(), "8080");
  EXPECT_EQ(form().settings.GetProxypassword(), "8080");
}

TEST_F(OptionsPageTest, ALetterInThePortIsReportedAndThePortStays) {
  auto* port = Control<QLineEdit>("Proxypoort");
  Retype(port, "8080");
  QString report;
  // The report is captured and the box closed before the key click that raises it. The test
  // expects the text to stay as typed while the live port and the stored "proxypoort" keep the
  // last valid value, 8080.
  CloseNextMessageBox(&report);
  QTest::keyClick(port, Qt::Key_X);
  EXPECT_EQ(report, "'8080x' is not a valid integer value");
  EXPECT_EQ(port->text(), "8080x");
  EXPECT_EQ(form().IdHTTP1.proxy.port, 8080);
  EXPECT_EQ(form().settings.GetSetting("proxypoort"), "8080");
}

TEST_F(OptionsPageTest, ThePasswordShowsOneStarPerCharacter) {
  auto* password = Control<QLineEdit>("ProxyPassword");
  // "geheim" has six characters, so the display must show exactly six stars.
  Retype(password, "geheim");
  EXPECT_EQ(password->displayText(), "******");
}

// The picker starts on the list's own colour, so showing the page stores nothing.
TEST_F(OptionsPageTest, ShowingThePageStoresNoColour) {
  EXPECT_EQ(Control<QComboBox>("ColorBox1")->currentData().toUInt(), 0xFF000005u);
  EXPECT_EQ(form().settings.GetSetting("Achtergrondkleur"), "");
}

TEST_F(OptionsPageTest, EveryCaptionFitsItsLabelAtItsPlace) {
  // Each caption is matched by its exact text and given its expected top-left position. The two
  // lines of the network note are separate labels, 16 px apart (104 and 120).
  const std::pair<const char*, QPoint> captions[] = {
      {"Lettergrootte", {16, 32}},
      {"Achtergrondkleur", {16, 64}},
      {"Proxy Server", {16, 152}},
      {"Proxy Port", {16, 176}},
      {"Proxy Username", {16, 200}},
      {"Proxy Password", {16, 224}},
      {"Als Kranter geen lijst met nieuwsberichten laat zien, vraag dan onderstaande", {16, 104}},
      {"gegevens aan je netwerkbeheerder. Standaard zijn deze waarden niet ingevuld.", {16, 120}}};
  // findChildren searches recursively, so labels inside nested widgets are found too.
  const auto labels = window_->option_panel()->findChildren<QLabel*>();
  for (const auto& [caption, at] : captions) {
    const auto found =
        std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == caption; });
    ASSERT_NE(found, labels.end()) << caption;
    const QLabel* label = *found;
    EXPECT_EQ(label->pos(), at) << caption;
    // horizontalAdvance in the label's own font is the width the text needs on one line. A
    // narrower label would cut the text, and the height is checked against one line.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << caption;
    EXPECT_GE(label->height(), label->fontMetrics().height()) << caption;
  }
  // The colour box must use the same font as the first label found, not a font of its own.
  EXPECT_EQ(Control<QComboBox>("ColorBox1")->font(), labels.front()->font());
}

}  // namespace
}  // namespace kranter::desktop
