#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "views/headline_list.h"

namespace kranter::shell {

// What the main form needs of each of its platform widgets. The desktop
// implements these with Qt; tests give the form recording fakes.

/// The main window, the application object and message boxes.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual int Top() const = 0;
  virtual int Left() const = 0;
  virtual int Height() const = 0;
  virtual int Width() const = 0;
  /// 0 normal, 1 minimised, 2 maximised.
  virtual int State() const = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetState(int state) = 0;
  /// The text the desktop shows for the running program (task bar).
  virtual void SetApplicationTitle(const std::string& title) = 0;
  /// The number of new headlines that the title counts, for the tray's badge.
  virtual void SetNewCount(int count) = 0;
  /// A modal box with `text` as plain text, the caption and one OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

/// `TabControl1`: which of the seven tabs is current.
class TabPort {
 public:
  virtual ~TabPort() = default;
  virtual int TabIndex() const = 0;
  virtual void SetTabIndex(int index) = 0;
};

/// `ListView1`, the headline list.
class ListViewPort {
 public:
  virtual ~ListViewPort() = default;
  virtual void SetVisible(bool visible) = 0;
  /// Replaces every row; the list keeps row numbers, not texts, and makes a
  /// row's cells when they are shown.
  virtual void SetRows(views::HeadlineList rows) = 0;
  virtual int RowCount() const = 0;
  /// The cells of the row at `index`, as they were when the rows were set.
  virtual views::ListRow Row(int index) const = 0;
  /// The selected row, -1 when none.
  virtual int Selected() const = 0;
  virtual void Select(int index) = 0;
  virtual void SetFocus() = 0;
  virtual int FontSize() const = 0;
  virtual void SetFontSize(int size) = 0;
  /// Colour number: red in the low byte; top byte 0xFF for a theme colour index.
  virtual uint32_t Color() const = 0;
  virtual void SetColor(uint32_t color) = 0;
};

/// A text label (`Label2`).
class LabelPort {
 public:
  virtual ~LabelPort() = default;
  virtual void SetText(const std::string& text) = 0;
};

/// A button's enabled state (`MarkeerAlsGelezen`).
class ButtonPort {
 public:
  virtual ~ButtonPort() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

/// `ProgressBar1`; a new position is painted at once.
class ProgressBarPort {
 public:
  virtual ~ProgressBarPort() = default;
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
};

/// `Timer1`. Setting the interval restarts the count.
class TimerPort {
 public:
  virtual ~TimerPort() = default;
  virtual int Interval() const = 0;
  virtual void SetInterval(int ms) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

/// A check box of the form shown in the HTML view.
struct CheckBoxState {
  std::string name;
  bool checked = false;
  bool ok = true;  ///< false when the element lacks a name or checked state
};

/// `WebBrowser1`, the embedded HTML view.
class WebBrowserPort {
 public:
  virtual ~WebBrowserPort() = default;
  virtual void SetVisible(bool visible) = 0;
  /// Starts loading the address and returns at once.
  virtual void Navigate(const std::string& address) = 0;
  /// As Navigate, with one extra request header text added unchanged.
  virtual void NavigateWithHeader(const std::string& address, const std::string& header) = 0;
  /// Clears the document and writes the pieces one after another.
  virtual void WritePage(const std::vector<std::string>& pieces) = 0;
  /// The elements of the first form of the shown document, in order.
  virtual std::vector<CheckBoxState> ReadCheckBoxes() = 0;
  /// Gives the view the keyboard focus and asks the document to take it.
  virtual void TakeFocus() = 0;
};

/// What the options panel shows.
struct OptionValues {
  std::string fontsize;
  uint32_t color = 0;
  std::string proxy;
  std::string proxypoort;
  std::string proxy_username;
  std::string proxy_password;
  bool meldingen = true;          ///< notifications of new headlines
  std::string synchronisatiemap;  ///< the shared folder, as stored
  std::string sharing_message;    ///< why that folder cannot be used; empty when it can
  std::string sharing_status;     ///< whether sharing works, when the others last wrote
};

/// `OptionPanel` and its controls.
class OptionPanelPort {
 public:
  virtual ~OptionPanelPort() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void Fill(const OptionValues& values) = 0;
  /// Updates only the shared folder's message and status line.
  virtual void ShowSharing(const std::string& message, const std::string& status) {
    (void)message;
    (void)status;
  }
};

/// The shared folder's file-system watch and the follow-up of its work.
class SharedFolderPort {
 public:
  virtual ~SharedFolderPort() = default;
  /// Watches `folder` (a file-system path in UTF-8; empty: nothing) and calls
  /// TForm1::SharedFolderChanged when a file in it changes.
  virtual void Watch(const std::string& folder) = 0;
  /// Calls TForm1::SharedFolderStep again once pending events are handled.
  virtual void ScheduleStep() = 0;
};

/// `Image1`, the banner picture.
class ImagePort {
 public:
  virtual ~ImagePort() = default;
  /// Shows a GIF that passed service::CheckBannerGif. Throws KranterError
  /// with the decoder's text when it cannot be decoded; the previous picture
  /// then stays.
  virtual void LoadGif(const std::string& bytes) = 0;
};

/// The desktop's notifications.
class NotifierPort {
 public:
  virtual ~NotifierPort() = default;
  /// Tells the user that new headlines arrived: `summary` and up to five
  /// headlines, in the order of the new list. Replaces the previous notice; the
  /// desktop shows none while the window is active or no service runs.
  virtual void NotifyNewHeadlines(const std::string& summary, const std::vector<std::string>& headlines) = 0;
};

/// Every port of the main form.
struct FormPorts {
  WindowPort* window;
  TabPort* tabs;
  ListViewPort* list;
  LabelPort* label2;
  ButtonPort* mark_all;
  ProgressBarPort* progress;
  TimerPort* timer;
  WebBrowserPort* browser;
  OptionPanelPort* options;
  ImagePort* image;
  NotifierPort* notifier;
  SharedFolderPort* shared = nullptr;  ///< none: the folder is read at each cycle only
};

}  // namespace kranter::shell
