/*
 * Decides whether a widget can be seen from its widget events, its top-level QWindow's visibility
 * and, on X11, native events about covering. Update recomputes the state and emits changed only
 * when it differs from seen_. AttachToWindow follows the top-level's QWindow, which appears only
 * after showing and can be replaced, and moves the filter and connection onto it.
 */
#include "desktop/visibility_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include "desktop/x11_window.h"

namespace kranter::desktop {

VisibilityWatch::VisibilityWatch(QWidget* widget, QObject* parent)
    : QObject(parent), widget_(widget), top_(widget->window()) {
  widget_->installEventFilter(this);
  if (top_ != widget_) top_->installEventFilter(this);
  QCoreApplication::instance()->installNativeEventFilter(this);
  AttachToWindow();
  // Starting unseen means the first Update emits changed(true) only when the widget is already
  // visible.
  seen_ = false;
  Update();
}

VisibilityWatch::~VisibilityWatch() {
  // The application may already be gone when the watch is destroyed.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void VisibilityWatch::AttachToWindow() {
  // The window system's window exists once the top-level has been shown.
  QWindow* handle = top_ ? top_->windowHandle() : nullptr;
  // The same handle, or still none, needs no change.
  if (handle == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = handle;
  if (window_ == nullptr) return;
  window_->installEventFilter(this);
  connect(window_, &QWindow::visibilityChanged, this, &VisibilityWatch::Update);
  // A new window counts as uncovered until the X11 events say otherwise.
  obscured_ = false;
  WatchX11Obscured(top_);
}

bool VisibilityWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::WinIdChange:
      if (watched == top_) AttachToWindow();
      // The new state holds once the event has been handled.
      QMetaObject::invokeMethod(this, &VisibilityWatch::Update, Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool VisibilityWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
  // Returning false lets Qt handle every native event as usual.
  if (top_ == nullptr || type != "xcb_generic_event_t") return false;
  const int obscured = X11ObscuredBy(message, top_);
  // A negative answer leaves obscured_ unchanged; 1 means covered, and any other non-negative
  // value means not covered.
  if (obscured >= 0 && (obscured == 1) != obscured_) {
    obscured_ = obscured == 1;
    Update();
  }
  return false;
}

void VisibilityWatch::Update() {
  // Every condition must hold: an exposed window that X11 reports fully covered, for example, is
  // not seen.
  const bool seen = widget_ != nullptr && widget_->isVisible() && top_ != nullptr && !top_->isMinimized() &&
                    window_ != nullptr && window_->isExposed() && window_->visibility() != QWindow::Hidden &&
                    window_->visibility() != QWindow::Minimized && !obscured_;
  if (seen == seen_) return;
  seen_ = seen;
  emit changed(seen);
}

}  // namespace kranter::desktop
