/*
 * Builds the main window, keeps its settings in step with controls, registry and running hunt, and
 * takes it all down in order. The constructor joins tree, board, workers and ports, connects the
 * controls, then loads the stored settings; the first show creates the hunt commands and the
 * periodic refresh. Edits in the settings controls go at once through ChangeSettings, which writes
 * the shared hunt settings under the session lock, while the registry is written only on
 * destruction. Closing runs CloseQuery, then CloseDown, and the destructor repeats CloseDown
 * harmlessly for a window destroyed without being closed.
 */
#include "ui/dial.h"

#include <limits.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStatusBar>
#include <QWheelEvent>

#include "demo/demoserver.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/mainthreadqueue.h"
#include "support/versioninfo.h"
#include "ui/aboutbox.h"
#include "ui/boardwidgets.h"
#include "ui/dialogs.h"
#include "ui/dialports.h"
#include "ui/languageswitch.h"
#include "ui/pass.h"
#include "ui/qtmainthread.h"
#include "ui/qtshell.h"
#include "ui/qttranslations.h"
#include "window/collectioncommands.h"

namespace glanoir {
namespace {

// A numeric edit whose text is not a number keeps the value in force; its colour says so.
void MarkNumber(QLineEdit* edit, bool is_number) {
  edit->setStyleSheet(is_number ? QString() : QString("background-color: #ffd0d0;"));
}

constexpr int kHistoryCapacity = 8;
constexpr auto kCloseLockWait = std::chrono::seconds(20);
// The lock is tried in slices of 50 ms, so at most about 400 tries fit in the 20 s wait and
// handed-over work runs between them.
constexpr auto kCloseLockSlice = std::chrono::milliseconds(50);
constexpr const char* kPlaceholderFile = "pasImage.jpg";

QString U(const std::string& text) { return QString::fromStdString(text); }

// Gives an empty string when the system cannot name the directory, for instance when it was
// removed or its path does not fit in PATH_MAX.
std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

TDial::TDial(Options options)
    : options_(std::move(options)),
      own_dialogs_(options_.dialogs == nullptr ? std::make_unique<QtDialogs>(this) : nullptr),
      dialogs_(options_.dialogs != nullptr ? options_.dialogs : own_dialogs_.get()),
      own_shell_(options_.shell == nullptr ? std::make_unique<QtShell>() : nullptr),
      shell_(options_.shell != nullptr ? options_.shell : own_shell_.get()),
      own_external_(options_.external == nullptr ? std::make_unique<SystemExternalPort>()
                                                 : nullptr),
      external_(options_.external != nullptr ? options_.external : own_external_.get()),
      console_view_((BuildDialControls(*this, c_), c_.Memo1)),
      session_(HuntSettings(), options_.make_lock),
      registry_(RegistryRoot::kCurrentUser),
      history_(kHistoryCapacity, "Glanoir") {
  // The console writes into Memo1; other threads hand their messages to this one.
  current_hunt_file_.clear();
  MainConsole.AttachRichEdit(&console_view_);
  // Without a queue nothing is handed between threads: RunHandOvers does nothing, and FirstShow
  // starts no cyclic refresh.
  if (options_.queue != nullptr) {
    MainConsole.SetMainThreadQueue(options_.queue);
    ConnectToEventLoop(*options_.queue);
  }
  start_folder_ = WorkingDirectory();
  clone_path_ = QCoreApplication::applicationFilePath().toStdString();

  // These fields are written without the lock because the worker set does not exist yet; later
  // changes go through ChangeSettings. stored_ still holds its initial values here, and
  // ReadSettings applies the real ones further down.
  settings_.user_agent = DefaultUserAgent();
  settings_.progress_bars = true;
  ApplyToHuntSettings(stored_, settings_);
  tree_.dialogs = dialogs_;
  MainThreadQueue* queue = options_.queue;
  // Long work on the UI thread calls this to keep the window alive. Hand-overs run first, then
  // Qt's own events.
  tree_.ui.process_pending_events = [this] {
    RunHandOvers();
    QCoreApplication::processEvents();
  };
  // The queue pointer is copied into the function, so the queue must outlive the tree's use of it.
  if (queue != nullptr) tree_.ui.is_ui_thread = [queue] { return queue->IsOwnerThread(); };
  tree_.ui.run_hand_overs = hand_overs_;
  // The last failure stays in the status bar until the next command; workers' failures
  // reach it through the event loop.
  statusBar()->setObjectName("StatusBar");
  // The current job's line stays on the right, beside the last failure.
  job_line_ = new QLabel(statusBar());
  job_line_->setObjectName("JobLine");
  statusBar()->addPermanentWidget(job_line_);
  // The text is copied into the queued call because the caller's string may be gone when it runs.
  // With this window as the context object, Qt drops the call if the window is destroyed first.
  tree_.ui.load_failed = [this](const std::string& line) {
    QMetaObject::invokeMethod(
        this, [this, text = U(line)] { statusBar()->showMessage(text); }, Qt::QueuedConnection);
  };

  // View and board refer to each other, so they are joined in steps: the view is made, the board
  // is built on it, the tree learns of the board, and Attach then gives the view its board and the
  // mouse callbacks.
  board_view_ = std::make_unique<QtBoardView>(
      QtBoardView::Widgets{c_.PanelMaster, c_.PanelClient, c_.VerticalScrollBar,
                           c_.HorizontalScrollBar},
      &session_.Lock(), hand_overs_);
  board_ = std::make_unique<Board>(tree_, *board_view_);
  tree_.board = board_.get();
  board_view_->Attach(board_.get(),
                      {[this](QPoint global) { ShowBoardPopup(global); },
                       [this] {
                         // commands_ is created at the first show; a double click before that is
                         // ignored and its node is not taken.
                         if (commands_) {
                           commands_->PanelClientDblClick(board_->TakeDoubleClickedNode());
                         }
                       }});
  workers_ = std::make_unique<WorkerSet>(tree_, hand_overs_);
  dates_ = std::make_unique<QtDateLocale>();
  hunt_window_ = std::make_unique<DialHuntWindow>(*this);
  refresh_view_ = std::make_unique<DialRefreshView>(*this);

  pass_ = new TPass(this, *dialogs_);
  about_ =
      new TAboutBox(TVersion(options_.arguments.empty() ? "glanoir" : options_.arguments[0]), this);

  // The handlers are connected before ReadSettings on purpose: filling the controls then fires
  // them, which parses the numeric edits into stored_ and the hunt settings.
  ConnectSettingsControls();
  ConnectWindowEvents();
  ConnectCommands();
  ConnectRenaming();
  ConnectFileHandling();
  ConnectCollections();
  ConnectClipboardAndTools();
  ReadSettings();
  // The callback is set after the history is loaded, so loading does not rebuild the menu; the
  // direct call below builds title and menu once.
  history_.SetOnChange([this] { HistoryChanged(); });
  HistoryChanged();
  // Filling the controls in ReadSettings runs the same handlers as typing and can set modified_.
  // Clearing it last keeps an untouched window from asking to save on closing.
  modified_ = false;
}

TDial::~TDial() {
  // Returns at once when closeEvent has already done it.
  CloseDown();
  CloseCollections();
  // Must run while the controls still exist, since the values are read from them.
  WriteSettings();
  // Workers and the refresh go before the tree, the lock and the console they use.
  cyclique_.reset();
  workers_.reset();
  if (board_) board_->Shutdown();
  tree_.board = nullptr;
  // The console outlives this window and would keep pointing at console_view_ and the queue, so
  // both are taken from it before the members are destroyed.
  MainConsole.Detach();
  MainConsole.SetMainThreadQueue(nullptr);
}

// The lock is held for the whole of `change` and released on return, also when it throws. Callers
// parse and read their controls beforehand, or do little inside, to keep the hold short.
void TDial::ChangeSettings(const std::function<void(HuntSettings&)>& change) {
  const HandOverLockHold hold = HoldLock();
  change(settings_);
}

void TDial::RunHandOvers() {
  // Only the queue's owner thread may run its pending work; a call from another thread, or without
  // a queue, does nothing.
  if (options_.queue != nullptr && options_.queue->IsOwnerThread()) options_.queue->RunPending();
}

// Settings ---------------------------------------------------------------------------

void TDial::ReadSettings() {
  // The defaults come first, so there is a complete set of settings even when the registry key
  // cannot be opened.
  stored_ = DefaultDialSettings(ProcessEnvironment());
  if (registry_.OpenKey(kSettingsKey, false)) {
    (void)ReadDialSettings(registry_, stored_, ProcessEnvironment());
    ReadExternalTools(registry_, tools_);
    history_.Load(registry_);
  } else if (stored_.RepertoireDestination.empty()) {
    // With no stored settings and no default folder, TMP is tried, then TEMP. For example, TMP
    // unset and TEMP=/tmp gives /tmp; with neither set the folder stays empty.
    auto folder = NonEmptyVariable(ProcessEnvironment(), "TMP");
    if (!folder) folder = NonEmptyVariable(ProcessEnvironment(), "TEMP");
    if (folder) stored_.RepertoireDestination = *folder;
  }
  history_.SetTitle("");
  Registry machine(RegistryRoot::kLocalMachine);
  ReadStartLanguage(registry_, machine, stored_, ProcessEnvironment());
  (void)registry_.CloseKey();
  // The global is set before the translations and before FirstShow, which reads it to decide
  // whether to switch the captions to English.
  LanguageFrench = stored_.French;
  (void)UseQtTranslations(LanguageFrench);  // without Qt's file its texts stay English
  SettingsToControls(stored_);
}

// Each setter may fire a connected handler. ReadSettings passes stored_ itself, so those handlers
// update the numeric fields of the very object being read: a TimeoutImage text of "30" sets its
// ImageTimeoutMs to 30000 on the way. The text fields read here are not touched by them.
void TDial::SettingsToControls(const DialSettings& s) {
  c_.RepertoireDestination->setText(U(s.RepertoireDestination));
  c_.Extensions->setCurrentText(U(s.Extensions));
  c_.CheckBoxRedirection->setChecked(s.Redirection);
  c_.CheckBoxMiniature->setChecked(s.Miniature);
  c_.CheckBoxChargerMiniatures->setChecked(s.ChargerMiniatures);
  c_.CheckBoxGarderMiniatures->setChecked(s.GarderMiniatures);
  c_.CheckBoxMultithread->setChecked(s.Multi);
  c_.CheckBoxId->setChecked(s.idHTTP);
  c_.EditTimePage->setText(U(s.TimeoutPage));
  c_.EditTimeImage->setText(U(s.TimeoutImage));
  c_.EditMaxPage->setText(U(s.TaillePageMax));
  c_.EditMaxImage->setText(U(s.TailleImageMax));
  c_.SpinBoxSimultanes->setValue(s.TelechargementsSimultanes);
  c_.CheckBoxIexplore->setChecked(s.Iexplore);
  c_.EditeurImage->setText(U(s.EditeurImage));
  c_.NavigateurChoisi->setText(U(tools_.browser_program));
  c_.CheckBoxAnonymous->setChecked(s.Anonymous);
  c_.ProxyServer->setText(U(s.ProxyServer));
  c_.ProxyPort->setText(U(s.ProxyPort));
  c_.ProxyUsername->setText(U(s.ProxyUsername));
  // Qt signals a change only when a value differs from the one shown, so a control that already
  // held its value fired nothing. Applying the whole set here covers those too.
  ChangeSettings([&s](HuntSettings& hunt) { ApplyToHuntSettings(s, hunt); });
  ProxyFieldsChanged();
}

DialSettings TDial::ControlsToSettings() const {
  // Starting from stored_ keeps the fields that have no control here. The browser program is not
  // copied back either: it lives in tools_, which WriteSettings saves separately.
  DialSettings s = stored_;
  s.RepertoireDestination = c_.RepertoireDestination->text().toStdString();
  s.Extensions = c_.Extensions->currentText().toStdString();
  s.Redirection = c_.CheckBoxRedirection->isChecked();
  s.Miniature = c_.CheckBoxMiniature->isChecked();
  s.ChargerMiniatures = c_.CheckBoxChargerMiniatures->isChecked();
  s.GarderMiniatures = c_.CheckBoxGarderMiniatures->isChecked();
  s.Multi = c_.CheckBoxMultithread->isChecked();
  s.idHTTP = c_.CheckBoxId->isChecked();
  s.TimeoutPage = c_.EditTimePage->text().toStdString();
  s.TimeoutImage = c_.EditTimeImage->text().toStdString();
  s.TaillePageMax = c_.EditMaxPage->text().toStdString();
  s.TailleImageMax = c_.EditMaxImage->text().toStdString();
  s.TelechargementsSimultanes = c_.SpinBoxSimultanes->value();
  s.Iexplore = c_.CheckBoxIexplore->isChecked();
  s.EditeurImage = c_.EditeurImage->text().toStdString();
  s.Anonymous = c_.CheckBoxAnonymous->isChecked();
  s.French = LanguageFrench;
  s.ProxyServer = c_.ProxyServer->text().toStdString();
  s.ProxyPort = c_.ProxyPort->text().toStdString();
  s.ProxyUsername = c_.ProxyUsername->text().toStdString();
  return s;
}

void TDial::WriteSettings() {
  const DialSettings settings = ControlsToSettings();
  // If the key cannot be opened, settings, tools and history are all left unsaved, without a
  // message.
  if (!registry_.OpenKey(kSettingsKey, true)) return;
  (void)WriteDialSettings(registry_, settings);
  (void)WriteExternalTools(registry_, tools_);
  (void)history_.Save(registry_);
  (void)registry_.CloseKey();
}

// Reads all four edits before taking the lock, then applies them together, so a worker that reads
// under the lock sees no half-changed proxy. A port text that does not parse keeps the port in
// force while the other three still change.
void TDial::ProxyFieldsChanged() {
  const std::string server = c_.ProxyServer->text().toStdString();
  const auto port = ParseEditInteger(c_.ProxyPort->text().toStdString());
  const std::string user = c_.ProxyUsername->text().toStdString();
  const std::string password = c_.ProxyPassword->text().toStdString();
  ChangeSettings([&](HuntSettings& s) {
    s.proxy_server = server;
    if (port) s.proxy_port = *port;
    s.proxy_user = user;
    s.proxy_password = password;
  });
}

// Makes each control act at once on the running hunt, without an apply button. Numeric edits
// update both stored_ and the hunt settings, and only with a text that parses.
void TDial::ConnectSettingsControls() {
  connect(c_.CheckBoxGarderMiniatures, &QCheckBox::toggled,
          [this](bool on) { ChangeSettings([on](HuntSettings& s) { s.keep_thumbnails = on; }); });
  connect(c_.CheckBoxRedirection, &QCheckBox::toggled, [this](bool on) {
    ChangeSettings([on](HuntSettings& s) { s.follow_redirections = on; });
  });
  connect(c_.CheckBoxId, &QCheckBox::toggled,
          [this](bool on) { ChangeSettings([on](HuntSettings& s) { s.use_client = on; }); });
  connect(c_.CheckBoxAnonymous, &QCheckBox::toggled,
          [this](bool on) { ChangeSettings([on](HuntSettings& s) { s.anonymous = on; }); });
  connect(c_.CheckBoxLiensIndirects, &QCheckBox::toggled,
          [this](bool on) { ChangeSettings([on](HuntSettings& s) { s.indirect_links = on; }); });
  connect(c_.EditTimeImage, &QLineEdit::textChanged, [this](const QString& text) {
    // An empty edit, as while retyping a number, keeps the time-out in force.
    if (text.isEmpty()) return;
    // A text that is not a number keeps the time-out in force; the edit says so.
    const auto seconds = ParseEditInteger(text.toStdString());
    if (seconds) {
      // Widened to 64 bits before the multiplication: 3000000 seconds make 3000000000 ms, more
      // than a 32-bit integer holds.
      stored_.ImageTimeoutMs = int64_t{*seconds} * 1000;
      ChangeSettings([&](HuntSettings& s) { s.image_timeout_seconds = *seconds; });
    }
    MarkNumber(c_.EditTimeImage, seconds.has_value());
  });
  connect(c_.EditTimePage, &QLineEdit::textChanged, [this](const QString& text) {
    const auto seconds = ParseEditInteger(text.toStdString());
    if (seconds) {
      stored_.PageTimeoutSeconds = *seconds;
      ChangeSettings([&](HuntSettings& s) { s.page_timeout_seconds = *seconds; });
    }
    // An empty text is not marked as wrong, though it leaves the time-out unchanged.
    MarkNumber(c_.EditTimePage, text.isEmpty() || seconds.has_value());
  });
  connect(c_.EditMaxPage, &QLineEdit::textChanged, [this](const QString& text) {
    // There is no special case for an empty text here: ParseSizeCap decides whether it is a valid
    // cap, and the same answer decides the colour.
    const auto megabytes = ParseSizeCap(text.toStdString());
    if (megabytes) {
      stored_.PageMaxMb = *megabytes;
      ChangeSettings([&](HuntSettings& s) { s.max_page_mb = *megabytes; });
    }
    MarkNumber(c_.EditMaxPage, megabytes.has_value());
  });
  connect(c_.EditMaxImage, &QLineEdit::textChanged, [this](const QString& text) {
    const auto megabytes = ParseSizeCap(text.toStdString());
    if (megabytes) {
      stored_.ImageMaxMb = *megabytes;
      ChangeSettings([&](HuntSettings& s) { s.max_picture_mb = *megabytes; });
    }
    MarkNumber(c_.EditMaxImage, megabytes.has_value());
  });
  auto destination = [this] {
    modified_ = true;
    const std::string text = c_.RepertoireDestination->text().toStdString();
    // An emptied edit keeps the last folder in force, so running work does not lose its
    // destination.
    if (!text.empty()) ChangeSettings([&](HuntSettings& s) { s.destination_folder = text; });
  };
  connect(c_.RepertoireDestination, &QLineEdit::textChanged, destination);
  connect(c_.RepertoireDestination, &QLineEdit::editingFinished, destination);
  connect(c_.BitBtnParcourir, &QToolButton::clicked, [this] {
    const auto folder = Dialogs().Folder(Tr("Répertoire de rangement", "Storing folder"),
                                         c_.RepertoireDestination->text().toStdString());
    // Setting the text fires the handler above, which passes the folder on to the hunt. A
    // cancelled picker gives no folder and changes nothing.
    if (folder) c_.RepertoireDestination->setText(U(*folder));
  });
  for (QLineEdit* edit : {c_.ProxyServer, c_.ProxyPort, c_.ProxyUsername, c_.ProxyPassword}) {
    connect(edit, &QLineEdit::textChanged, [this] { ProxyFieldsChanged(); });
  }
  connect(c_.EditeurImage, &QLineEdit::textChanged, [this](const QString& text) {
    modified_ = true;
    ChangeSettings([&](HuntSettings& s) { s.image_editor = text.toStdString(); });
  });
  connect(c_.MemoExclusion, &QPlainTextEdit::textChanged, [this] { modified_ = true; });
  connect(c_.ButtonPassword, &QPushButton::clicked, [this] {
    if (pass_->DefinePassword()) modified_ = true;
  });
  connect(c_.Barredeprogression1, &QAction::toggled,
          [this](bool on) { ChangeSettings([on](HuntSettings& s) { s.progress_bars = on; }); });
}

// Show, close, destruction -------------------------------------------------------------

void TDial::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event each time the window is shown again, but FirstShow must run once: it
  // creates the commands and starts the refresh thread.
  if (!shown_) {
    shown_ = true;
    FirstShow();
  }
}

void TDial::FirstShow() {
  // Done before anything below uses Tr, so that the grid headers and messages come out in the
  // chosen language.
  if (!LanguageFrench) English1Click();
  {
    // The inner block gives the lock back before ChangeSettings takes it again below.
    const HandOverLockHold hold = HoldLock();
    board_->InitBoard();
  }
  // From here on double clicks on the board and the release of Stop take effect; both test
  // commands_ first.
  commands_ = std::make_unique<HuntCommands>(tree_, *hunt_window_, *workers_);
  ChangeSettings([this](HuntSettings& s) { s.exclusion_lines = hunt_window_->ExclusionLines(); });
  c_.Barredeprogression1->setChecked(settings_.progress_bars);
  const auto& args = options_.arguments;
  // The option counts only as the first argument with its value right after it, as in "glanoir
  // -password word", which makes three arguments. A clone password is applied afterwards and
  // therefore wins.
  if (args.size() >= 3 && args[1] == "-password") pass_->CurrentPassword = args[2];
  // A clone's password comes through its environment, never its command line.
  if (options_.clone_password) pass_->CurrentPassword = *options_.clone_password;
  auto header = [this](int column, const char* text) {
    auto* item = new QTableWidgetItem(QString::fromUtf8(text));
    // Enabled only: the header cells can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    c_.GridCollections->setItem(0, column, item);
  };
  header(1, "Index");
  header(2, Tr("Chemin", "Path"));
  // A missing placeholder leaves the set browser without it; every other step still runs.
  const QString placeholder = QDir(U(options_.data_folder)).filePath(kPlaceholderFile);
  if (!placeholder_.load(placeholder)) {
    MainConsole.PrintColor(kColourRed, Tr("image introuvable : %s\n", "picture not found: %s\n"),
                           placeholder.toStdString().c_str());
  }
  refresh_ = std::make_unique<PeriodicRefresh>(
      tree_, *workers_, *refresh_view_,
      RefreshHooks{[this](TWinHTTP& root) { board_->RefreshTree(root); },
                   [this] { board_->ShowSelectionFrame(); },
                   {},
                   [this](const std::string& line) { ShowJobLine(line); }});
  // Without a queue there is no thread, and the refresh runs only when RefreshNow is called.
  if (options_.queue != nullptr) {
    cyclique_ = std::make_unique<TThreadCyclique>(*options_.queue, [this] {
      refresh_->Run();
      ReleaseStopWhenIdle();
    });
    if (!cyclique_->Start()) MainConsole.Print("crash cyclique\n");
  }
}

QString TDial::JobLine() const { return job_line_->text(); }

void TDial::ShowJobLine(const std::string& line) {
  // A collection being built, or being verified, has the line while it runs.
  const bool collections = collection_commands_ && (collection_commands_->JobRunning() ||
                                                    collection_commands_->LongWorkRunning());
  const QString text = U(collections ? collection_commands_->JobLine() : line);
  // The refresh calls this again and again, so an unchanged text is not set anew.
  if (job_line_->text() != text) job_line_->setText(text);
}

void TDial::RefreshNow() {
  // Before the first show there is nothing to refresh yet. Afterwards this does the same two steps
  // as the cyclic thread's callback.
  if (!refresh_) return;
  refresh_->Run();
  ReleaseStopWhenIdle();
}

void TDial::ReleaseStopWhenIdle() {
  // Stop has to stay pressed until both the command and every worker have ended; released earlier,
  // it would withdraw the request from work that has not seen it yet.
  if (!c_.SpeedButtonStop->isChecked() || !commands_ || commands_->Running()) return;
  if (workers_->AnyRunning()) return;
  c_.SpeedButtonStop->setChecked(false);  // its toggle gives the workers' copy back too
}

// Tells whether the window may close. Running work refuses before the save question is asked, so
// the user is not asked about a hunt that is still changing.
bool TDial::CloseQuery() {
  if (loading_ || workers_->AnyRunning()) {
    // The window stays; the user learns why and what to do.
    Dialogs().Message(Tr("Un travail est en cours : arrêtez-le avec Stop ou attendez qu'il "
                         "finisse, puis quittez.",
                         "Work is running: stop it with Stop or wait until it ends, then quit."),
                      Tr("Fermeture impossible", "Cannot close"), MessageIcon::kWarning);
    return false;
  }
  if (modified_) {
    const Answer answer = Dialogs().YesNoCancel(
        Tr("Voulez vous les sauvegarder ?", "Do you want to save it ?"),
        Tr("Vous avez fait des modifications", "You have done some modifications"));
    if (answer == Answer::kCancel) {
      show();
      return false;
    }
    // Answering no counts as saved, so the window closes and the changes are dropped. A save the
    // user cancels keeps the window open without a message, unlike one that fails.
    const SaveOutcome saved = answer == Answer::kYes ? Save() : SaveOutcome::kSaved;
    if (saved == SaveOutcome::kCancelled) return false;
    if (saved == SaveOutcome::kFailed) {
      // The hunt is not on disk: closing now would lose it.
      Dialogs().Message(Tr("La chasse n'a pas été enregistrée ; la fenêtre reste ouverte.",
                           "The hunt was not saved; the window stays open."),
                        Tr("Erreur d'écriture", "Write error"), MessageIcon::kError);
      return false;
    }
  }
  return true;
}

void TDial::closeEvent(QCloseEvent* event) {
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  CloseDown();
  event->accept();
}

void TDial::CloseDown() {
  // Both closeEvent and the destructor come here. The flag is set before any work, so a second
  // call, even one made during the wait below, returns at once.
  if (closed_down_) return;
  closed_down_ = true;
  // One wait of at most 20 s, running what workers hand over meanwhile.
  bool held = false;
  const auto give_up = std::chrono::steady_clock::now() + kCloseLockWait;
  // A blocking wait could stall on a worker that holds the lock while its hand-over waits for this
  // thread; running hand-overs between tries lets it finish. If the time runs out, the shutdown
  // goes on without the lock.
  while (!(held = session_.Lock().TakeFor(kCloseLockSlice)) &&
         std::chrono::steady_clock::now() < give_up) {
    RunHandOvers();
  }
  try {
    // The cyclic thread ends first, so that no refresh starts on a board or tree that is being
    // emptied.
    if (cyclique_) cyclique_->StopAndJoin();
    (void)tree_.PurgeBin(0);
    // The board was built on the tree, so it is shut down while the tree still has its content;
    // ClearTree follows.
    board_->Shutdown();
    (void)tree_.PurgeBin(0);
    tree_.ClearTree();
    (void)tree_.PurgeBin(0);
  } catch (...) {
    // The steps after a failure are skipped; the lock is still given back.
  }
  // Released only if the wait got it. Standing after the catch, this also runs when a step above
  // failed.
  if (held) (void)session_.Lock().Release();
}

// History ----------------------------------------------------------------------------

void TDial::HistoryChanged() {
  setWindowTitle(U(history_.Caption()));
  RebuildHistoryMenu();
}

void TDial::RebuildHistoryMenu() {
  for (QAction* item : history_items_) {
    c_.MenuFichier->removeAction(item);
    // Deleted later, not at once: choosing a history entry can change the history, and then this
    // runs inside the triggered signal of one of these very actions.
    item->deleteLater();
  }
  history_items_.clear();
  for (const std::string& entry : history_.Entries()) {
    // A menu caption takes "&" as a shortcut mark; the path keeps its own.
    auto* item = new QAction(U(entry).replace('&', "&&"), c_.MenuFichier);
    item->setObjectName("FichierHistorique");
    // The entry is copied into the handler, since the history's own list may change before the
    // item is chosen.
    connect(item, &QAction::triggered, [this, entry] { FichierSeparateurClick(entry); });
    // Each item goes in just before N1, which keeps the history's order: entries A and B end up as
    // A, B, N1.
    c_.MenuFichier->insertAction(c_.N1, item);
    history_items_.push_back(item);
  }
}

// Language and help ----------------------------------------------------------------

void TDial::English1Click() {
  c_.Franais1->setChecked(false);
  c_.English1->setChecked(true);
  // Set before the texts are applied, and also what ControlsToSettings saves as the language for
  // the next start.
  LanguageFrench = false;
  (void)UseQtTranslations(false);
  ApplyEnglishTexts(*this);
  FollowCommandHints(c_);
  help_file_ = "help/en.html";
  pass_->SetEnglishCaptions();
  OpenWindowsToEnglish();
}

void TDial::Franais1Click() {
  c_.Franais1->setChecked(true);
  c_.English1->setChecked(false);
  // Qt's own texts follow at once, the message's button among them.
  (void)UseQtTranslations(true);
  Dialogs().Message("Ne sera complet qu'au prochain lancement", "Passage en français",
                    MessageIcon::kWarning);
  // The captions on screen stay as they are. The flag is saved with the settings, so the next
  // start comes up in French, while texts chosen through Tr follow from now on.
  LanguageFrench = true;
}

void TDial::OpenHelp() {
  const QString page = QDir(U(options_.data_folder)).filePath(U(help_file_));
  if (!QFileInfo::exists(page)) {
    MainConsole.PrintColor(kColourRed, Tr("aide introuvable : %s\n", "help not found: %s\n"),
                           page.toStdString().c_str());
    return;
  }
  // With no browser the opener fails after it started: the user hears of it here.
  const std::string path = QFileInfo(page).absoluteFilePath().toStdString();
  // The failure may be reported after this method has returned, so the callback holds its own copy
  // of the path.
  Shell().OpenLocal(path, [this, path](const std::string& reason) {
    Dialogs().Message(std::string(Tr("Impossible d'afficher l'aide ", "Cannot show the help ")) +
                          path + Tr(" : ", ": ") + reason + ".",
                      Tr("Aide", "Help"), MessageIcon::kError);
  });
}

void TDial::StartDemo() {
  // A server that is already running is kept and its address is shown again. One that cannot
  // listen is dropped below, so the next call tries with a new one.
  if (!demo_) demo_ = std::make_unique<DemoServer>();
  if (!demo_->Ok()) {
    MainConsole.PrintColor(
        kColourRed, "%s",
        Tr("démo : impossible d'écouter sur 127.0.0.1\n", "demo: cannot listen on 127.0.0.1\n"));
    demo_.reset();
    return;
  }
  // Only fills in the address and the extensions and brings the main tab forward; the user starts
  // the hunt with the buttons named in the message.
  c_.Adresse->setText(U(demo_->Url()));
  c_.Extensions->setCurrentText(".jpg,.jpeg,.gif,");
  c_.PageControl1->setCurrentWidget(c_.TabSheetMain);
  MainConsole.Print(Tr("démo : galerie servie sur %s ; pressez ▶ puis ⬇\n",
                       "demo: gallery served at %s; press ▶ then ⬇\n"),
                    demo_->Url().c_str());
}

}  // namespace glanoir
