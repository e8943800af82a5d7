#include "desktop/widget_ports.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/banner_picture.h"
#include "desktop/text_codec.h"

namespace kranter::desktop {
namespace {

// How long the form waits for the view to load a written page or to answer a
// script. Both take milliseconds, seconds only while the page process starts;
// the limit keeps a dead view from freezing the window.
constexpr int kViewAnswerMs = 5000;

// The elements of the document's first form as a JSON array, or "" when the
// document has none. Run in the application's own script world, so no script
// of a shown page can change what it sees.
const char kReadFirstForm[] = R"js((function () {
  var form = document.forms[0];
  if (!form) return '';
  var elements = [];
  for (var i = 0; i < form.elements.length; ++i) {
    var element = form.elements[i];
    var name = element.getAttribute('name');
    var checkable = typeof element.checked === 'boolean';
    elements.push({name: name === null ? '' : name, checked: checkable && element.checked,
                   ok: name !== null && checkable});
  }
  return JSON.stringify(elements);
})())js";

// Names each check box of a written page after the text of the next cell on
// its row (the categories page's category name) for screen readers. It sets
// `aria-label` in the document, never the page's text, and leaves a box that
// has a name of its own alone.
const char kNameCheckBoxes[] = R"js((function () {
  var boxes = document.querySelectorAll('input[type=checkbox]');
  for (var i = 0; i < boxes.length; ++i) {
    var box = boxes[i];
    if (box.hasAttribute('aria-label') || (box.labels && box.labels.length > 0)) continue;
    var cell = box.closest('td, th');
    var next = cell ? cell.nextElementSibling : null;
    var name = next ? next.textContent.trim() : '';
    if (name !== '') box.setAttribute('aria-label', name);
  }
})())js";

std::vector<shell::CheckBoxState> ParseCheckBoxes(const QString& json) {
  std::vector<shell::CheckBoxState> boxes;
  for (const auto& value : QJsonDocument::fromJson(json.toUtf8()).array()) {
    const QJsonObject element = value.toObject();
    boxes.push_back(
        {ToCp1252(element["name"].toString()), element["checked"].toBool(), element["ok"].toBool()});
  }
  return boxes;
}

// How long a wait for the view may still last once the program is closing.
constexpr int kClosingAnswerMs = 1000;

// Runs the event loop, user input held back for later, until `done` holds or
// the time is up. The view reports loads and script results only through the
// event loop; holding input back keeps the user from acting inside the handler
// that waits. A close request (itself an event that wakes the wait) shortens
// the time left to a second.
bool AwaitView(const std::function<bool()>& done, const std::function<bool()>& closing) {
  QTimer deadline;  // its expiry also wakes the wait below
  deadline.setSingleShot(true);
  deadline.start(kViewAnswerMs);
  bool shortened = false;
  while (!done()) {
    if (!deadline.isActive()) return false;
    if (!shortened && closing && closing()) {
      shortened = true;
      if (deadline.remainingTime() > kClosingAnswerMs) deadline.start(kClosingAnswerMs);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace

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
  view_->selectionModel()->setCurrentIndex(at,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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

void WebViewPort::Navigate(const std::string& address) { view_->setUrl(QUrl(FromCp1252(address))); }

void WebViewPort::NavigateWithHeader(const std::string& address, const std::string& header) {
  QWebEngineHttpRequest request(QUrl(FromCp1252(address)));
  size_t colon = header.find(':');
  if (colon != std::string::npos) {
    std::string value = header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.setHeader(QByteArray::fromStdString(header.substr(0, colon)), QByteArray::fromStdString(value));
  }
  view_->load(request);
}

WebViewPort::WebViewPort(QWebEngineView* view) : view_(view) {
  // The view reports one end for a run of loads that replace each other, so
  // the end of any load means the last written page is in the document.
  load_finished_ = QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
    write_loading_ = false;
    // Only the program's own pages; an opened page names its boxes itself.
    if (ok && view_->url() == QUrl("about:blank")) {
      view_->page()->runJavaScript(QString::fromLatin1(kNameCheckBoxes), QWebEngineScript::ApplicationWorld);
    }
  });
}

WebViewPort::~WebViewPort() { QObject::disconnect(load_finished_); }

void WebViewPort::WritePage(const std::vector<std::string>& pieces) {
  std::string page;
  for (const std::string& piece : pieces) page += piece;
  write_loading_ = true;
  view_->setHtml(FromCp1252(page), QUrl("about:blank"));
}

std::vector<shell::CheckBoxState> WebViewPort::ReadCheckBoxes() {
  // Until a written page has loaded, the document still holds the one before
  // it, and the boxes the form means are those of the written page. An
  // opened address is not waited for: until it arrives, the page the user
  // ticked stays in the document. On time-out nothing is read, so the form
  // writes no tick.
  if (!AwaitView([this] { return !write_loading_; }, closing)) return {};
  // A click the user made a moment ago may still wait in the view for the
  // page process to say where it lands, and a script sent now would overtake
  // it. One script's round trip lets such input go out first, ahead of the
  // script that reads.
  if (!RunScript("0").has_value()) return {};
  const std::optional<QVariant> json = RunScript(QString::fromLatin1(kReadFirstForm));
  return json ? ParseCheckBoxes(json->toString()) : std::vector<shell::CheckBoxState>{};
}

std::optional<QVariant> WebViewPort::RunScript(const QString& script) {
  auto reply = std::make_shared<std::optional<QVariant>>();
  view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [reply](const QVariant& result) { *reply = result; });
  if (!AwaitView([&reply] { return reply->has_value(); }, closing)) return std::nullopt;
  return *reply;
}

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
  c_.meldingen->setChecked(values.meldingen);
  if (c_.sharing.folder != nullptr) c_.sharing.folder->setText(FromCp1252(values.synchronisatiemap));
  ShowSharing(values.sharing_message, values.sharing_status);
}

void OptionPanelWidgetPort::ShowSharing(const std::string& message, const std::string& status) {
  desktop::ShowSharing(c_.sharing, message, status);
}

void BannerImagePort::LoadGif(const std::string& bytes) { ShowBannerGif(label_, bytes); }

QColor ColorFromNumber(uint32_t number) {
  if ((number >> 24) == 0xFF) {
    // Theme colours by their system index; the window background (5) and the
    // others the list can sensibly show map onto the palette.
    QPalette palette;
    switch (number & 0xFF) {
      case 5:
        return palette.color(QPalette::Base);
      case 15:
        return palette.color(QPalette::Button);
      case 13:
        return palette.color(QPalette::Highlight);
      case 24:
        return palette.color(QPalette::ToolTipBase);
      default:
        return palette.color(QPalette::Window);
    }
  }
  return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

}  // namespace kranter::desktop
