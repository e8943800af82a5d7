#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "desktop/banner_picture.h"
#include "desktop/headline_view.h"
#include "desktop/notifier.h"
#include "desktop/tray_icon.h"
#include "desktop/widget_ports.h"
#include "shell/form.h"

class QLabel;

namespace kranter::desktop {

/// The main window: builds the widgets, implements the window port and hands
/// every event to the `TForm1` handler of the same name. No exception crosses
/// the Qt event loop: a failing handler is shown as the standard error report.
class MainWindow : public QMainWindow, public shell::WindowPort {
 public:
  MainWindow(const shell::Addresses& addresses, const std::string& exe_dir);
  ~MainWindow() override;

  shell::TForm1& form() { return *form_; }
  QTabBar* tab_bar() const { return tabs_; }
  HeadlineView* list_view() const { return list_; }
  /// The search line above the lists (Ctrl+F), hidden when not in use.
  QLineEdit* search_line() const { return search_; }
  QWebEngineView* web_view() const { return web_; }
  QWidget* option_panel() const { return options_.panel; }
  QPushButton* mark_all_button() const { return mark_all_; }
  QProgressBar* progress_bar() const { return progress_; }
  QLabel* label2() const { return label2_; }
  QLabel* banner() const { return image_; }
  QTimer* timer() const { return timer_; }

  /// Program end: closes the tables and reports every save that failed.
  void CloseTables();

  /// A close request from outside (SIGTERM, SIGINT, SIGHUP): as the user
  /// closing the window, with nobody there to answer a box. Boxes from here
  /// on go to standard error instead.
  void RequestClose();
  /// Start-up has begun; before, a close request waits for it.
  bool started() const { return started_; }

  /// F5 and the tray's "Nu verversen": a refresh cycle now, as the timer would
  /// run it, unless one is running or refreshing is off.
  void RefreshNow();
  /// Brings the window to the front: restored when minimised, raised, active.
  void BringToFront();
  /// The tray icon; null where the desktop offers no tray.
  TrayIcon* tray() const { return tray_; }

  // WindowPort.
  int Top() const override { return !OnWayland() ? y() : placed_.y(); }
  int Left() const override { return !OnWayland() ? x() : placed_.x(); }
  int Height() const override { return height(); }
  int Width() const override { return width(); }
  int State() const override;
  void SetTop(int top) override;
  void SetLeft(int left) override;
  void SetHeight(int height) override;
  void SetWidth(int width) override;
  void SetState(int state) override;
  void SetApplicationTitle(const std::string& title) override;
  void SetNewCount(int count) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;

  /// Runs `handler`, showing a failure the way the toolkit reports errors.
  /// A tick of `Timer1` that comes while a handler runs (a handler may wait in
  /// a nested event loop) is run after it, never inside it. So is a close
  /// request: the box it finds open is dismissed, a network wait ends within
  /// a slice, and the window closes once the outermost handler has ended.
  void Guarded(const std::function<void()>& handler);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  /// The list's key releases and the resizing of its drawing area.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreatePageArea();
  QWidget* CreateListView();
  QWidget* CreateOptionPanel();
  QWidget* CreateBottomBar();
  QTabBar* CreateTabBar();
  void CreatePorts();
  void ConnectEvents();
  void ConnectOptionEvents();
  /// Tab walks the controls top to bottom, left to right; Ctrl+Tab leaves
  /// the web view, whose page keeps Tab for its own links and boxes.
  void SetTabOrder();
  /// Ctrl+Tab (Ctrl+Shift+Tab) on its way into the web view's page: moves
  /// the focus to the window's next (previous) control instead.
  bool LeaveWebView(QObject* watched, QEvent* event);
  /// The shared folder takes effect when its edit is finished, never per keystroke.
  void ConnectSharingEvents();
  void StretchListColumns();
  void OpenSearch();
  void CloseSearch();
  void Timer1Tick();
  void RunCycle();
  /// Runs `action` now, or after the running handler when one runs.
  void RunWhenIdle(std::function<void()> action);
  void Start();
  /// While a network step waits: repaint and answer the window manager, user
  /// input held back. True when the wait is to end for a close request.
  bool NetworkWait();
  /// Wayland gives a window no position and has no icon name: the position
  /// then reads as the one restored (so it is stored unchanged), and the
  /// caption carries the application title.
  static bool OnWayland();
  /// Once the restored placement is complete: a title bar off every screen
  /// comes onto the primary one.
  void CheckPlacementLater();
  void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text);
  void ShowError(const QString& text);

  QTabBar* tabs_ = nullptr;
  HeadlineView* list_ = nullptr;
  QLineEdit* search_ = nullptr;
  HeadlineModel* model_ = nullptr;
  QWebEngineView* web_ = nullptr;
  OptionControls options_{};
  BannerLabel* image_ = nullptr;
  QPushButton* mark_all_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* label2_ = nullptr;
  QTimer* timer_ = nullptr;
  TrayIcon* tray_ = nullptr;
  QPoint placed_;  // the position restored (or corrected)
  bool placement_check_due_ = false;
  bool shown_ = false;
  bool started_ = false;             // start-up has begun
  bool busy_ = false;                // a handler is running
  bool tick_deferred_ = false;       // Timer1 ticked meanwhile
  bool close_requested_ = false;     // a close waits for the running handler
  bool unattended_close_ = false;    // the close came from a signal
  bool closed_ = false;              // the shut-down has run
  bool dropping_held_keys_ = false;  // input held back during a cycle is being let through
  QPointer<QMessageBox> open_box_;
  std::vector<std::function<void()>> deferred_;  // for when the running handler ends

  std::unique_ptr<TabBarPort> tab_port_;
  std::unique_ptr<HeadlineListPort> list_port_;
  std::unique_ptr<LabelWidgetPort> label_port_;
  std::unique_ptr<ButtonWidgetPort> button_port_;
  std::unique_ptr<ProgressWidgetPort> progress_port_;
  std::unique_ptr<QtTimerPort> timer_port_;
  std::unique_ptr<WebViewPort> web_port_;
  std::unique_ptr<OptionPanelWidgetPort> option_port_;
  std::unique_ptr<BannerImagePort> image_port_;
  DBusNotifier* notifier_ = nullptr;
  std::unique_ptr<SharedFolderWatch> shared_port_;
  std::unique_ptr<shell::TForm1> form_;
};

}  // namespace kranter::desktop
