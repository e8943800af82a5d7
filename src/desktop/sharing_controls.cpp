/*
 * Builds the shared-folder row of the option panel: a label, the path box, a choose button, and
 * red message and status labels that show only when they have text. SharedFolderWatch follows the
 * folder and its *.kranter files with a QFileSystemWatcher, backed by a 4-second poll that
 * compares a signature of file names, sizes and modification times. Any change restarts a 500 ms
 * single-shot settle timer, which re-adds lost watches, refreshes the signature and then calls
 * changed_. ScheduleStep folds repeated requests into one queued step_ call. The window's sharing
 * events pass the finished or chosen path, in CP1252, to SynchronisatiemapChange inside Guarded.
 */
#include "desktop/sharing_controls.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/main_window.h"
#include "desktop/text_codec.h"

namespace kranter::desktop {
namespace {

constexpr int kSettleMs = 500;
constexpr int kPollMs = 4000;  // within the five seconds a peer's change may take, also without notifications

}  // namespace

SharingControls CreateSharingControls(QWidget* panel) {
  SharingControls c;
  auto* label = new QLabel("Synchronisatiemap", panel);
  QFont label_font("MS Sans Serif");
  label_font.setPixelSize(15);
  label->setFont(label_font);
  // At least 102 pixels wide, or wider if the font needs more for the text.
  label->setGeometry(16, 288, std::max(102, label->sizeHint().width()), 16);
  c.folder = new QLineEdit(panel);
  c.folder->setObjectName("Synchronisatiemap");
  QFont font = c.folder->font();
  font.setPixelSize(11);
  c.folder->setFont(font);
  c.folder->setGeometry(128, 288, 200, 21);
  c.folder->setPlaceholderText("leeg: niets delen");
  label->setBuddy(c.folder);
  c.choose = new QPushButton("Kiezen...", panel);
  c.choose->setObjectName("SynchronisatiemapKiezen");
  c.choose->setFont(font);
  c.choose->setGeometry(396, 287, std::max(75, c.choose->sizeHint().width()), 23);
  c.message = new QLabel(panel);
  c.message->setObjectName("SynchronisatiemapFout");
  c.message->setStyleSheet("color: #b00000");
  c.message->setFont(font);
  c.message->setWordWrap(true);
  c.message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  c.message->setGeometry(c.choose->geometry().right() + 8, 290, 200, 30);
  c.status = new QLabel(panel);
  c.status->setObjectName("SynchronisatieStatus");
  c.status->setFont(font);
  c.status->setGeometry(128, 314, 400, 44);
  c.status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Both labels stay hidden until ShowSharing gives them text.
  c.message->hide();
  c.status->hide();
  c.status->setWordWrap(true);
  return c;
}

void AlignSharingControls(const SharingControls& c) {
  // Everything within the window's minimum width of 700, long texts wrapped.
  constexpr int kRight = 660;
  const QRect box = c.folder->geometry();
  c.choose->move(box.right() + 8, box.y() - 1);
  const int message_x = c.choose->geometry().right() + 8;
  // Example with the box at x 128, width 200 (right edge 327) and a 75-pixel button: the button
  // goes to 335 and ends at 409, so the message starts at 417 with width max(120, 243) = 243.
  c.message->setGeometry(message_x, box.y() + 2, std::max(120, kRight - message_x), 30);
  c.status->setGeometry(box.x(), box.bottom() + 6, kRight - box.x(), 44);
}

void ShowSharing(const SharingControls& controls, const std::string& message, const std::string& status) {
  // Shown only with something to say: at the window's smallest the panel ends
  // just below the box, and an empty line there would only be in the way.
  for (auto [label, text] : {std::pair{controls.message, &message}, std::pair{controls.status, &status}}) {
    if (label == nullptr) continue;
    label->setText(FromCp1252(*text));
    label->setVisible(!text->empty());
  }
}

SharedFolderWatch::SharedFolderWatch(QObject* parent, std::function<void()> changed,
                                     std::function<void()> step)
    : QObject(parent),
      changed_(std::move(changed)),
      step_(std::move(step)),
      watcher_(new QFileSystemWatcher(this)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  poll_.setInterval(kPollMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    // Rewatch comes first so that files renamed over get watched again. The signature is refreshed
    // so that the poll does not fire once more for the same change.
    Rewatch();
    signature_ = Signature();
    changed_();
  });
  // Restarting the single-shot timer turns a burst of events into one changed_ call, 500 ms after
  // the last event.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { settle_.start(); });
  connect(&poll_, &QTimer::timeout, this, [this] {
    // The poll catches changes that reach no notification.
    if (Signature() != signature_) settle_.start();
  });
}

void SharedFolderWatch::Watch(const std::string& folder) {
  const QStringList watched = watcher_->files() + watcher_->directories();
  // Every earlier watch is dropped before switching folders. An empty folder then leaves watching
  // and polling stopped.
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  folder_ = QString::fromUtf8(folder);
  poll_.stop();
  if (folder_.isEmpty()) return;
  Rewatch();
  signature_ = Signature();
  poll_.start();
}

void SharedFolderWatch::Rewatch() {
  if (folder_.isEmpty()) return;
  // An engine replaces a file by renaming over it, which ends its watch.
  QStringList paths{folder_};
  // Only paths not watched already are added.
  for (const QFileInfo& log : QDir(folder_).entryInfoList({"*.kranter"}, QDir::Files))
    paths << log.filePath();
  const QStringList current = watcher_->files() + watcher_->directories();
  QStringList missing;
  for (const QString& path : paths)
    if (!current.contains(path)) missing << path;
  if (!missing.isEmpty()) watcher_->addPaths(missing);
}

QString SharedFolderWatch::Signature() const {
  QString signature;
  // Sorting by name keeps the signature stable between calls. A missing or empty folder gives an
  // empty signature.
  for (const QFileInfo& log : QDir(folder_).entryInfoList({"*.kranter"}, QDir::Files, QDir::Name)) {
    signature += log.fileName() + ':' + QString::number(log.size()) + ':' +
                 QString::number(log.lastModified().toMSecsSinceEpoch()) + ';';
  }
  return signature;
}

void SharedFolderWatch::ScheduleStep() {
  // Calls made before the event loop runs again produce one step_ call. The flag is cleared before
  // step_ runs, so step_ may queue another.
  if (step_queued_) return;
  step_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    step_queued_ = false;
    step_();
  });
}

void MainWindow::ConnectSharingEvents() {
  const SharingControls& c = options_.sharing;
  // Enter, leaving the box: a half-typed path never becomes a shared folder.
  connect(c.folder, &QLineEdit::editingFinished, this, [this] {
    const std::string text = ToCp1252(options_.sharing.folder->text());
    Guarded([&] { form_->SynchronisatiemapChange(text); });
  });
  connect(c.choose, &QPushButton::clicked, this, [this] {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, "Synchronisatiemap kiezen", options_.sharing.folder->text());
    // The dialog returns an empty string when cancelled; the folder then stays as it was.
    if (chosen.isEmpty()) return;
    // setText emits no editingFinished, so the change is passed on explicitly below.
    options_.sharing.folder->setText(chosen);
    const std::string text = ToCp1252(chosen);
    Guarded([&] { form_->SynchronisatiemapChange(text); });
  });
}

}  // namespace kranter::desktop
