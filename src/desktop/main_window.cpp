#include "desktop/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "base/error.h"
#include "desktop/accessibility.h"
#include "desktop/list_columns.h"
#include "desktop/text_codec.h"
#include "desktop/voorkeur_bar.h"
#include "desktop/window_placement.h"

namespace kranter::desktop {
namespace {

const char* const kTabCaptions[] = {"&Nieuw",   "Nie&t interessant", "&Gelezen", "&Categorie\u00EBn",
                                    "&Bericht", "&Opties",           "&Info"};

// The labels' and the colour picker's font. Where "MS Sans Serif" is missing
// the nearest sans serif stands in.
QFont LabelFont() {
  QFont font("MS Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(15);
  return font;
}

// A label at its place, as wide and high as its text needs in the font in
// use, and never narrower than planned: the planned widths fit a font this
// platform may not have, and a cut caption cannot be read.
QLabel* PlacedLabel(QWidget* parent, const char* text, QRect at) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setFont(LabelFont());
  const QSize needed = label->sizeHint();
  label->setGeometry(at.x(), at.y(), std::max(at.width(), needed.width()),
                     std::max(at.height(), needed.height()));
  return label;
}

// Shows every character of a password box as "*".
class StarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// The label names the control beside it, for screen readers as for the eye.
void Label(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  control->setAccessibleName(label->text());
}

template <typename W>
W* Placed(W* widget, QRect at) {
  widget->setGeometry(at);
  QFont font = widget->font();
  font.setPixelSize(11);
  widget->setFont(font);
  return widget;
}

// The controls' column starts right of every label on a control's row.
void AlignControlColumn(const QList<QWidget*>& widgets) {
  int column = 0;
  for (QWidget* control : widgets) {
    if (qobject_cast<QLabel*>(control)) continue;
    const QRect row = control->geometry();
    for (QWidget* label : widgets) {
      const QRect text = label->geometry();
      if (qobject_cast<QLabel*>(label) && text.top() <= row.bottom() && row.top() <= text.bottom() &&
          text.left() < row.left()) {
        column = std::max(column, text.right() + 8);
      }
    }
  }
  for (QWidget* control : widgets) {
    if (!qobject_cast<QLabel*>(control) && control->x() < column) control->move(column, control->y());
  }
}

// The design's boxes were measured for a narrower font than a Linux desktop
// has: each control grows to what its text needs, in place, and the column of
// controls moves right when a label beside it would run under it.
void FitOptionControls(QWidget* panel) {
  const QList<QWidget*> children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : children) {
    w->resize(w->size().expandedTo(qobject_cast<QLabel*>(w) ? w->sizeHint() : w->minimumSizeHint()));
  }
  AlignControlColumn(children);
}

// The picker's colours: standard and extended named colours, then the theme's.
void FillColorBox(QComboBox* box) {
  for (const QString& name : QColor::colorNames()) {
    QColor c(name);
    uint32_t number = c.red() | (c.green() << 8) | (c.blue() << 16);
    QPixmap swatch(12, 12);
    swatch.fill(c);
    box->addItem(QIcon(swatch), name, QVariant::fromValue(number));
  }
  const std::pair<const char*, uint32_t> kTheme[] = {{"venster (systeem)", 0xFF000005},
                                                     {"knop (systeem)", 0xFF00000F},
                                                     {"selectie (systeem)", 0xFF00000D},
                                                     {"tip (systeem)", 0xFF000018}};
  for (const auto& [name, number] : kTheme)
    box->addItem(QString::fromUtf8(name), QVariant::fromValue(number));
}

// The code the list's key handler knows a key by; 0 for the keys it leaves
// to the list itself.
int ListKeyCode(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return shell::kKeyEnter;
    case Qt::Key_Delete:
      return shell::kKeyDelete;
    default:
      return 0;
  }
}

}  // namespace

