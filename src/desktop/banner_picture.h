#pragma once

#include <QLabel>
#include <string>

namespace kranter::desktop {

/// `Image1`: the sponsor banner. A click, or Space or Enter while it has the
/// keyboard focus, reports `clicked`; it shows a focus frame when focused.
class BannerLabel : public QLabel {
  Q_OBJECT

 public:
  explicit BannerLabel(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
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
