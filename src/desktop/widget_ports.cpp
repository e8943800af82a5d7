#include "desktop/widget_ports.h"

#include <QBuffer>
#include <QImageReader>
#include <QPalette>
#include <QWebEngineHttpRequest>

#include "desktop/text_codec.h"

namespace kranter::desktop {

void TabBarPort::SetTabIndex(int index) {
  // Making a tab current from code does not redraw it; the caller does.
  QSignalBlocker block(bar_);
  bar_->setCurrentIndex(index);
}

int HeadlineListPort::Selected() const {
  QModelIndex current = view_->selectionModel()->currentIndex();
  return view_->selectionModel()->hasSelection() && current.isValid() ? current.row() : -1;
}

void HeadlineListPort::Select(int index) {
  QModelIndex at = model_->index(index, 0);
  view_->selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(at);
}

void HeadlineListPort::SetFontSize(int size) {
  QFont font = view_->font();
  if (size > 0) font.setPointSize(size);
  view_->setFont(font);
}

void HeadlineListPort::SetColor(uint32_t color) {
  color_ = color;
  QPalette palette = view_->palette();
  palette.setColor(QPalette::Base, ColorFromNumber(color));
  view_->setPalette(palette);
}

void LabelWidgetPort::SetText(const std::string& text) { label_->setText(FromCp1252(text)); }

void QtTimerPort::SetInterval(int ms) {
  // A new interval restarts the count of a running timer.
  timer_->setInterval(ms);
  if (timer_->isActive()) timer_->start();
}

void QtTimerPort::SetEnabled(bool enabled) {
  if (enabled && !timer_->isActive()) timer_->start();
  if (!enabled) timer_->stop();
}

void WebViewPort::Navigate(const std::string& address) {
  view_->setUrl(QUrl(FromCp1252(address)));
}

void WebViewPort::NavigateWithHeader(const std::string& address, const std::string& header) {
  QWebEngineHttpRequest request(QUrl(FromCp1252(address)));
  size_t colon = header.find(':');
  if (colon != std::string::npos) {
    std::string value = header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.setHeader(QByteArray::fromStdString(header.substr(0, colon)),
                      QByteArray::fromStdString(value));
  }
  view_->load(request);
}

void WebViewPort::WritePage(const std::vector<std::string>& pieces) {
  std::string page;
  for (const std::string& piece : pieces) page += piece;
  view_->setHtml(FromCp1252(page), QUrl("about:blank"));
}

std::vector<shell::CheckBoxState> WebViewPort::ReadCheckBoxes() { return {}; }

void OptionPanelWidgetPort::Fill(const shell::OptionValues& values) {
  c_.fontsize->setEditText(FromCp1252(values.fontsize));
  QColor wanted = ColorFromNumber(values.color);
  int at = c_.color_box->findData(QVariant::fromValue(values.color));
  if (at < 0) {
    for (int i = 0; i < c_.color_box->count() && at < 0; ++i) {
      if (ColorFromNumber(c_.color_box->itemData(i).toUInt()) == wanted) at = i;
    }
  }
  if (at >= 0) c_.color_box->setCurrentIndex(at);
  c_.proxy->setText(FromCp1252(values.proxy));
  c_.proxypoort->setText(FromCp1252(values.proxypoort));
  c_.proxy_username->setText(FromCp1252(values.proxy_username));
  c_.proxy_password->setText(FromCp1252(values.proxy_password));
}

std::string BannerImagePort::LoadGif(const std::string& bytes) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "gif");
  QImage image = reader.read();
  if (image.isNull()) return ToCp1252(reader.errorString());
  label_->setPixmap(QPixmap::fromImage(image));
  return "";
}

QColor ColorFromNumber(uint32_t number) {
  if ((number >> 24) == 0xFF) {
    // Theme colours by their system index; the window background (5) and the
    // others the list can sensibly show map onto the palette.
    QPalette palette;
    switch (number & 0xFF) {
      case 5: return palette.color(QPalette::Base);
      case 15: return palette.color(QPalette::Button);
      case 13: return palette.color(QPalette::Highlight);
      case 24: return palette.color(QPalette::ToolTipBase);
      default: return palette.color(QPalette::Window);
    }
  }
  return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

}  // namespace kranter::desktop