MainWindow::MainWindow(const shell::Addresses& addresses, const std::string& exe_dir) {
  InstallAccessibleFactory();
  setWindowTitle("Kranter");
  setMinimumSize(700, 400);
  resize(940, 736);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateTabBar());
  layout->addWidget(CreatePageArea(), 1);
  layout->addWidget(CreateBottomBar());
  setCentralWidget(central);

  // From the window's creation the refresh timer runs at a minute.
  timer_ = new QTimer(this);
  CreatePorts();
  form_ = std::make_unique<shell::TForm1>(
      shell::FormPorts{this, tab_port_.get(), list_port_.get(), label_port_.get(), button_port_.get(),
                       progress_port_.get(), timer_port_.get(), web_port_.get(), option_port_.get(),
                       image_port_.get(), notifier_, shared_port_.get()},
      addresses, exe_dir);
  const auto wait = [this] { return NetworkWait(); };
  form_->IdHTTP1.wait_hook = wait;
  form_->HTTPRIO.SetWaitHook(wait);
  tray_ = new TrayIcon(this, windowIcon(),
                       {[this] { BringToFront(); }, [this] { RefreshNow(); }, [this] { close(); }});
  ConnectEvents();
  SetTabOrder();
  // The headlines are what the window is for: the arrows and Enter work on
  // them from the start.
  list_->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() = default;

QTabBar* MainWindow::CreateTabBar() {
  tabs_ = new QTabBar(this);
  for (const char* caption : kTabCaptions) tabs_->addTab(QString::fromUtf8(caption));
  tabs_->setExpanding(false);
  tabs_->setAccessibleName("Tabbladen");
  return tabs_;
}

QWidget* MainWindow::CreatePageArea() {
  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  search_ = new QLineEdit(area);
  search_->setObjectName("Zoeken");
  search_->setPlaceholderText("Zoeken in koppen en categorie\u00EBn");
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName("Zoeken");
  search_->hide();
  search_->installEventFilter(this);
  layout->addWidget(search_);
  layout->addWidget(CreateListView());
  web_ = new QWebEngineView(area);
  web_->setObjectName("WebBrowser1");
  web_->setAccessibleName("Pagina");
  web_->hide();
  layout->addWidget(web_);
  layout->addWidget(CreateOptionPanel());
  return area;
}

QWidget* MainWindow::CreateListView() {
  list_ = new HeadlineView(this);
  list_->setObjectName("ListView1");
  list_->setAccessibleName("Berichten");
  model_ = new HeadlineModel(list_);
  list_->setModel(model_);
  list_->setSortingEnabled(false);
  list_->horizontalHeader()->setSectionsClickable(false);
  list_->horizontalHeader()->setSectionsMovable(false);  // the bar's place is counted in column order
  list_->horizontalHeader()->setStretchLastSection(false);
  list_->setColumnHidden(1, true);
  list_->setColumnHidden(3, true);
  list_->setItemDelegateForColumn(kVoorkeurColumn, new VoorkeurBarDelegate(list_));
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);  // its resizes re-share the columns
  return list_;
}

