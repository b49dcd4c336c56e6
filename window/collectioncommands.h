// The collection commands of the main window as engine calls: the grid of the tab
// "Collections" (New, Add, Reload, Set and the grid's popup) and the submenu
// "Collections" of the board's popup (find exact, find near, store, explore,
// correlation). The window implements CollectionWindow for the controls, boxes and
// windows they reach. Every command runs on the window's thread; the build of a new
// collection alone goes to a thread of its own (CollectionBuildJob), one at a time, and
// the window calls Poll until it has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/collectionbuildjob.h"
#include "window/collectiongrid.h"

namespace glanoir {

class CommandLock;
class TCollec;
class TSerieItem;
class TWinHTTP;

enum class CollectionAnswer { kYes, kNo, kCancel };

// How a new set browser window shows the item it opens on.
enum class BrowserOpening {
  kEmpty,       // "Serie": no item
  kSetsOnFour,  // the layout "séries" on 4 lines
  kAuto,        // the automatic layout
};

// What the commands see of the main window. Window's thread.
class CollectionWindow {
 public:
  virtual ~CollectionWindow() = default;

  // The grid's rows below the header, in order (row k of the grid is element k - 1).
  [[nodiscard]] virtual std::vector<CollectionRow> Rows() const = 0;
  // The grid's current row: 0 is the header; -1 none.
  [[nodiscard]] virtual int CurrentRow() const = 0;
  // Appends a row; the header row becomes fixed.
  virtual void AppendRow(const CollectionRow& row) = 0;
  // Removes grid row `row` (1 or more): the rows below move up.
  virtual void RemoveRow(int row) = 0;
  virtual void SetRowRoot(int row, const std::string& root) = 0;

  [[nodiscard]] virtual std::string IntervalText() const = 0;    // EditInterval
  [[nodiscard]] virtual std::string ExtensionsText() const = 0;  // Extensions
  // The correlation window's EditSeuil as a fraction ("90" gives 0.9); throws when the
  // text is not a number.
  [[nodiscard]] virtual double SimilarThreshold() const = 0;

  virtual void SetModified() = 0;
  // Brings the console's tab to the front.
  virtual void ShowConsole() = 0;
  // The hourglass on (true) or off.
  virtual void SetBusy(bool busy) = 0;
  // The framework's error box of a text that is not a whole number.
  virtual void ConversionError(const std::string& text) = 0;

  virtual std::optional<std::string> ChooseFolder(const std::string& title) = 0;
  // Yes / No / Cancel with the warning icon.
  virtual CollectionAnswer AskYesNoCancel(const std::string& text, const std::string& caption) = 0;
  // SaveDialog2 and OpenDialog2 (index files).
  virtual std::optional<std::string> ChooseIndexToSave() = 0;
  virtual std::optional<std::string> ChooseIndexToOpen() = 0;
  // SavePictureDialog1 with its file name preset.
  virtual std::optional<std::string> ChooseMergeDestination(const std::string& preset) = 0;
  virtual void Warn(const std::string& text, const std::string& caption) = 0;
  virtual void Error(const std::string& text, const std::string& caption) = 0;

  // A new set browser window on the item (null with kEmpty), shown.
  virtual void OpenSetBrowser(TSerieItem* item, BrowserOpening how) = 0;
  // The correlation window on the collection, with the item in its left pane when given,
  // shown.
  virtual void OpenCorrelation(TCollec& collec, TSerieItem* left) = 0;

  // The build job started or ended: the window polls while one runs.
  virtual void JobChanged() = 0;

  // Long work on the window's thread (verifications): it begins, it shows its line in the
  // status bar and lets the window process its events (the user's input held back, but
  // Stop), it ends. The collections are the window thread's, watched by the set browser
  // and correlation windows, so the work stays there and is cut into steps instead.
  virtual void BeginLongWork() {}
  virtual void LongWorkStep(const std::string& line) { (void)line; }
  virtual void EndLongWork() {}
};

class CollectionCommands {
 public:
  // `lock` is the command lock of the hunt tree, taken (running `hand_overs` while it
  // waits) by the commands that change the hunt; `build_workers` as Build takes it.
  CollectionCommands(CollectionWindow& window, CommandLock& lock, std::function<void()> hand_overs,
                     unsigned build_workers = 0);
  ~CollectionCommands();
  CollectionCommands(const CollectionCommands&) = delete;
  CollectionCommands& operator=(const CollectionCommands&) = delete;

  // ---- the tab's buttons ----
  void ButtonNewClick();
  void ButtonAjouterClick();
  void ButtonRechargerClick();
  void ButtonSerieClick();
  void GridCollectionsRowMoved();

  // ---- the grid's popup, on the current row ----
  void Delete2Click();
  void Renumrote1Click();
  void Vrifie1Click();
  void Vrifieaveclesprcdants1Click();
  void Changerderpertoire1Click();
  void Reconstruire1Click();
  void Ouvrirunrpertoire1Click();
  // Also the grid's double click. `seed` none: the current time.
  void Ouvrirenalatoire1Click(std::optional<uint64_t> seed = std::nullopt);
  void CollectionCorrelationClick();

  // ---- the board's submenu: `popup` is the popup node the window took and cleared ----
  // "Trouver exacte" (similar false) and "Trouver similaire".
  void Collectionner1Click(TWinHTTP* popup, bool similar);
  void Ranger1Click(TWinHTTP* popup);
  void Nav1Click(TWinHTTP* popup);
  void Corlation1Click(TWinHTTP* popup);

  // ---- the build of "Nouvelle" ----
  [[nodiscard]] bool JobRunning() const { return job_ != nullptr; }
  // The status bar's line of the job (a verification's while one runs); empty when none
  // runs.
  [[nodiscard]] std::string JobLine() const;
  // Stop: the running build ends at its next file and is thrown away; a verification ends
  // before its next set.
  void StopJob();
  // A verification (or another long work on the window's thread) is under way.
  [[nodiscard]] bool LongWorkRunning() const { return long_work_; }
  // Finishes the job once its thread has ended (the index dialog, the row): true when
  // it did. The window calls it on a timer while JobRunning.
  bool Poll();
  // Waits until the job's thread has ended, then finishes it (tests, closing).
  void WaitForJob();

  // The listed collection of grid row `row` (1 or more), or null.
  [[nodiscard]] TCollec* CollectionOfRow(int row) const;

 private:
  class LongWork;

  // The current row's collection, or null.
  [[nodiscard]] TCollec* Current() const;
  // The interval, or none after the conversion error box.
  [[nodiscard]] std::optional<int32_t> Interval() const;
  void OpenAt(TCollec& collec, bool random, uint64_t seed);
  void FinishBuild();
  class Busy;

  CollectionWindow& window_;
  CommandLock& lock_;
  std::function<void()> hand_overs_;
  unsigned build_workers_;
  std::unique_ptr<CollectionBuildJob> job_;
  bool long_work_ = false;
  bool stop_long_work_ = false;
  std::string long_work_line_;  // the status bar's line of the long work
};

// The first item in number order of the first set, from `from` on in stored order, that
// has one; null when none has.
[[nodiscard]] TSerieItem* FirstShownItem(const TCollec& collec, size_t skipped_sets);

}  // namespace glanoir
