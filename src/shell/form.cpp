/*
 * Runs the main form's behaviour. FormShow opens the three tables from the data directory and
 * replays their journals, begins the log, restores the settings, starts sharing and asks the
 * service for a version check and a session. Each Timer1Timer tick runs one refresh cycle: fetch
 * the site's pages, store headlines, count the new ones, share, checkpoint and notify. The UI
 * handlers change statuses and settings and redraw tabs through TabControl1Change, which uses
 * PreviousTab to read back category ticks. Counting and notifying switch the nieuws filter
 * temporarily and restore it afterwards.
 */
#include "shell/form.h"

#include <cstdio>

#include "acquire/categories.h"
#include "acquire/headline_parser.h"
#include "base/error.h"
#include "base/text.h"
#include "service/banner.h"
#include "service/banner_gif.h"
#include "service/machine_info.h"
#include "shell/activity_log.h"
#include "store/layouts.h"
#include "views/headline_list.h"
#include "views/pages.h"

namespace kranter::shell {
namespace {

namespace layout = store::layout;

// The tables' files, the headlines first: that is the one worth reading ahead.
constexpr const char* kNieuwsFile = "Kranter_data2.xml";
constexpr const char* kVoorkeurenFile = "Kranter_pref.xml";
constexpr const char* kInstellingenFile = "Kranter_inst.xml";
// The activity log lives in the same data directory as the tables.
constexpr const char* kLogFile = "Kranter_log.txt";

// The filter of each list tab, by tab number.
constexpr const char* kListFilters[] = {"status='nieuw'", "status='ongelezen'", "status='gelezen'"};

// Gives the current row of `nieuws` a new status.
void SetStatus(store::Table& nieuws, const char* status) {
  // No commit here, so a loop over many rows, as in MarkeerAlsOnGelezenClick, can commit once at
  // the end.
  nieuws.Edit();
  nieuws.SetField(layout::kStatus, status);
  nieuws.Post();
}

// Gives the headline numbered `nr` a new status, when it is there.
void SetStatusOf(store::Table& nieuws, int32_t nr, const char* status) {
  // Locate moves the current row. An unknown number changes nothing and commits nothing.
  if (!nieuws.Locate(layout::kNr, nr)) return;
  SetStatus(nieuws, status);
  nieuws.Commit();
}

}  // namespace

// Members initialise in declaration order, so settings wraps an already built instellingen and
// shared_folder_ receives an initialised exe_dir_. The callbacks capture this, so journal and
// sharing messages go through Notice and WriteLog.
TForm1::TForm1(FormPorts ports, Addresses addresses, std::string exe_dir)
    : nieuws("nieuws", layout::NieuwsFields()),
      voorkeuren("voorkeuren", layout::VoorkeurenFields()),
      instellingen("instellingen", layout::InstellingenFields(), &FileOps::System(),
                   /*private_file=*/true),
      settings(instellingen),
      HTTPRIO(addresses.service_url),
      ports_(ports),
      addresses_(std::move(addresses)),
      exe_dir_(std::move(exe_dir)),
      now_text_(LocalDateTimeText),
      journals_({&nieuws, &voorkeuren, &instellingen}, &FileOps::System(),
                [this](const std::string& message) { Notice(message); }),
      shared_folder_(nieuws, voorkeuren, settings, exe_dir_,
                     [this](const std::string& line) { WriteLog(line); }) {
  // This is the fallback first tick. FormShow shortens it to 1000 ms once start-up has passed the
  // version check, and each cycle sets 300000 ms.
  ports_.timer->SetInterval(60000);
  ports_.timer->SetEnabled(true);
}

void TForm1::OpenTables() {
  // The headline table opens first, matching the order that ReadTablesAhead reads ahead.
  for (auto [table, file] : {std::pair{&nieuws, kNieuwsFile}, std::pair{&voorkeuren, kVoorkeurenFile},
                             std::pair{&instellingen, kInstellingenFile}}) {
    std::string path = exe_dir_ + file;
    // A save killed half-way leaves its temporary file; the real file is whole.
    RemoveStaleTemporaries(path);
    RemoveStaleTemporaries(store::Journals::PathFor(path));
    table->SetFileName(path);
    // A missing file starts as an empty data set, which Open then uses.
    if (!FileExists(path)) table->CreateDataSet();
    try {
      // The same read-ahead is offered to each of the three Open calls.
      table->Open(read_ahead_);
    } catch (const KranterError& e) {
      // The box keeps the reader's own text; the file it came from is told
      // here. Start-up ends before this run's log is begun, so the line goes
      // to the last run's log when that one was kept (logging was on).
      std::string notice = std::string(file) + ": " + e.what();
      Notice(notice);
      std::string log = exe_dir_ + kLogFile;
      if (std::FILE* f = std::fopen(log.c_str(), "rb")) {
        // The log is appended to only when it already exists and is non-empty, which shows the
        // last run logged. A missing or empty log gets nothing.
        bool kept = std::fgetc(f) != EOF;
        std::fclose(f);
        if (kept) AppendLogLine(log, LogLine(now_text_(), "", "", notice));
      }
      // Rethrowing ends start-up: the remaining tables stay unopened and FormShow stops before the
      // log is begun.
      throw;
    }
  }
  // The read-ahead belongs to the caller and is not used after start-up.
  read_ahead_ = nullptr;  // taken
  // The cycles a killed run completed come back from the journals.
  journals_.Recover();
}

void TForm1::Notice(const std::string& message) {
  std::fprintf(stderr, "Kranter: %s\n", message.c_str());
  // Before the log of this run is begun, notices wait for it.
  if (LogFileName.empty()) {
    early_notices_.push_back(message);
  } else if (instellingen.active()) {
    WriteLog(message);
  }
}

void TForm1::RestoreSettings() {
  WindowPort& window = *ports_.window;
  // A stored 0 counts as unset, so the window keeps its default for that value.
  if (int v = settings.GetMainTop()) window.SetTop(v);
  if (int v = settings.GetMainLeft()) window.SetLeft(v);
  if (int v = settings.GetMainHeight()) window.SetHeight(v);
  if (int v = settings.GetMainWidth()) window.SetWidth(v);
  if (int v = settings.GetMainState()) window.SetState(v);
  if (int v = settings.GetFontsize()) ports_.list->SetFontSize(v);
  if (std::string colour = settings.GetAchtergrondkleur(); !colour.empty()) {
    // The text is the one ColorBox1Change writes, for example "$000000FF".
    ports_.list->SetColor(static_cast<uint32_t>(text::StrToInt(colour)));
  }
  if (std::string v = settings.GetProxy(); !v.empty()) IdHTTP1.proxy.host = v;
  if (int v = settings.GetProxypoort()) IdHTTP1.proxy.port = v;
  if (std::string v = settings.GetProxyusername(); !v.empty()) IdHTTP1.proxy.username = v;
  if (std::string v = settings.GetProxypassword(); !v.empty()) IdHTTP1.proxy.password = v;
}

void TForm1::FormShow() {
  PreviousTab = 0;
  acquire::CategoryNames.Fill();
  BannerLink = addresses_.home_url;
  // The tables must be open before the log begins, because WriteLog reads the log level, serial
  // number and session from instellingen.
  OpenTables();
  LogFileName = exe_dir_ + kLogFile;
  CreateEmptyLog(LogFileName);
  WriteLog("start programma");
  // Notices queued before the log existed follow the start line, then the queue is emptied.
  for (const std::string& notice : early_notices_) WriteLog(notice);
  early_notices_.clear();
  RestoreSettings();
  StartSharing();
  TabControl1Change();
  ports_.browser->Navigate("about:blank");
  // With no page opened, the Bericht tab shows the site notice.
  PageOpened = false;
  bool go_on = true;
  std::string message;
  try {
    // go_on is set by the service. When the call throws, it stays true, so an unreachable service
    // does not stop the program.
    message = HTTPRIO.GetIKranter().checkversie(kProgramVersion, go_on);
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 4: ") + e.what());
  }
  if (!message.empty()) ports_.window->ShowMessage(message, "Kranter");
  if (!go_on) {
    // This version may not run: the stored headlines stay readable, nothing refreshes.
    ports_.timer->SetEnabled(false);
    WriteLog("einde Formshow");
    return;
  }
  try {
    RegisterInstallation();
    // SessionNumber is only replaced once the call returns. After a failure it stays empty, so
    // RenewSession registers again in the first cycle.
    SessionNumber.clear();
    std::string nummer = SessionNumber;
    HTTPRIO.GetIKranter().sessienummer(nummer, settings.GetSerienummer());
    SessionNumber = nummer;
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 5: ") + e.what());
  }
  // The first refresh cycle follows one second after start-up.
  ports_.timer->SetInterval(1000);
  WriteLog("einde Formshow");
}

void TForm1::FormClose() {
  WriteLog("einde programma (begin FormCLose)");
  WindowPort& window = *ports_.window;
  settings.SetMainTop(window.Top());
  settings.SetMainLeft(window.Left());
  settings.SetMainHeight(window.Height());
  settings.SetMainWidth(window.Width());
  settings.SetMainState(window.State());
  settings.SetFontsize(ports_.list->FontSize());
  settings.SetProxy(IdHTTP1.proxy.host);
  settings.SetProxypoort(IdHTTP1.proxy.port);
  settings.SetProxyusername(IdHTTP1.proxy.username);
  settings.SetProxypassword(IdHTTP1.proxy.password);
  settings.SetLogLevel(settings.GetLogLevel());
  // Commits come after the settings are written, so instellingen holds the window geometry and
  // proxy.
  nieuws.Commit();
  voorkeuren.Commit();
  instellingen.Commit();
  WriteLog("einde programma (einde FormClose)");
}

// Every active table is tried even when an earlier one fails; each failure's text is collected.
std::vector<std::string> TForm1::CloseTables() {
  std::vector<std::string> failures;
  for (store::Table* table : {&nieuws, &voorkeuren, &instellingen}) {
    // A table that never loaded writes nothing, so its journal must stay.
    if (!table->active()) continue;
    try {
      // Another program's version of the file is kept beside ours, not lost.
      std::string kept = table->SetAsideExternalVersion();
      if (table->other_version_found()) Notice(store::ExternalVersionNotice(table->file_name(), kept));
      table->Close();
      // Its journal is in the file now; each journal is replayed on its own.
      journals_.Remove(*table);
    } catch (const KranterError& e) {
      failures.push_back(e.what());
    }
  }
  return failures;
}

void TForm1::ParseHeadlines(const std::string& page) {
  // cycle_new_ collects the numbers of headlines stored as new during this cycle, for
  // NotifyNewHeadlines.
  acquire::ParseHeadlines(page, nieuws, voorkeuren, settings, &cycle_new_);
}

// The service returns the serial number that replaces the stored one. Failures go to the caller,
// which logs them as pos 5 in FormShow or pos 6 in RenewSession.
void TForm1::RegisterInstallation() {
  settings.SetSerienummer(HTTPRIO.GetIKranter().serienummer3(
      settings.GetSerienummer(), service::GetComputerNameText(), service::GetUserNameText(),
      service::GetWindowsVersionText(), kProgramVersion));
}

void TForm1::RenewSession() {
  try {
    // An empty session number means the registration at start-up did not complete.
    if (SessionNumber.empty()) RegisterInstallation();
    std::string nummer = SessionNumber;
    HTTPRIO.GetIKranter().sessienummer(nummer, settings.GetSerienummer());
    SessionNumber = nummer;
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 6: ") + e.what());
  }
}

// BannerLink first holds the ad server's snippet and then the link cut from it. Any failure is
// reported to the service as "ja" and success as "nee". A failed request is logged as pos 3 and
// then also pos 2.
void TForm1::ShowBanner() {
  service::IKranter& service = HTTPRIO.GetIKranter();
  try {
    try {
      BannerLink = IdHTTP1.Get(addresses_.ads_url + service::kAdRequestPath);
    } catch (const KranterError& e) {
      WriteLog(std::string("pos 3: ") + e.what());
      throw;
    }
    // An empty answer means no banner: nothing is loaded and nothing is reported.
    if (BannerLink.empty()) return;
    service::BannerAddresses cut = service::CutBannerSnippet(BannerLink);
    BannerLink = cut.link;
    std::string picture = IdHTTP1.Get(cut.image);
    service::CheckBannerGif(picture);
    ports_.image->LoadGif(picture);
    service.bannerblock(settings.GetSerienummer(), "nee");
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 2: ") + e.what());
    try {
      service.bannerblock(settings.GetSerienummer(), "ja");
    } catch (const KranterError& again) {
      WriteLog(std::string("pos 7: ") + again.what());
    }
  }
}

void TForm1::BannerStep() {
  WriteLog("start ophalen banner");
  try {
    service::IKranter& service = HTTPRIO.GetIKranter();
    // When the service says no ads, "---" is reported and nothing is fetched.
    if (service.showadd(settings.GetSerienummer()) == "nee") {
      service.bannerblock(settings.GetSerienummer(), "---");
      return;
    }
    ShowBanner();
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 8: ") + e.what());
  }
}

void TForm1::Image1Click() {
  std::string code = service::ProgrammeCode(BannerLink);
  try {
    HTTPRIO.GetIKranter().bannerklik(SessionNumber, code);
  } catch (const std::exception&) {
    // A click is never reported as failed; the page opens all the same.
  }
  ports_.browser->NavigateWithHeader(BannerLink, "referer:" + addresses_.home_url);
  PageOpened = true;
  ports_.tabs->SetTabIndex(kTabBericht);
  TabControl1Change();
}

// A failure in any fetch skips the remaining pages. Timer1Timer logs it as pos 9 and finishes the
// cycle with what was already stored.
void TForm1::FetchPages() {
  HTTPRIO.GetIKranter();
  RenewSession();
  BannerStep();
  WriteLog("start gegevens Dagblik ophalen");
  // The bar goes 0, then 1 after the front page, then each section page's own progress value.
  ports_.progress->SetPosition(0);
  ParseHeadlines(IdHTTP1.Get(addresses_.site_url));
  WriteLog("na eerste pagina Dagblik opgehaald te hebben");
  ports_.progress->SetPosition(1);
  for (const acquire::SectionPage& page : acquire::SectionPages) {
    ParseHeadlines(IdHTTP1.Get(addresses_.site_url + std::string(page.path)));
    ports_.progress->SetPosition(page.progress);
  }
}

// Counts the new headlines whatever tab is shown, restoring the list's filter afterwards.
void TForm1::CountNewHeadlines() {
  std::string filter = nieuws.filter_text();
  bool filtered = nieuws.filtered();
  nieuws.SetFilterText(kListFilters[kTabNieuw]);
  nieuws.SetFiltered(true);
  ShowNewCount(nieuws.RecordCount());
  nieuws.SetFilterText(filter);
  nieuws.SetFiltered(filtered);
}

void TForm1::Checkpoint() {
  // A run that is killed or loses power then loses at most one cycle, and the
  // cost follows what the cycle changed, not the size of the files. A journal
  // that cannot be written keeps the changes in memory for the next
  // checkpoint and for the end, where a failed save is reported.
  try {
    journals_.Checkpoint();
  } catch (const KranterError& e) {
    WriteLog(std::string("opslaan tussendoor mislukt: ") + e.what());
  }
}

void TForm1::Timer1Timer() {
  // Disabling first keeps a slow cycle from being ticked into again. The new interval applies when
  // the timer is re-enabled at the end.
  ports_.timer->SetEnabled(false);
  ports_.timer->SetInterval(300000);
  // Clearing here means notifications only cover headlines from this cycle.
  cycle_new_.clear();
  WriteLog("begin Timer1Timer");
  try {
    FetchPages();
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 9: ") + e.what());
  }
  // These steps run even after a failed fetch, on whatever was stored.
  CountNewHeadlines();
  TabControl1Change();
  // Sharing comes before the checkpoint, so merged changes are journaled in this cycle.
  ShareAfterCycle();
  Checkpoint();
  NotifyNewHeadlines();
  // The next cycle comes five minutes after this one ended.
  ports_.timer->SetEnabled(true);
  WriteLog("einde Timer1Timer");
}

void TForm1::NotifyNewHeadlines() {
  // Nothing is shown when the setting is off or nothing new arrived.
  if (cycle_new_.empty() || !settings.GetMeldingen()) return;
  const std::string filter = nieuws.filter_text();
  const bool filtered = nieuws.filtered();
  nieuws.SetFilterText(kListFilters[kTabNieuw]);
  nieuws.SetFiltered(true);
  std::vector<std::string> headlines = views::HeadlinesInListOrder(nieuws, voorkeuren, cycle_new_);
  nieuws.SetFilterText(filter);
  nieuws.SetFiltered(filtered);
  // Those set aside or read meanwhile are not news any more.
  if (headlines.empty()) return;
  const size_t count = headlines.size();
  // At most five titles are shown, but the count is the total. For example, 8 new headlines give
  // "8 nieuwe berichten" with five titles.
  headlines.resize(std::min<size_t>(count, 5));
  ports_.notifier->NotifyNewHeadlines(
      count == 1 ? "Kranter: 1 nieuw bericht" : "Kranter: " + std::to_string(count) + " nieuwe berichten",
      headlines);
}

void TForm1::MeldingenChange(bool checked) { settings.SetMeldingen(checked); }

void TForm1::WriteLog(const std::string& message) {
  // A level of 0 or below writes nothing.
  if (settings.GetLogLevel() <= 0) return;
  AppendLogLine(LogFileName, LogLine(now_text_(), settings.GetSerienummer(), SessionNumber, message));
}

void TForm1::ShowNewCount(int count) {
  // Only exactly 1 takes the singular; 0 reads "0 nieuwe berichten".
  ports_.window->SetApplicationTitle(count == 1 ? "Kranter - 1 nieuw bericht"
                                                : "Kranter - " + std::to_string(count) + " nieuwe berichten");
  ports_.window->SetNewCount(count);
}

void TForm1::FillOptions() {
  OptionValues values;
  values.fontsize = std::to_string(ports_.list->FontSize());
  values.color = ports_.list->Color();
  values.proxy = IdHTTP1.proxy.host;
  values.proxypoort = std::to_string(IdHTTP1.proxy.port);
  values.proxy_username = IdHTTP1.proxy.username;
  values.proxy_password = IdHTTP1.proxy.password;
  values.meldingen = settings.GetMeldingen();
  values.synchronisatiemap = settings.GetSynchronisatiemap();
  values.sharing_message = sharing_message_;
  values.sharing_status = shared_folder_.StatusLine();
  ports_.options->Fill(values);
}

// tab is 0, 1 or 2, an index into kListFilters. The filter stays on nieuws while the list is
// shown.
void TForm1::FillList(int tab) {
  ports_.options->SetVisible(false);
  ports_.browser->SetVisible(false);
  ports_.list->SetVisible(true);
  nieuws.SetFilterText(kListFilters[tab]);
  nieuws.SetFiltered(true);
  views::HeadlineList rows = views::HeadlineList::Build(nieuws, voorkeuren);
  // The rows come sorted as the list's two stable sorts leave them.
  SortColumn = 4;
  SortDescending = true;
  int count = static_cast<int>(rows.size());
  ports_.list->SetRows(std::move(rows));
  ports_.label2->SetText(std::to_string(count));
  if (tab == kTabNieuw) {
    // TabControl1Change disabled the button first, so it is enabled only on the new list when rows
    // exist.
    if (count > 0) ports_.mark_all->SetEnabled(true);
    ShowNewCount(count);
  }
  ports_.list->SetFocus();
  if (count > 0) ports_.list->Select(0);
}

// A box named "c12" gives digits "12", at most ten of them. Boxes not read correctly, unnamed ones
// and names that do not parse are skipped. A setting is stored as unticked when its box is not
// checked.
void TForm1::ReadBackTicks() {
  for (const CheckBoxState& box : ports_.browser->ReadCheckBoxes()) {
    if (!box.ok || box.name.empty()) continue;
    // The names are "c" and the category number.
    std::string digits = box.name.substr(1, 10);
    int32_t category;
    try {
      category = text::StrToInt(digits);
    } catch (const KranterError&) {
      continue;
    }
    settings.SetCategoryUnticked(category, !box.checked);
  }
  // While sharing, the ticks are noted and written out at once.
  if (shared_folder_.sharing()) {
    shared_folder_.NoteTicks();
    FlushShared();
  }
}

void TForm1::TabControl1Change() {
  ports_.mark_all->SetEnabled(false);
  // The categories page is about to be replaced, so its ticks are read back first.
  if (PreviousTab == kTabCategorieen) ReadBackTicks();
  int tab = ports_.tabs->TabIndex();
  if (tab == kTabInfo) {
    ShowBrowser();
    PageOpened = false;
    ports_.browser->WritePage(views::InformationPage(settings.GetSerienummer(), addresses_.home_url,
                                                     addresses_.forum_url, addresses_.contact_email));
  } else if (tab == kTabOpties) {
    ports_.list->SetVisible(false);
    ports_.browser->SetVisible(false);
    ports_.options->SetVisible(true);
    FillOptions();
  } else if (tab == kTabBericht) {
    ShowBrowser();
    ports_.browser->TakeFocus();
    // The site notice appears only when no page was opened. The Info and category pages reset
    // PageOpened because they overwrite the browser.
    if (!PageOpened) ports_.browser->WritePage(views::ArticleNotice(addresses_.site_url));
  } else if (tab == kTabCategorieen) {
    ShowBrowser();
    ports_.browser->TakeFocus();
    PageOpened = false;
    ports_.browser->WritePage(views::CategoriesPage(voorkeuren, settings));
  } else {
    FillList(tab);
  }
  PreviousTab = tab;
}

void TForm1::ShowBrowser() {
  ports_.options->SetVisible(false);
  ports_.list->SetVisible(false);
  ports_.browser->SetVisible(true);
}

void TForm1::ListView1Click() {
  int tab = ports_.tabs->TabIndex();
  int selected = ports_.list->Selected();
  // Clicks on the category tab, or with no row selected, do nothing.
  if (tab == kTabCategorieen || selected < 0) return;
  views::ListRow row = ports_.list->Row(selected);
  std::string nr = row.nummer;
  std::string cat = row.cat;
  ports_.browser->Navigate(addresses_.site_url + "/news.jsp?n=" + nr + "&c=" + cat);
  PageOpened = true;
  if (tab == kTabNieuw || tab == kTabNietInteressant) {
    // The category's read count in voorkeuren goes up by one, or starts at 1 when it is not yet a
    // number. This happens only from the new and not-interesting lists, so rereading from the read
    // list does not count.
    if (voorkeuren.Locate(layout::kCat, text::StrToInt(cat))) {
      const store::Value gelezen = voorkeuren.FieldByName(layout::kGelezen);
      voorkeuren.Edit();
      voorkeuren.SetField(layout::kGelezen, gelezen.is_int() ? gelezen.AsInt() + 1 : 1);
      voorkeuren.Post();
      voorkeuren.Commit();
    }
    SetStatusOf(nieuws, text::StrToInt(nr), layout::kStatusGelezen);
    ShareLocalChanges();
  }
  ports_.tabs->SetTabIndex(kTabBericht);
  TabControl1Change();
}

void TForm1::ListView1KeyUp(int key) {
  if (key == kKeyEnter) {
    ListView1Click();
    return;
  }
  // Delete only acts on the new list; any other key does nothing.
  if (key != kKeyDelete || ports_.tabs->TabIndex() != kTabNieuw) return;
  int selected = ports_.list->Selected();
  if (selected < 0) return;
  SetStatusOf(nieuws, text::StrToInt(ports_.list->Row(selected).nummer), layout::kStatusOngelezen);
  ShareLocalChanges();
  TabControl1Change();
}

void TForm1::MarkeerAlsOnGelezenClick() {
  // With the filter off, every row is walked, not only those shown. The redraw at the end sets the
  // filter again.
  nieuws.SetFiltered(false);
  const int status = nieuws.FieldIndexOf(layout::kStatus);
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    if (nieuws.TextAt(status) == layout::kStatusNieuw) SetStatus(nieuws, layout::kStatusOngelezen);
  }
  nieuws.Commit();
  ShareLocalChanges();
  TabControl1Change();
}

