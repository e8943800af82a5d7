#include "desktop/banner_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <vector>

#include "base/error.h"
#include "desktop/text_codec.h"
#include "desktop/visibility_watch.h"
#include "service/banner_gif.h"

namespace kranter::desktop {
namespace {

// The decoder may allocate at most this much for one picture; the core's
// canvas bound keeps a real banner far below it.
constexpr int kAllocationLimitMb = 32;

struct Frame {
  QPixmap picture;
  int delay_ms;
};

/// Steps through decoded frames on a timer; a child of the label it draws in.
/// Only while the label can be seen: minimised, hidden or covered, the timer
/// stops, and the frame it was on comes back when the label shows again.
class BannerAnimation : public QObject {
 public:
  BannerAnimation(QLabel* label, std::vector<Frame> frames, int plays)
      : QObject(label), label_(label), frames_(std::move(frames)), plays_left_(plays) {
    setObjectName("BannerAnimation");
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &BannerAnimation::Next);
    auto* watch = new VisibilityWatch(label, this);
    connect(watch, &VisibilityWatch::changed, this, &BannerAnimation::SeenChanged);
    seen_ = watch->seen();
    Show(0);
  }
  /// Playing: not yet at the end of its plays, whether or not it can be seen.
  bool playing() const { return !finished_; }
  bool running() const { return timer_->isActive(); }

 private:
  void Show(size_t at) {
    at_ = at;
    if (auto* banner = qobject_cast<BannerLabel*>(label_)) {
      banner->ShowFrame(frames_[at].picture);
    } else {
      label_->setPixmap(frames_[at].picture);
    }
    if (seen_) timer_->start(frames_[at].delay_ms);
  }
  void Next() {
    if (at_ + 1 < frames_.size()) return Show(at_ + 1);
    // Plays below 0 mean for ever.
    if (plays_left_ > 0 && --plays_left_ == 0) {
      finished_ = true;
      return;
    }
    Show(0);
  }
  void SeenChanged(bool seen) {
    seen_ = seen;
    if (!seen) {
      timer_->stop();
    } else if (!finished_ && !timer_->isActive()) {
      timer_->start(frames_[at_].delay_ms);
    }
  }

  QLabel* label_;
  std::vector<Frame> frames_;
  int plays_left_;
  size_t at_ = 0;
  bool seen_ = false;
  bool finished_ = false;
  QTimer* timer_ = new QTimer(this);
};

}  // namespace

BannerLabel::BannerLabel(QWidget* parent) : QLabel(parent) {
  setObjectName("Image1");
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName("Banner van de sponsor");
}

void BannerSurface::SetFrame(const QPixmap& frame) {
  frame_ = frame;
  update();
}

void BannerSurface::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0, 0, 0, 0));
  painter.drawPixmap(0, 0, frame_);
}

void BannerLabel::ShowFrame(const QPixmap& frame) {
  if (surface_ == nullptr) {
    surface_ = new BannerSurface;
    surface_->setCursor(Qt::PointingHandCursor);
    surface_->installEventFilter(this);
    container_ = QWidget::createWindowContainer(surface_, this);
    container_->setFocusPolicy(Qt::NoFocus);
    container_->setGeometry(rect());
    container_->show();
  }
  surface_->SetFrame(frame);
}

void BannerLabel::EndFrames() {
  delete container_;  // and the surface with it
  container_ = nullptr;
  surface_ = nullptr;
}

QPixmap BannerLabel::shown() const { return surface_ != nullptr ? surface_->frame() : pixmap(); }

bool BannerLabel::eventFilter(QObject* watched, QEvent* event) {
  // The surface is a window of its own: its clicks are the banner's.
  if (watched == surface_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      setFocus(Qt::MouseFocusReason);
      emit clicked();
    }
    return true;
  }
  return QLabel::eventFilter(watched, event);
}

void BannerLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void BannerLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void BannerLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

void ShowBannerGif(QLabel* label, const std::string& bytes) {
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "gif");
  const QRect visible(QPoint(0, 0), label->size());
  std::vector<Frame> frames;
  for (;;) {
    QImage image = reader.read();
    if (image.isNull()) break;
    frames.push_back({QPixmap::fromImage(image.copy(visible.intersected(image.rect()))),
                      service::ShownFrameDelayMs(reader.nextImageDelay())});
    if (!reader.canRead()) break;
  }
  if (frames.empty()) throw KranterError(ToCp1252(reader.errorString()));

  delete label->findChild<BannerAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  auto* banner = qobject_cast<BannerLabel*>(label);
  if (banner != nullptr) banner->EndFrames();
  label->setPixmap(frames.front().picture);
  if (frames.size() == 1) return;
  // A GIF without a loop count plays once; a count of n plays n + 1 times.
  const int loops = reader.loopCount();
  new BannerAnimation(label, std::move(frames), loops < 0 ? -1 : loops + 1);
}

bool BannerAnimates(const QLabel* label) {
  const auto* animation = label->findChild<const BannerAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  return animation != nullptr && animation->playing();
}

bool BannerTimerRuns(const QLabel* label) {
  const auto* animation = label->findChild<const BannerAnimation*>(QString(), Qt::FindDirectChildrenOnly);
  return animation != nullptr && animation->running();
}

}  // namespace kranter::desktop