QWidget* MainWindow::CreateOptionPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName("OptionPanel");
  panel->hide();
  QLabel* lettergrootte = PlacedLabel(panel, "Lettergrootte", {16, 32, 75, 16});
  auto* fontsize = Placed(new QComboBox(panel), {128, 32, 73, 21});
  fontsize->setObjectName("fontsize");
  fontsize->setEditable(true);
  fontsize->addItems({"6", "8", "10", "12", "14", "16"});
  Label(lettergrootte, fontsize);
  fontsize->lineEdit()->setAccessibleName(lettergrootte->text());
  QLabel* label1 = PlacedLabel(panel, "Achtergrondkleur", {16, 64, 102, 16});
  auto* colors = new QComboBox(panel);
  Label(label1, colors);
  colors->setObjectName("ColorBox1");
  colors->setGeometry(128, 64, 145, 22);
  colors->setFont(LabelFont());
  FillColorBox(colors);
  // It starts on the window background, the list's own colour, so that
  // filling the page finds it there and changes nothing.
  colors->setCurrentIndex(colors->findData(QVariant::fromValue(uint32_t{0xFF000005})));
  PlacedLabel(panel, "Als Kranter geen lijst met nieuwsberichten laat zien, vraag dan onderstaande",
              {16, 104, 457, 16});
  PlacedLabel(panel, "gegevens aan je netwerkbeheerder. Standaard zijn deze waarden niet ingevuld.",
              {16, 120, 473, 16});
  QLabel* label3 = PlacedLabel(panel, "Proxy Server", {16, 152, 77, 16});
  auto* proxy = Placed(new QLineEdit(panel), {128, 152, 153, 21});
  Label(label3, proxy);
  QLabel* label4 = PlacedLabel(panel, "Proxy Port", {16, 176, 61, 16});
  auto* port = Placed(new QLineEdit(panel), {128, 176, 153, 21});
  Label(label4, port);
  QLabel* label7 = PlacedLabel(panel, "Proxy Username", {16, 200, 100, 16});
  auto* user = Placed(new QLineEdit(panel), {128, 200, 153, 21});
  Label(label7, user);
  QLabel* label8 = PlacedLabel(panel, "Proxy Password", {16, 224, 97, 16});
  auto* password = Placed(new QLineEdit(panel), {128, 224, 153, 21});
  Label(label8, password);
  password->setEchoMode(QLineEdit::Password);
  auto* stars = new StarPasswordStyle;
  stars->setParent(password);
  password->setStyle(stars);
  proxy->setObjectName("Proxy");
  port->setObjectName("Proxypoort");
  user->setObjectName("ProxyUsername");
  password->setObjectName("ProxyPassword");
  auto* meldingen = Placed(new QCheckBox("Meldingen bij nieuwe berichten", panel), {16, 256, 0, 21});
  meldingen->setObjectName("Meldingen");
  meldingen->setChecked(true);  // as the setting starts, so a first fill stores nothing
  meldingen->resize(std::max(meldingen->sizeHint().width(), 200), 21);
  const SharingControls sharing = CreateSharingControls(panel);
  FitOptionControls(panel);
  AlignSharingControls(sharing);
  options_ = {panel, fontsize, colors, proxy, port, user, password, meldingen, sharing};
  return panel;
}

QWidget* MainWindow::CreateBottomBar() {
  auto* panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  panel2->setFixedHeight(64);
  auto* layout = new QHBoxLayout(panel2);
  layout->setContentsMargins(2, 2, 2, 2);
  image_ = new BannerLabel(panel2);
  image_->setFixedSize(468, 60);
  image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // drawn at its own size, cut at the edges
  image_->setCursor(Qt::PointingHandCursor);
  image_->setPixmap(QPixmap(":/kranter/placeholder.gif"));
  layout->addWidget(image_);
  auto* panel1 = new QWidget(panel2);
  mark_all_ = new QPushButton("Markeer alles als niet interessant", panel1);
  mark_all_->setObjectName("MarkeerAlsGelezen");
  // Beside the fixed-size banner, at the window's minimum width, the button,
  // the progress bar and the count share one column: none of them is cut.
  const int column = std::max(201, mark_all_->sizeHint().width());
  mark_all_->setGeometry(8, 8, column, 25);
  mark_all_->setEnabled(false);
  label2_ = new QLabel(panel1);
  label2_->setObjectName("Label2");
  label2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const int count_width = label2_->fontMetrics().horizontalAdvance("00000000");
  label2_->setGeometry(8 + column - count_width, 40, count_width, 17);
  progress_ = new QProgressBar(panel1);
  progress_->setGeometry(8, 40, column - count_width - 6, 17);
  progress_->setRange(0, 9);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setAccessibleName("Voortgang");
  label2_->setAccessibleDescription("Aantal berichten in de lijst");
  layout->addWidget(panel1, 1);
  return panel2;
}