void TForm1::fontsizeChange(const std::string& text) {
  // Text that does not parse throws before the setting changes.
  settings.SetFontsize(text::StrToInt(text));
  ports_.list->SetFontSize(settings.GetFontsize());
}

void TForm1::ColorBox1Change(uint32_t color) {
  char text[10];
  // "$%08X" fills nine characters plus the terminator, which fits the buffer. For example, 0xFF
  // becomes "$000000FF".
  std::snprintf(text, sizeof text, "$%08X", color);
  settings.SetAchtergrondkleur(text);
  ports_.list->SetColor(color);
}

void TForm1::ProxyChange(const std::string& text) {
  settings.SetProxy(text);
  // The value read back is applied, not the raw text.
  IdHTTP1.proxy.host = settings.GetProxy();
}

void TForm1::ProxypoortChange(const std::string& text) {
  settings.SetProxypoort(text::StrToInt(text));
  IdHTTP1.proxy.port = settings.GetProxypoort();
}

void TForm1::ProxyUsernameChange(const std::string& text) {
  settings.SetProxyusername(text);
  IdHTTP1.proxy.username = settings.GetProxyusername();
}

void TForm1::ProxyPasswordChange(const std::string& text) {
  settings.SetProxypassword(text);
  IdHTTP1.proxy.password = settings.GetProxypassword();
}

// data_dir must end in "/". The paths and their order match OpenTables.
std::unique_ptr<store::ReadAhead> ReadTablesAhead(const std::string& data_dir) {
  return std::make_unique<store::ReadAhead>(std::vector<std::string>{
      data_dir + kNieuwsFile, data_dir + kVoorkeurenFile, data_dir + kInstellingenFile});
}

}  // namespace kranter::shell
