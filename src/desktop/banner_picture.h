#pragma once

#include <QLabel>
#include <QRasterWindow>
#include <string>

namespace kranter::desktop {

/// Where the frames of an animated banner are drawn: a window of its own
/// inside the banner, so that a frame repaints only these pixels. In the main
/// window every widget repaint composes the whole window (the web view draws
/// through the GPU path), which for ten frames a second cost several per
/// cent of a core.
class BannerSurface : public QRasterWindow {
 public:
  BannerSurface() = default;
  void SetFrame(const QPixmap& frame);
  const QPixmap& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap frame_;
};

/// `Image1`: the sponsor banner. A click, or Space or Enter while it has the
/// keyboard focus, reports `clicked`; it shows a focus frame when focused.
/// Its pixmap is the banner's first frame; an animation's frames go to the
/// surface over it.
class BannerLabel : public QLabel {
  Q_OBJECT

 public:
  explicit BannerLabel(QWidget* parent);
  /// Shows `frame` of an animation: on the surface, which appears over the
  /// label for as long as an animation runs.
  void ShowFrame(const QPixmap& frame);
  /// A still picture again: the surface goes.
  void EndFrames();
  /// The frame shown: the surface's while animating, else the pixmap.
  QPixmap shown() const;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BannerSurface* surface_ = nullptr;
  QWidget* container_ = nullptr;
};

/// Shows a GIF that passed the core's checks in `label`, at its own size from
/// the top-left corner and cut at the label's edges, animated when it has
/// several frames. The frames are decoded once and kept cut to the label, so
/// that an animation costs a timer and a small repaint per frame. Throws
/// KranterError with the decoder's text, leaving the previous picture, when
/// the data cannot be decoded.
void ShowBannerGif(QLabel* label, const std::string& bytes);

/// True when `label` shows an animation that has not played to its end.
bool BannerAnimates(const QLabel* label);

/// True when that animation's frame timer runs: it animates and can be seen.
bool BannerTimerRuns(const QLabel* label);

}  // namespace kranter::desktop