void MainWindow::CreatePorts() {
  tab_port_ = std::make_unique<TabBarPort>(tabs_);
  list_port_ = std::make_unique<HeadlineListPort>(list_, model_);
  label_port_ = std::make_unique<LabelWidgetPort>(label2_);
  button_port_ = std::make_unique<ButtonWidgetPort>(mark_all_);
  progress_port_ = std::make_unique<ProgressWidgetPort>(progress_);
  timer_port_ = std::make_unique<QtTimerPort>(timer_);
  web_port_ = std::make_unique<WebViewPort>(web_);
  web_port_->closing = [this] { return close_requested_ || unattended_close_; };
  option_port_ = std::make_unique<OptionPanelWidgetPort>(options_);
  image_port_ = std::make_unique<BannerImagePort>(image_);
  shared_port_ = std::make_unique<SharedFolderWatch>(
      this, [this] { RunWhenIdle([this] { Guarded([this] { form_->SharedFolderChanged(); }); }); },
      [this] { RunWhenIdle([this] { Guarded([this] { form_->SharedFolderStep(); }); }); });
  // Its default action shows the new headlines.
  notifier_ = new DBusNotifier(this, [this] {
    BringToFront();
    // A notice may be picked while a cycle waits for the network; the tab
    // changes once no handler runs.
    RunWhenIdle([this] {
      if (tabs_->currentIndex() != shell::kTabNieuw) tabs_->setCurrentIndex(shell::kTabNieuw);
    });
  });
}

void MainWindow::ConnectEvents() {
  connect(timer_, &QTimer::timeout, this, &MainWindow::Timer1Tick);
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
          &MainWindow::RefreshNow);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
    CloseSearch();
    Guarded([this] { form_->TabControl1Change(); });
  });
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, &MainWindow::OpenSearch);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Only what is shown changes: the table, its filter and the counts stay.
    model_->SetSearch(ToCp1252(text));
    if (model_->rowCount() > 0) list_port_->Select(0);
  });
  connect(search_, &QLineEdit::returnPressed, this,
          [this] { Guarded([this] { form_->ListView1KeyUp(shell::kKeyEnter); }); });
  // A click selects its row first and reports it on release.
  connect(list_, &QTableView::clicked, this, [this] { Guarded([this] { form_->ListView1Click(); }); });
  connect(mark_all_, &QPushButton::clicked, this,
          [this] { Guarded([this] { form_->MarkeerAlsOnGelezenClick(); }); });
  connect(image_, &BannerLabel::clicked, this, [this] { Guarded([this] { form_->Image1Click(); }); });
  ConnectOptionEvents();
}

void MainWindow::ConnectOptionEvents() {
  // An editable box reports each keystroke and each picked item here; its
  // editTextChanged would report the same change a second time.
  connect(options_.fontsize, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { Guarded([&] { form_->fontsizeChange(ToCp1252(text)); }); });
  connect(options_.color_box, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    const uint32_t color = options_.color_box->itemData(index).toUInt();
    Guarded([&] { form_->ColorBox1Change(color); });
  });
  connect(options_.meldingen, &QCheckBox::toggled, this,
          [this](bool checked) { Guarded([&] { form_->MeldingenChange(checked); }); });
  ConnectSharingEvents();
  using EditHandler = void (shell::TForm1::*)(const std::string&);
  const std::pair<QLineEdit*, EditHandler> edits[] = {
      {options_.proxy, &shell::TForm1::ProxyChange},
      {options_.proxypoort, &shell::TForm1::ProxypoortChange},
      {options_.proxy_username, &shell::TForm1::ProxyUsernameChange},
      {options_.proxy_password, &shell::TForm1::ProxyPasswordChange}};
  for (const auto& entry : edits) {
    const EditHandler handler = entry.second;
    connect(entry.first, &QLineEdit::textChanged, this, [this, handler](const QString& text) {
      Guarded([&] { (form_.get()->*handler)(ToCp1252(text)); });
    });
  }
}

