#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

#include "shell/ports.h"

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kranter::desktop {

/// The options page's shared-folder controls.
struct SharingControls {
  QLineEdit* folder = nullptr;    ///< "Synchronisatiemap"
  QPushButton* choose = nullptr;  ///< "Kiezen..."
  QLabel* message = nullptr;      ///< why the folder cannot be used, beside the box
  QLabel* status = nullptr;       ///< whether sharing works, below the box
};

/// Places the controls on the options panel: the label at (16, 288), the box
/// in the control column, the button after it, the status line below.
SharingControls CreateSharingControls(QWidget* panel);

/// Puts the button, the message and the status line beside and below the box
/// once the control column has found its place.
void AlignSharingControls(const SharingControls& controls);

/// Shows the form's message and status line in the controls.
void ShowSharing(const SharingControls& controls, const std::string& message, const std::string& status);

/// The shared folder's watch: a file system notification on the folder and
/// its logs, and a look at their sizes and times every few seconds for the
/// shares where notifications do not come (network file systems). Changes
/// reach `changed` once they have settled a moment; `step` runs the next
/// slice of work after pending events. Lives on the window's thread.
class SharedFolderWatch : public QObject, public shell::SharedFolderPort {
 public:
  SharedFolderWatch(QObject* parent, std::function<void()> changed, std::function<void()> step);
  void Watch(const std::string& folder) override;
  void ScheduleStep() override;

 private:
  void Rewatch();
  QString Signature() const;

  std::function<void()> changed_;
  std::function<void()> step_;
  QFileSystemWatcher* watcher_;
  QTimer settle_;  // notifications come in bursts: one call after them
  QTimer poll_;
  QString folder_;
  QString signature_;
  bool step_queued_ = false;
};

}  // namespace kranter::desktop
