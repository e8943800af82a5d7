/*
 * Test doubles for the shell ports a form drives. Each fake keeps what was last set in public
 * fields that a test can preset or read back. Their setters and actions append one short text line
 * to a CallLog shared through the Recorder base, so a test can check both the final widget state
 * and the exact order of calls. FakePorts owns that log and one fake per port, each built with a
 * pointer to the log, and ports() hands out their addresses as a shell::FormPorts. Const getters
 * never record, and neither does SetNewCount.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/ports.h"

namespace kranter::test_support {

/// A shared record of what the form asked of its widgets, in order.
using CallLog = std::vector<std::string>;

// Holds a pointer to the log without owning it, so the log must outlive every fake built on it;
// FakePorts keeps the log and the fakes together in one object.
class Recorder {
 public:
  explicit Recorder(CallLog* log) : log_(log) {}

 protected:
  // Stays const even though it changes the log, because only the pointer is const here, not the
  // vector it points to.
  void Record(const std::string& call) const { log_->push_back(call); }

 private:
  CallLog* log_;
};

class FakeWindow : public shell::WindowPort, Recorder {
 public:
  using Recorder::Recorder;
  // These are the values the form reads before anything is set; a test assigns them directly to
  // simulate a restored or moved window.
  int top = 10, left = 20, height = 736, width = 940, state = 0;
  std::string title;
  std::vector<std::string> messages;
  int Top() const override { return top; }
  int Left() const override { return left; }
  int Height() const override { return height; }
  int Width() const override { return width; }
  int State() const override { return state; }
  // The assignment inside to_string stores the value before it is logged, so SetTop(5) leaves top
  // at 5 and records "top=5".
  void SetTop(int v) override { Record("top=" + std::to_string(top = v)); }
  void SetLeft(int v) override { Record("left=" + std::to_string(left = v)); }
  void SetHeight(int v) override { Record("height=" + std::to_string(height = v)); }
  void SetWidth(int v) override { Record("width=" + std::to_string(width = v)); }
  void SetState(int v) override { Record("state=" + std::to_string(state = v)); }
  void SetApplicationTitle(const std::string& t) override { Record("title=" + (title = t)); }
  // Stays -1 until the form reports a count, which tells a test whether SetNewCount was ever
  // called; that call is not logged.
  int new_count = -1;
  void SetNewCount(int count) override { new_count = count; }
  // The caption is kept only in messages, while the log line holds just the text.
  void ShowMessage(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
    Record("message=" + text);
  }
};

class FakeTabs : public shell::TabPort, Recorder {
 public:
  using Recorder::Recorder;
  int tab = 0;
  int TabIndex() const override { return tab; }
  void SetTabIndex(int i) override { Record("tab=" + std::to_string(tab = i)); }
};

class FakeList : public shell::ListViewPort, Recorder {
 public:
  using Recorder::Recorder;
  bool visible = false;
  views::HeadlineList rows;
  int selected = -1, font_size = 8;
  // Logged in decimal by std::to_string, so a test compares against the same decimal text.
  uint32_t color = 0xFF000005;
  void SetVisible(bool v) override { Record(std::string("list ") + ((visible = v) ? "shown" : "hidden")); }
  // Clears any selection, so a row set never inherits an index from the previous rows; the log
  // line holds only the new row count.
  void SetRows(views::HeadlineList r) override {
    rows = std::move(r);
    selected = -1;
    Record("rows=" + std::to_string(rows.size()));
  }
  int RowCount() const override { return static_cast<int>(rows.size()); }
  // Forwards to HeadlineList::Row, so an index past the end throws std::out_of_range just as the
  // list itself does.
  views::ListRow Row(int i) const override { return rows.Row(i); }
  int Selected() const override { return selected; }
  void Select(int i) override { Record("select=" + std::to_string(selected = i)); }
  void SetFocus() override { Record("list focus"); }
  int FontSize() const override { return font_size; }
  void SetFontSize(int s) override { Record("fontsize=" + std::to_string(font_size = s)); }
  uint32_t Color() const override { return color; }
  void SetColor(uint32_t c) override { Record("color=" + std::to_string(color = c)); }
};

class FakeLabel : public shell::LabelPort, Recorder {
 public:
  using Recorder::Recorder;
  std::string text;
  // Logged under the name label2, matching the FakePorts member, so log lines can be traced to
  // their widget.
  void SetText(const std::string& t) override { Record("label2=" + (text = t)); }
};

class FakeButton : public shell::ButtonPort, Recorder {
 public:
  using Recorder::Recorder;
  bool enabled = false;
  bool Enabled() const override { return enabled; }
  // The log says "mark_all on" or "mark_all off", named after the button's FakePorts member.
  void SetEnabled(bool e) override { Record(std::string("mark_all ") + ((enabled = e) ? "on" : "off")); }
};

class FakeProgress : public shell::ProgressBarPort, Recorder {
 public:
  using Recorder::Recorder;
  int position = 0;
  int Position() const override { return position; }
  void SetPosition(int p) override { Record("progress=" + std::to_string(position = p)); }
};

class FakeTimer : public shell::TimerPort, Recorder {
 public:
  using Recorder::Recorder;
  int interval = 0;
  bool enabled = false;
  int Interval() const override { return interval; }
  void SetInterval(int ms) override { Record("interval=" + std::to_string(interval = ms)); }
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool e) override { Record(std::string("timer ") + ((enabled = e) ? "on" : "off")); }
};

class FakeBrowser : public shell::WebBrowserPort, Recorder {
 public:
  using Recorder::Recorder;
  bool visible = false;
  std::vector<std::string> page;
  std::vector<shell::CheckBoxState> check_boxes;
  void SetVisible(bool v) override { Record(std::string("browser ") + ((visible = v) ? "shown" : "hidden")); }
  void Navigate(const std::string& a) override { Record("navigate=" + a); }
  void NavigateWithHeader(const std::string& a, const std::string& h) override {
    Record("navigate=" + a + " header=" + h);
  }
  void WritePage(const std::vector<std::string>& pieces) override {
    page = pieces;
    Record("write page");
  }
  // The read itself is logged, and the result is whatever the test placed in check_boxes
  // beforehand.
  std::vector<shell::CheckBoxState> ReadCheckBoxes() override {
    Record("read check boxes");
    return check_boxes;
  }
  void TakeFocus() override { Record("browser focus"); }
};

class FakeOptions : public shell::OptionPanelPort, Recorder {
 public:
  using Recorder::Recorder;
  bool visible = false;
  shell::OptionValues values;
  void SetVisible(bool v) override { Record(std::string("options ") + ((visible = v) ? "shown" : "hidden")); }
  void Fill(const shell::OptionValues& v) override {
    values = v;
    Record("fill options");
  }
};

// Kept out of the call log: the widgets' record of a run stays as it was
// before notifications existed.
class FakeNotifier : public shell::NotifierPort {
 public:
  // Holds one summary and headline-list pair per notification, in call order.
  std::vector<std::pair<std::string, std::vector<std::string>>> notices;
  void NotifyNewHeadlines(const std::string& summary, const std::vector<std::string>& headlines) override {
    notices.emplace_back(summary, headlines);
  }
};

class FakeImage : public shell::ImagePort, Recorder {
 public:
  using Recorder::Recorder;
  std::string gif;
  std::string error;  ///< what the next load fails with
  // The load is recorded before the possible throw, so a failing load still shows in the log, and
  // gif keeps its previous bytes when it throws.
  void LoadGif(const std::string& bytes) override {
    Record("load gif");
    if (!error.empty()) throw kranter::KranterError(error);
    gif = bytes;
  }
};

/// Every fake, sharing one call log.
struct FakePorts {
  // Declared first so the log exists before the fakes and is destroyed after them.
  CallLog calls;
  FakeWindow window{&calls};
  FakeTabs tabs{&calls};
  FakeList list{&calls};
  FakeLabel label2{&calls};
  FakeButton mark_all{&calls};
  FakeProgress progress{&calls};
  FakeTimer timer{&calls};
  FakeBrowser browser{&calls};
  FakeOptions options{&calls};
  FakeImage image{&calls};
  FakeNotifier notifier;

  // The order of the addresses has to follow the order FormPorts expects its members or arguments
  // in, since the braces fill them by position.
  shell::FormPorts ports() {
    return {&window, &tabs,    &list,    &label2, &mark_all, &progress,
            &timer,  &browser, &options, &image,  &notifier};
  }
};

}  // namespace kranter::test_support