void MainWindow::SetTabOrder() {
  const QList<QWidget*> order = {tabs_,
                                 search_,
                                 list_,
                                 web_,
                                 options_.fontsize,
                                 options_.color_box,
                                 options_.proxy,
                                 options_.proxypoort,
                                 options_.proxy_username,
                                 options_.proxy_password,
                                 options_.meldingen,
                                 image_,
                                 mark_all_};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // Inside a page Tab walks the page's links and boxes; Ctrl+Tab leaves it.
  // The page takes that key before any shortcut sees it, so it is caught on
  // its way in.
  qApp->installEventFilter(this);
}

bool MainWindow::LeaveWebView(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool forward = key->key() == Qt::Key_Tab;
  if (!(key->modifiers() & Qt::ControlModifier) || (!forward && key->key() != Qt::Key_Backtab)) return false;
  // The page is drawn by a widget the view makes its focus proxy.
  QWidget* page = web_->focusProxy() != nullptr ? web_->focusProxy() : web_;
  if (watched != page && watched != web_) return false;
  QWidget* next = forward ? web_->nextInFocusChain() : web_->previousInFocusChain();
  while (next != web_ && (next == page || !next->isVisible() || !next->isEnabled() ||
                          (next->focusPolicy() & Qt::TabFocus) == 0)) {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
  }
  next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void MainWindow::Timer1Tick() {
  if (busy_) {
    tick_deferred_ = true;
    return;
  }
  RunCycle();
}

void MainWindow::RunCycle() {
  Guarded([this] { form_->Timer1Timer(); });
  // Input the cycle held back reaches the window now; a refresh asked for
  // meanwhile came while a cycle ran and does nothing.
  dropping_held_keys_ = true;
  QCoreApplication::processEvents();
  dropping_held_keys_ = false;
}

void MainWindow::RunWhenIdle(std::function<void()> action) {
  if (busy_) {
    deferred_.push_back(std::move(action));
  } else {
    action();
  }
}

void MainWindow::RefreshNow() {
  // A version that may not run has its timer off: no refresh at all then.
  if (busy_ || dropping_held_keys_ || !started_ || !timer_->isActive()) return;
  RunCycle();
}

void MainWindow::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::Guarded(const std::function<void()>& handler) {
  const bool outermost = !busy_;
  busy_ = true;
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(FromCp1252(e.what()));
  }
  if (!outermost) return;
  busy_ = false;
  if (close_requested_) {
    // A tick that waited has no cycle left to run: the program ends. The
    // close runs from the event loop: start-up runs before that loop does,
    // and a window closed before it would leave the loop nothing to end.
    tick_deferred_ = false;
    close_requested_ = false;
    deferred_.clear();
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  for (auto actions = std::exchange(deferred_, {}); auto& action : actions) action();
  if (tick_deferred_) {
    tick_deferred_ = false;
    // A timer switched off meanwhile has no tick left, as the handler wanted.
    QTimer::singleShot(0, this, [this] {
      if (timer_->isActive()) Timer1Tick();
    });
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (LeaveWebView(watched, event)) return true;
  if (watched == list_ && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = ListKeyCode(key->key());
    // A held key repeats its release; the handler wants the one at the end.
    if (code != 0 && !key->isAutoRepeat()) {
      Guarded([&] { form_->ListView1KeyUp(code); });
      return true;
    }
  }
  if (watched == list_->viewport() && event->type() == QEvent::Resize) StretchListColumns();
  // Leaving the lists (for an article, say) closes the search.
  if (watched == list_ && event->type() == QEvent::Hide) CloseSearch();
  if (watched == search_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CloseSearch();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OpenSearch() {
  if (tabs_->currentIndex() > shell::kTabGelezen) return;  // the three lists only
  search_->show();
  search_->setFocus();
  search_->selectAll();
}

void MainWindow::CloseSearch() {
  if (search_->isHidden() && search_->text().isEmpty()) return;
  const bool had_focus = search_->hasFocus();
  search_->clear();
  search_->hide();
  if (had_focus && list_->isVisible()) list_->setFocus();
}

void MainWindow::StretchListColumns() {
  const ListColumnWidths widths = desktop::StretchListColumns(list_->viewport()->width());
  list_->setColumnWidth(0, widths.onderwerp);
  list_->setColumnWidth(2, widths.categorie);
  list_->setColumnWidth(kVoorkeurColumn, widths.voorkeur);
}

void MainWindow::ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
  // On the way out nobody may be there to answer: the text goes to standard
  // error and the close goes on.
  if (close_requested_ || unattended_close_) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  open_box_ = &box;
  box.exec();
}

void MainWindow::ShowError(const QString& text) { ShowBox(QMessageBox::Critical, "Kranter", text); }

bool MainWindow::NetworkWait() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return close_requested_;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Start();
}

void MainWindow::Start() {
  // The web engine takes a while to come up; it does so while the tables are
  // still being read ahead, rather than after them in start-up.
  web_->page();
  Guarded([this] {
    started_ = true;
    form_->FormShow();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (busy_ || !started_) {
    // Remembered, and carried out when the running handler (or start-up) ends.
    close_requested_ = true;
    if (open_box_) open_box_->reject();  // as Escape
    event->ignore();
    return;
  }
  closed_ = true;
  Guarded([this] { form_->FormClose(); });
  event->accept();
}

void MainWindow::RequestClose() {
  unattended_close_ = true;
  if (open_box_) open_box_->reject();
  close();
}

void MainWindow::CloseTables() {
  // The closed window's list lets go of the rows first: closing the headlines
  // then frees them while the save waits for the disk, instead of after it.
  model_->SetRows(views::HeadlineList{});
  std::vector<std::string> failures = form_->CloseTables();
  for (const std::string& failure : failures) ShowError(FromCp1252(failure));
}

int MainWindow::State() const {
  if (isMinimized()) return 1;
  if (isMaximized()) return 2;
  return 0;
}

void MainWindow::SetState(int state) {
  if (state == 1) setWindowState(Qt::WindowMinimized);
  if (state == 2) setWindowState(Qt::WindowMaximized);
  if (state == 0) setWindowState(Qt::WindowNoState);
}

bool MainWindow::OnWayland() { return QGuiApplication::platformName().startsWith("wayland"); }

void MainWindow::SetTop(int top) {
  placed_.setY(top);
  move(x(), top);
  CheckPlacementLater();
}

void MainWindow::SetLeft(int left) {
  placed_.setX(left);
  move(left, y());
  CheckPlacementLater();
}

void MainWindow::SetHeight(int height) {
  resize(width(), height);
  CheckPlacementLater();
}

void MainWindow::SetWidth(int width) {
  resize(width, height());
  CheckPlacementLater();
}

void MainWindow::CheckPlacementLater() {
  // Top, left and size are restored one after another; only the whole says
  // where the title bar lands.
  if (placement_check_due_) return;
  placement_check_due_ = true;
  QTimer::singleShot(0, this, [this] {
    placement_check_due_ = false;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr || screens.isEmpty()) return;
    const QPoint at = !OnWayland() ? pos() : placed_;
    const QRect frame(at, frameGeometry().size());
    // Without a window manager yet the frame has no title bar; a usual one's height stands in.
    const int title = std::max(geometry().top() - frameGeometry().top(), 24);
    const QPoint placed = PlaceTitleBarOnScreen(frame, title, screens, primary->availableGeometry());
    if (placed == at) return;
    placed_ = placed;
    move(placed);
  });
}

void MainWindow::SetApplicationTitle(const std::string& title) {
  // The task bar shows a window's icon name where there is one (X11), and
  // the caption stays "Kranter"; where there is none (Wayland) it shows the
  // caption, which then carries the count.
  setWindowIconText(FromCp1252(title));
  if (OnWayland()) setWindowTitle(FromCp1252(title));
  tray_->SetTitle(FromCp1252(title));
}

void MainWindow::SetNewCount(int count) { tray_->SetCount(count); }

void MainWindow::ShowMessage(const std::string& text, const std::string& caption) {
  ShowBox(QMessageBox::NoIcon, FromCp1252(caption), FromCp1252(text));
}

}  // namespace kranter::desktop
