#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/http_client.h"
#include "base/version.h"
#include "service/kranter_intf.h"
#include "shell/addresses.h"
#include "shell/ports.h"
#include "store/journal.h"
#include "store/settings.h"
#include "store/table.h"
#include "sync/shared_folder.h"

namespace kranter::shell {

/// The seven tabs of `TabControl1`, by index.
enum Tab : int {
  kTabNieuw = 0,            ///< "&Nieuw": the new headlines
  kTabNietInteressant = 1,  ///< "Nie&t interessant": set aside
  kTabGelezen = 2,          ///< "&Gelezen": read
  kTabCategorieen = 3,      ///< "&Categorieën": the category ticks
  kTabBericht = 4,          ///< "&Bericht": the article view
  kTabOpties = 5,           ///< "&Opties"
  kTabInfo = 6,             ///< "&Info"
};

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyDelete = 46;

/// The main form: the program's state and its event handlers. Every handler
/// may throw KranterError; the desktop shows such a failure as the standard
/// error report, after which the handler has ended and the program goes on.
class TForm1 {
 public:
  /// `exe_dir` is the data directory, ending in "/": the executable's own for
  /// a portable copy, see ChooseDataDirectory (shell/data_dir.h). The window
  /// exists from here on, so the refresh timer runs at 60 000 ms.
  TForm1(FormPorts ports, Addresses addresses, std::string exe_dir);

  /// Start-up, when the window is first shown.
  void FormShow();
  /// Shut-down, when the user closes the window: settings stored, tables committed.
  void FormClose();
  /// Program end: closes the three tables, each writing its file when the
  /// write rule holds. Returns the texts of the saves that failed.
  std::vector<std::string> CloseTables();

  /// Tick of `Timer1`: one refresh cycle.
  void Timer1Timer();
  /// Stores the headlines of one fetched page.
  void ParseHeadlines(const std::string& page);
  /// Redraws the current tab.
  void TabControl1Change();

  /// A click on the list (or Enter): opens the selected headline's article and,
  /// from the new and not-interesting lists, counts it as read.
  void ListView1Click();
  /// A key released in the list: Enter opens, Delete on the new list sets the
  /// selected headline aside as not interesting.
  void ListView1KeyUp(int key);
  /// A click on the banner: reported to the service, its page opened.
  void Image1Click();
  /// The mark-all button: every new headline becomes not interesting.
  void MarkeerAlsOnGelezenClick();

  // The options page; each writes the setting, then applies what it reads back.
  void fontsizeChange(const std::string& text);
  void ColorBox1Change(uint32_t color);
  void ProxyChange(const std::string& text);
  void ProxypoortChange(const std::string& text);
  void ProxyUsernameChange(const std::string& text);
  void ProxyPasswordChange(const std::string& text);
  /// The notifications check box: stored as "Meldingen".
  void MeldingenChange(bool checked);
  /// The shared folder's box, when its edit is finished (or a folder was
  /// chosen): stored as "Synchronisatiemap", sharing begins or stops.
  void SynchronisatiemapChange(const std::string& text);
  /// A file in the shared folder changed.
  void SharedFolderChanged();
  /// One slice of the shared folder's work; asks for the next while work is left.
  void SharedFolderStep();

  /// Appends a line to the activity log when "LogLevel" is above 0.
  void WriteLog(const std::string& message);
  /// Sets the application title from the number of new headlines.
  void ShowNewCount(int count);

  /// The tables' files read ahead (ReadTablesAhead), for start-up to take.
  void UseReadAhead(store::ReadAhead* ahead) { read_ahead_ = ahead; }

  /// Replaces the source of the log's date-time text (tests fix the clock).
  void SetClock(std::function<std::string()> now_text) { now_text_ = std::move(now_text); }

  // Components and state, named as the rest of the program knows them.
  store::Table nieuws;
  store::Table voorkeuren;
  store::Table instellingen;
  store::Usettings settings;
  acquire::HttpClient IdHTTP1;
  service::HTTPRIO HTTPRIO;
  std::string SessionNumber;
  std::string BannerLink;
  std::string LogFileName;
  int PreviousTab = 0;
  bool PageOpened = false;
  int SortColumn = 0;
  bool SortDescending = false;

 private:
  void OpenTables();
  void RestoreSettings();
  void FillList(int tab);
  void FillOptions();
  void ShowBrowser();
  void ReadBackTicks();
  void FetchPages();
  void RegisterInstallation();
  void RenewSession();
  void BannerStep();
  void ShowBanner();
  void CountNewHeadlines();
  void Checkpoint();
  void NotifyNewHeadlines();
  /// Something the user should know of the files: to standard error and, when
  /// logging is on, the activity log.
  void Notice(const std::string& message);
  // Sharing through a synced folder (form_sharing.cpp).
  void StartSharing();
  void ShareLocalChanges();
  void ShareAfterCycle();
  void FlushShared();
  void ShowSharing();

  FormPorts ports_;
  Addresses addresses_;
  std::string exe_dir_;
  std::function<std::string()> now_text_;
  store::Journals journals_;
  std::vector<int32_t> cycle_new_;          // stored as "nieuw" by the running cycle
  std::vector<std::string> early_notices_;  // before this run's log was begun
  store::ReadAhead* read_ahead_ = nullptr;  // until the tables are open
  sync::SharedFolder shared_folder_;
  std::string sharing_message_;  // why the folder set cannot be used
  bool shared_redraw_ = false;   // a merge changed what is shown; redrawn when its work is done
};

/// Starts reading the tables' files in `data_dir` (ending in "/") on a thread
/// of their own, so that start-up finds them parsed: hand it to the form
/// (TForm1::UseReadAhead) and keep it until the window has started.
std::unique_ptr<store::ReadAhead> ReadTablesAhead(const std::string& data_dir);

}  // namespace kranter::shell
