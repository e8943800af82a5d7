#include "shell/form.h"

#include "acquire/categories.h"
#include "acquire/headline_parser.h"
#include "shell/activity_log.h"
#include "store/error.h"

namespace kranter::shell {
namespace {

using store::FieldType;

std::vector<store::FieldDef> NieuwsFields() {
  return {{"nr", FieldType::kInteger},
          {"cat", FieldType::kInteger},
          {"onderwerp", FieldType::kText, 200},
          {"status", FieldType::kText, 10}};
}
std::vector<store::FieldDef> VoorkeurenFields() {
  return {{"cat", FieldType::kInteger}, {"aantal", FieldType::kInteger}, {"gelezen", FieldType::kInteger}};
}
std::vector<store::FieldDef> InstellingenFields() {
  return {{"naam", FieldType::kText, 20}, {"waarde", FieldType::kText, 100}};
}

constexpr const char* kListFilters[] = {"status='nieuw'", "status='ongelezen'", "status='gelezen'"};

}  // namespace

TForm1::TForm1(FormPorts ports, Addresses addresses, std::string exe_dir)
    : nieuws("nieuws", NieuwsFields()),
      voorkeuren("voorkeuren", VoorkeurenFields()),
      instellingen("instellingen", InstellingenFields()),
      settings(instellingen),
      ports_(ports),
      addresses_(std::move(addresses)),
      exe_dir_(std::move(exe_dir)),
      now_text_(LocalDateTimeText) {
  ports_.timer->SetInterval(60000);
  ports_.timer->SetEnabled(true);
}

void TForm1::OpenTables() {
  for (auto [table, file] : {std::pair{&nieuws, "Kranter_data2.xml"},
                             std::pair{&voorkeuren, "Kranter_pref.xml"},
                             std::pair{&instellingen, "Kranter_inst.xml"}}) {
    std::string path = exe_dir_ + file;
    // A save killed half-way leaves its temporary file; the real file is whole.
    store::RemoveStaleTemporaries(path);
    table->SetFileName(path);
    if (!store::FileExists(path)) table->CreateDataSet();
    table->Open();
  }
}

void TForm1::RestoreSettings() {
  WindowPort& window = *ports_.window;
  if (int v = settings.GetMainTop()) window.SetTop(v);
  if (int v = settings.GetMainLeft()) window.SetLeft(v);
  if (int v = settings.GetMainHeight()) window.SetHeight(v);
  if (int v = settings.GetMainWidth()) window.SetWidth(v);
  if (int v = settings.GetMainState()) window.SetState(v);
  if (int v = settings.GetFontsize()) ports_.list->SetFontSize(v);
  if (std::string colour = settings.GetAchtergrondkleur(); !colour.empty()) {
    ports_.list->SetColor(static_cast<uint32_t>(store::StrToInt(colour)));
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
  OpenTables();
  LogFileName = exe_dir_ + "Kranter_log.txt";
  CreateEmptyLog(LogFileName);
  WriteLog("start programma");
  RestoreSettings();
  TabControl1Change();
  ports_.browser->Navigate("about:blank");
  PageOpened = false;
  // The version check and the installation and session numbers come here.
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
  nieuws.Commit();
  voorkeuren.Commit();
  instellingen.Commit();
  WriteLog("einde programma (einde FormClose)");
}

std::vector<std::string> TForm1::CloseTables() {
  std::vector<std::string> failures;
  for (store::Table* table : {&nieuws, &voorkeuren, &instellingen}) {
    try {
      table->Close();
    } catch (const KranterError& e) {
      failures.push_back(e.what());
    }
  }
  return failures;
}

void TForm1::ParseHeadlines(const std::string& page) {
  acquire::ParseHeadlines(page, nieuws, voorkeuren, settings);
}

void TForm1::FetchPages() {
  // The session and banner steps of the maker's service come here.
  WriteLog("start ophalen banner");
  WriteLog("start gegevens Dagblik ophalen");
  ports_.progress->SetPosition(0);
  ParseHeadlines(IdHTTP1.Get(addresses_.site_url));
  WriteLog("na eerste pagina Dagblik opgehaald te hebben");
  ports_.progress->SetPosition(1);
  for (const acquire::SectionPage& page : acquire::SectionPages) {
    ParseHeadlines(IdHTTP1.Get(addresses_.site_url + std::string(page.path)));
    ports_.progress->SetPosition(page.progress);
  }
}

void TForm1::CountNewHeadlines() {
  std::string filter = nieuws.filter_text();
  bool filtered = nieuws.filtered();
  nieuws.SetFilterText("status='nieuw'");
  nieuws.SetFiltered(true);
  ShowNewCount(nieuws.RecordCount());
  nieuws.SetFilterText(filter);
  nieuws.SetFiltered(filtered);
}

void TForm1::SaveChangedTables() {
  // A run that is killed or loses power then loses at most one cycle. A save
  // that fails keeps the old file; the changes stay in memory and are tried
  // again after the next cycle and at the end, where a failure is reported.
  for (store::Table* table : {&nieuws, &voorkeuren, &instellingen}) {
    if (!table->active() || table->unsaved_changes() == 0) continue;
    try {
      table->Save();
    } catch (const KranterError&) {
    }
  }
}

void TForm1::Timer1Timer() {
  ports_.timer->SetEnabled(false);
  ports_.timer->SetInterval(300000);
  WriteLog("begin Timer1Timer");
  try {
    FetchPages();
  } catch (const KranterError& e) {
    WriteLog(std::string("pos 9: ") + e.what());
  }
  CountNewHeadlines();
  TabControl1Change();
  SaveChangedTables();
  // The next cycle comes five minutes after this one ended.
  ports_.timer->SetEnabled(true);
  WriteLog("einde Timer1Timer");
}

void TForm1::WriteLog(const std::string& message) {
  if (settings.GetLogLevel() <= 0) return;
  AppendLogLine(LogFileName, LogLine(now_text_(), settings.GetSerienummer(), SessionNumber, message));
}

void TForm1::ShowNewCount(int count) {
  ports_.window->SetApplicationTitle(count == 1 ? "Kranter - 1 nieuw bericht"
                                                : "Kranter - " + std::to_string(count) +
                                                      " nieuwe berichten");
}

void TForm1::FillOptions() {
  OptionValues values;
  values.fontsize = std::to_string(ports_.list->FontSize());
  values.color = ports_.list->Color();
  values.proxy = IdHTTP1.proxy.host;
  values.proxypoort = std::to_string(IdHTTP1.proxy.port);
  values.proxy_username = IdHTTP1.proxy.username;
  values.proxy_password = IdHTTP1.proxy.password;
  ports_.options->Fill(values);
}

void TForm1::FillList(int tab) {
  ports_.options->SetVisible(false);
  ports_.browser->SetVisible(false);
  ports_.list->SetVisible(true);
  nieuws.SetFilterText(kListFilters[tab]);
  nieuws.SetFiltered(true);
  const int nr = nieuws.FieldIndexOf("nr");
  const int cat = nieuws.FieldIndexOf("cat");
  const int onderwerp = nieuws.FieldIndexOf("onderwerp");
  std::vector<ListRow> rows;
  for (nieuws.First(); !nieuws.Eof(); nieuws.Next()) {
    int32_t c = nieuws.IntAt(cat).value_or(0);
    rows.push_back({std::string(nieuws.TextAt(onderwerp)), std::to_string(c),
                    acquire::CategoryNames[c], std::to_string(nieuws.IntAt(nr).value_or(0)), "100"});
  }
  int count = static_cast<int>(rows.size());
  ports_.list->SetRows(std::move(rows));
  ports_.label2->SetText(std::to_string(count));
  if (tab == 0) {
    if (count > 0) ports_.mark_all->SetEnabled(true);
    ShowNewCount(count);
  }
  ports_.list->SetFocus();
  if (count > 0) ports_.list->Select(0);
}

void TForm1::TabControl1Change() {
  ports_.mark_all->SetEnabled(false);
  int tab = ports_.tabs->TabIndex();
  if (tab == 6 || tab == 4 || tab == 3) {
    ports_.options->SetVisible(false);
    ports_.list->SetVisible(false);
    ports_.browser->SetVisible(true);
    if (tab != 6) ports_.browser->TakeFocus();
    if (tab != 4) PageOpened = false;
  } else if (tab == 5) {
    ports_.list->SetVisible(false);
    ports_.browser->SetVisible(false);
    ports_.options->SetVisible(true);
    FillOptions();
  } else {
    FillList(tab);
  }
  PreviousTab = tab;
}

}  // namespace kranter::shell
