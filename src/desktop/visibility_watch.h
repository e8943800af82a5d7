#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace kranter::desktop {

/// Tells whether a widget can be seen: it is shown, its window is neither
/// minimised nor hidden, the window system says the window is exposed, and
/// (on X11) no other window covers it fully. Reports each change.
class VisibilityWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  /// Watches `widget`; a child of `parent`.
  VisibilityWatch(QWidget* widget, QObject* parent);
  ~VisibilityWatch() override;

  bool seen() const { return seen_; }

 signals:
  void changed(bool seen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void AttachToWindow();
  void Update();

  QPointer<QWidget> widget_;
  QPointer<QWidget> top_;
  QPointer<QWindow> window_;
  bool obscured_ = false;  // X11: fully covered by other windows
  bool seen_ = false;
};

}  // namespace kranter::desktop
