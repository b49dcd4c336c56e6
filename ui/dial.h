// TDial, the main window: address bar and hunt toolbar, the board, the console, the
// settings, the collections grid and the browser tab. It builds its controls, keeps the
// settings in the registry, and forwards every command to the engine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPixmap>

class QTimer;

#include "board/board.h"
#include "engine/huntfile.h"
#include "engine/huntsession.h"
#include "engine/objhttp.h"
#include "support/lstconf.h"
#include "support/registry.h"
#include "ui/dialcontrols.h"
#include "ui/qtconsoleview.h"
#include "window/collectiongrid.h"
#include "window/cyclique.h"
#include "window/dialsettings.h"
#include "window/externaltools.h"
#include "window/huntcommands.h"
#include "window/renamemerge.h"
#include "window/shellport.h"
#include "window/workers.h"

namespace glanoir {

class CollectionCommands;
class CollectionWindow;
class DialCollectionWindow;
class DemoServer;
class TCorDial;
class TSerieDial;
class MainThreadQueue;
class QtBoardView;
class TAboutBox;
class TPass;
class WindowDialogs;
class DialHuntWindow;
class DialRefreshView;
class QtDateLocale;
class QtShell;
class TFilesDrop;

class TDial : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    std::vector<std::string> arguments;  // the command line, argument 0 included
    MainThreadQueue* queue = nullptr;    // owned by the UI thread, outlives the window
    WindowDialogs* dialogs = nullptr;    // none: Qt's dialogs
    std::string data_folder;             // the placeholder picture and the help pages
    // Makes the command lock; empty: the ordinary one (tests make it fail).
    HuntSession::LockMaker make_lock;
    ShellPort* shell = nullptr;  // none: the desktop's opener
    // The password handed over by the instance that cloned this one (TakeClonePassword).
    std::optional<std::string> clone_password;
    ExternalPort* external = nullptr;  // none: the system's programs
  };

  // Throws CommandLockMissing, before the window is shown or the console attached, when
  // the command lock cannot be made: the program then says so and ends.
  explicit TDial(Options options);
  ~TDial() override;

  // What the tests look at.
  DialControls& Controls() { return c_; }
  HuntTree& Tree() { return tree_; }
  Board& GetBoard() { return *board_; }
  QtBoardView& BoardView() { return *board_view_; }
  WorkerSet& Workers() { return *workers_; }
  HuntCommands& Commands() { return *commands_; }
  CollectionCommands& CollectionCmds() { return *collection_commands_; }
  // The correlation window, made on first use.
  TCorDial& CorrelationWindow();
  CommandLock& Lock() { return session_.Lock(); }
  TPass& Pass() { return *pass_; }
  TLstConf& History() { return history_; }
  HuntSettings& Settings() { return settings_; }
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }
  const std::string& CurrentHuntFile() const { return current_hunt_file_; }
  const QPixmap& Placeholder() const { return placeholder_; }
  int32_t RefreshStep() const { return refresh_ ? refresh_->Step() : 0; }
  // Runs the refresh at once (the tests do not wait for the thread's period).
  void RefreshNow();
  // Stop, the stop request, comes up once no command and no worker runs any more; never
  // while a command runs, whose steps read it. Each refresh calls it.
  void ReleaseStopWhenIdle();
  // The status bar's line of the current job; empty when none runs.
  [[nodiscard]] QString JobLine() const;

  // File menu.
  void FichierNouveauClick();
  void FichierOuvrirClick();
  // True when the hunt was written.
  bool FichierEnregistrerClick();
  bool FichierEnregistrerSousClick();
  void FichierSeparateurClick(const std::string& entry);
  // The hunt file routines.
  [[nodiscard]] bool WriteHunt(const std::string& path);
  // Reads the hunt aside and, only when the whole file was read, puts it in place of the
  // current one (tree, address, settings it carries) and clears the modified flag; the
  // caller makes it the current file. A file that cannot be opened, whose password is
  // refused, or that is damaged or cut changes nothing: a message box names the file and
  // says why. True when the hunt was replaced.
  [[nodiscard]] bool ReadHunt(const std::string& path);

  void English1Click();
  void Franais1Click();
  // The help file of the run, under the data folder: the French one from the start, the
  // English one from the switch to English until the next start.
  [[nodiscard]] const char* HelpFile() const { return help_file_; }

  // Clipboard, Source tab, embedded browser and outside tools.
  [[nodiscard]] ExternalToolSettings& Tools() { return tools_; }
  // What the clipboard holds now, flavour by flavour.
  [[nodiscard]] static ClipboardContents ReadClipboard();
  void Pressepapier1Click();
  void Copierverssource1Click();
  void CollerdepuisSource1Click();
  void Explorateurinterne1Click();
  void BitBtnNaviguerClick();
  void ParcourirEditeurClick();
  void ParcourirNavigateurClick();
  void AnonymizerClick(Anonymiser which);
  void ButtonCloneClick();
  void Tutoriel1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DialHuntWindow;
  friend class DialCollectionWindow;
  friend class DialRefreshView;
  class LoadingScope;

  void ConnectSettingsControls();
  void ConnectClipboardAndTools();
  void ConnectCommands();
  void ConnectWindowEvents();
  void ReadSettings();
  void WriteSettings();
  void SettingsToControls(const DialSettings& settings);
  [[nodiscard]] DialSettings ControlsToSettings() const;
  void ProxyFieldsChanged();
  void FirstShow();
  // The close query; true when the window may close.
  [[nodiscard]] bool CloseQuery();
  void CloseDown();
  void RebuildHistoryMenu();
  void HistoryChanged();
  void ShowBoardPopup(QPoint global);
  void ShowCollectionRows(const std::vector<CollectionRow>& rows);
  [[nodiscard]] HuntFileHeader HeaderFromControls() const;
  void HeaderToControls(const HuntFileHeader& header, const HuntHeaderFields& carried);
  [[nodiscard]] std::vector<CollectionRow> CollectionRows() const;
  void RunHandOvers();
  void ShowJobLine(const std::string& line);
  // The command lock, taken on this thread while running the workers' hand-overs.
  [[nodiscard]] HandOverLockHold HoldLock() {
    return HandOverLockHold(&session_.Lock(), hand_overs_);
  }
  void OpenHelp();
  // The destination unusable hook and the commands that open a folder.
  void ConnectFileHandling();
  // Hands the folder to the desktop; one that is not there yet is said in a message box.
  void OpenFolder(const std::string& folder);
  // The popup node's own numbered folder; the destination folder for the root.
  void OpenNodeFolder(TWinHTTP* node);
  [[nodiscard]] ShellPort& Shell() { return *shell_; }
  void StartDemo();
  // The collection commands' controls and menus (ui/dialcollections.cpp).
  void ConnectCollections();
  // A set browser opened from this window edits with its image editor and opens its
  // correlation window.
  void WireSetBrowser(TSerieDial& browser);
  void CloseCollections();
  // The console tab: drops on Memo1 renamed by masks, to lower case, or merged.
  void ConnectRenaming();
  void RenameDroppedFiles(const std::vector<std::string>& files);
  [[nodiscard]] WindowDialogs& Dialogs() { return *dialogs_; }
  // Changes the engine-wide settings under the command lock: workers read them.
  void ChangeSettings(const std::function<void(HuntSettings&)>& change);
  enum class SaveOutcome { kSaved, kFailed, kCancelled };
  [[nodiscard]] SaveOutcome Save();
  [[nodiscard]] SaveOutcome SaveAs();

  Options options_;
  const std::function<void()> hand_overs_ = [this] { RunHandOvers(); };
  std::unique_ptr<WindowDialogs> own_dialogs_;
  WindowDialogs* dialogs_;
  std::unique_ptr<QtShell> own_shell_;
  ShellPort* shell_;
  std::unique_ptr<SystemExternalPort> own_external_;
  ExternalPort* external_;
  ExternalToolSettings tools_;
  DialControls c_;
  QtConsoleView console_view_;

  // The engine: the hunt session (settings, transfers, the lock and the tree), then what
  // works on them. libcurl's state is main()'s, made before the window.
  HuntSession session_;
  HuntSettings& settings_ = session_.Settings();
  HuntTree& tree_ = session_.Tree();
  std::unique_ptr<QtBoardView> board_view_;
  std::unique_ptr<Board> board_;
  std::unique_ptr<WorkerSet> workers_;
  std::unique_ptr<DialHuntWindow> hunt_window_;
  std::unique_ptr<HuntCommands> commands_;
  std::unique_ptr<DialRefreshView> refresh_view_;
  std::unique_ptr<PeriodicRefresh> refresh_;
  std::unique_ptr<TThreadCyclique> cyclique_;
  std::unique_ptr<QtDateLocale> dates_;
  std::unique_ptr<CollectionWindow> collection_window_;
  std::unique_ptr<CollectionCommands> collection_commands_;
  QTimer* collection_poll_ = nullptr;  // while a collection is built
  TCorDial* cor_dial_ = nullptr;

  Registry registry_;
  TLstConf history_;
  std::vector<QAction*> history_items_;
  DialSettings stored_;  // the settings as read, with the values in force
  TPass* pass_ = nullptr;
  TAboutBox* about_ = nullptr;
  QLabel* job_line_ = nullptr;  // in the status bar
  std::unique_ptr<DemoServer> demo_;
  TFilesDrop* files_drop_ = nullptr;  // child of the window
  std::unique_ptr<RenameMerge> rename_merge_;
  QPixmap placeholder_;

  std::string current_hunt_file_;
  std::string start_folder_;
  std::string clone_path_;
  const char* help_file_ = "help/fr.html";
  bool modified_ = false;
  bool deletion_flag_ = false;
  bool list_stop_flag_ = false;
  bool shown_ = false;
  bool closed_down_ = false;
  bool loading_ = false;  // a hunt file is being read: the window takes no command
  bool source_latin1_ = false;  // the Source tab shows a text that is not UTF-8
};

}  // namespace glanoir
