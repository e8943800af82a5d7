// TForm1's side of sharing through a synced folder: when its own changes go
// out, when the others' are read, and what is redrawn after a merge.

#include "base/cp1252.h"
#include "base/error.h"
#include "shell/form.h"

namespace kranter::shell {

void TForm1::StartSharing() {
  const std::string folder = settings.GetSynchronisatiemap();
  // The setting holds Windows-1252 like every value; the file system wants UTF-8.
  sharing_message_ = shared_folder_.SetFolder(kranter::Cp1252ToUtf8(folder));
  if (!sharing_message_.empty()) WriteLog("synchronisatie: " + folder + ": " + sharing_message_);
  if (ports_.shared != nullptr) ports_.shared->Watch(shared_folder_.folder());
  if (shared_folder_.sharing()) SharedFolderStep();
}

void TForm1::SynchronisatiemapChange(const std::string& text) {
  settings.SetSynchronisatiemap(text);
  StartSharing();
  ShowSharing();
}

void TForm1::FlushShared() {
  try {
    shared_folder_.Flush();
  } catch (const KranterError& e) {
    // Kept in memory and written with the next change; the options page says so.
    WriteLog(std::string("synchronisatie: ") + e.what());
  }
}

void TForm1::ShareLocalChanges() {
  if (!shared_folder_.sharing()) return;
  // A status the user set goes out at once, not at the end of the cycle.
  shared_folder_.NoteChangedRows();
  FlushShared();
}

void TForm1::ShareAfterCycle() {
  if (!shared_folder_.sharing()) return;
  ShareLocalChanges();
  // The others' changes are read at every cycle too, and reach this cycle's checkpoint.
  SharedFolderStep();
}

void TForm1::SharedFolderChanged() {
  if (shared_folder_.sharing()) SharedFolderStep();
}

void TForm1::SharedFolderStep() {
  if (!shared_folder_.sharing() || !nieuws.active()) return;
  // Ticks on the shown categories page are the user's: in before the merge.
  // (Not while the folder is still read in: nothing is applied then.)
  if (PreviousTab == kTabCategorieen && !shared_folder_.loading()) ReadBackTicks();
  const sync::SharedFolder::Changes changes = shared_folder_.Step();
  FlushShared();
  const int tab = ports_.tabs->TabIndex();
  shared_redraw_ = shared_redraw_ || changes.headlines || changes.ticks;
  if (shared_redraw_ && !changes.more) {
    shared_redraw_ = false;
    CountNewHeadlines();
    if (tab <= kTabCategorieen) {
      // The page's ticks were just read back; reading them again would undo the merge's.
      if (PreviousTab == kTabCategorieen) PreviousTab = -1;
      TabControl1Change();
    }
  }
  if (tab == kTabOpties) ShowSharing();
  if (changes.more && ports_.shared != nullptr) ports_.shared->ScheduleStep();
}

void TForm1::ShowSharing() { ports_.options->ShowSharing(sharing_message_, shared_folder_.StatusLine()); }

}  // namespace kranter::shell
