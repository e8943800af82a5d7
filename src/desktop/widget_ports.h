#pragma once

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <optional>

#include "desktop/headline_model.h"
#include "desktop/sharing_controls.h"
#include "shell/ports.h"

namespace kranter::desktop {

// Thin adapters from the form's ports to the Qt widgets. They convert between
// Windows-1252 bytes and Unicode and do nothing else.

class TabBarPort : public shell::TabPort {
 public:
  explicit TabBarPort(QTabBar* bar) : bar_(bar) {}
  int TabIndex() const override { return bar_->currentIndex(); }
  void SetTabIndex(int index) override;

 private:
  QTabBar* bar_;
};

class HeadlineListPort : public shell::ListViewPort {
 public:
  HeadlineListPort(QAbstractItemView* view, HeadlineModel* model) : view_(view), model_(model) {}
  void SetVisible(bool visible) override { view_->setVisible(visible); }
  void SetRows(views::HeadlineList rows) override { model_->SetRows(std::move(rows)); }
  int RowCount() const override { return model_->rowCount(); }
  views::ListRow Row(int index) const override { return model_->rows().Row(model_->ListIndex(index)); }
  int Selected() const override;
  void Select(int index) override;
  void SetFocus() override { view_->setFocus(); }
  int FontSize() const override { return view_->font().pointSize(); }
  void SetFontSize(int size) override;
  uint32_t Color() const override { return color_; }
  void SetColor(uint32_t color) override;

 private:
  QAbstractItemView* view_;
  HeadlineModel* model_;
  uint32_t color_ = 0xFF000005;  // the system's window background
};

class LabelWidgetPort : public shell::LabelPort {
 public:
  explicit LabelWidgetPort(QLabel* label) : label_(label) {}
  void SetText(const std::string& text) override;

 private:
  QLabel* label_;
};

class ButtonWidgetPort : public shell::ButtonPort {
 public:
  explicit ButtonWidgetPort(QPushButton* button) : button_(button) {}
  bool Enabled() const override { return button_->isEnabled(); }
  void SetEnabled(bool enabled) override { button_->setEnabled(enabled); }

 private:
  QPushButton* button_;
};

class ProgressWidgetPort : public shell::ProgressBarPort {
 public:
  explicit ProgressWidgetPort(QProgressBar* bar) : bar_(bar) {}
  int Position() const override { return bar_->value(); }
  /// Painted at once: the window is busy in the cycle and would not repaint.
  void SetPosition(int position) override {
    bar_->setValue(position);
    bar_->repaint();
  }

 private:
  QProgressBar* bar_;
};

class QtTimerPort : public shell::TimerPort {
 public:
  explicit QtTimerPort(QTimer* timer) : timer_(timer) {}
  int Interval() const override { return timer_->interval(); }
  void SetInterval(int ms) override;
  bool Enabled() const override { return timer_->isActive(); }
  void SetEnabled(bool enabled) override;

 private:
  QTimer* timer_;
};

/// The view loads and runs scripts asynchronously; the form expects a written
/// page to be in the document at once and the check boxes to be read on the
/// spot. ReadCheckBoxes bridges the two by waiting in a nested event loop.
class WebViewPort : public shell::WebBrowserPort {
 public:
  explicit WebViewPort(QWebEngineView* view);
  ~WebViewPort() override;
  void SetVisible(bool visible) override { view_->setVisible(visible); }
  void Navigate(const std::string& address) override;
  void NavigateWithHeader(const std::string& address, const std::string& header) override;
  void WritePage(const std::vector<std::string>& pieces) override;
  /// Waits (user input held back, a few seconds at most) for a page written
  /// before to be loaded, then reads the first form of the shown document. On
  /// time-out, or when the document has no form, the list is empty.
  std::vector<shell::CheckBoxState> ReadCheckBoxes() override;
  void TakeFocus() override { view_->setFocus(); }

  /// True once the program is closing: a wait for the view then lasts a
  /// second at most.
  std::function<bool()> closing;

 private:
  /// The script's result, or nothing when the view did not answer in time.
  std::optional<QVariant> RunScript(const QString& script);

  QWebEngineView* view_;
  QMetaObject::Connection load_finished_;
  bool write_loading_ = false;  // a written page is not in the document yet
};

/// The controls of the options panel.
struct OptionControls {
  QWidget* panel;
  QComboBox* fontsize;
  QComboBox* color_box;
  QLineEdit* proxy;
  QLineEdit* proxypoort;
  QLineEdit* proxy_username;
  QLineEdit* proxy_password;
  QCheckBox* meldingen;
  SharingControls sharing{};
};

class OptionPanelWidgetPort : public shell::OptionPanelPort {
 public:
  explicit OptionPanelWidgetPort(OptionControls controls) : c_(controls) {}
  void SetVisible(bool visible) override { c_.panel->setVisible(visible); }
  void Fill(const shell::OptionValues& values) override;
  void ShowSharing(const std::string& message, const std::string& status) override;

 private:
  OptionControls c_;
};

class BannerImagePort : public shell::ImagePort {
 public:
  explicit BannerImagePort(QLabel* label) : label_(label) {}
  void LoadGif(const std::string& bytes) override;

 private:
  QLabel* label_;
};

/// The colour of a colour number: red in the low byte, or a theme colour when
/// the top byte is 0xFF.
QColor ColorFromNumber(uint32_t number);

}  // namespace kranter::desktop
