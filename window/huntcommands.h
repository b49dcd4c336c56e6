// The hunt commands of the main window as engine calls: the window's buttons, menus and
// keys call them, and the window implements HuntWindow for the controls they read and
// set. Every command runs on the user interface's thread and frames its work the same
// way: (button check,) modified flag, command lock, stop raised, guarded work whose
// unexpected failure prints the command's fixed message, release.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/huntsession.h"
#include "window/clipboardhtml.h"
#include "window/huntcommandsdates.h"

namespace glanoir {

class HuntTree;
class TWinHTTP;
class WorkerSet;

enum class AddressColour { kWindow, kLime, kRed };

// Toggle buttons whose down state the commands read or set.
enum class HuntButton {
  kPlay,      // SpeedButtonPlay
  kImageIn,   // SpeedButtonImageIn
  kDouble,    // SpeedButtonDouble
  kReplay,    // SpeedButtonReplay
  kAspirer,   // SpeedButtonAspirer
  kAspirer2,  // SpeedButtonAspirer2
  kEffacer,   // SpeedButtonEffacer
  kStop,      // SpeedButtonStop: down is the stop request
};

enum class HuntKey { kDelete, kInsert, kSpace, kOther };

// What the commands see of the main window. Called on the user interface's thread.
class HuntWindow {
 public:
  virtual ~HuntWindow() = default;

  [[nodiscard]] virtual std::string AddressText() const = 0;  // Adresse
  virtual void SetAddressText(const std::string& text) = 0;
  virtual void SetAddressColour(AddressColour colour) = 0;
  [[nodiscard]] virtual bool ThumbnailRequired() const = 0;  // CheckBoxMiniature "Existent"
  [[nodiscard]] virtual bool LoadThumbnailsAfter()
      const = 0;  // CheckBoxChargerMiniatures "Afficher"
  [[nodiscard]] virtual std::string ExtensionsText() const = 0;
  // SpinBoxSimultanes: how many transfers the store command runs at once.
  [[nodiscard]] virtual int SimultaneousDownloads() const = 0;
  [[nodiscard]] virtual std::vector<std::string> InclusionLines() const = 0;  // Filtrage2
  virtual void AppendInclusionLine(const std::string& line) = 0;
  [[nodiscard]] virtual std::vector<std::string> ExclusionLines() const = 0;  // MemoExclusion
  virtual void SetExclusionLines(const std::vector<std::string>& lines) = 0;
  [[nodiscard]] virtual std::string DateListeText() const = 0;
  virtual void SetDateListeText(const std::string& text) = 0;

  [[nodiscard]] virtual bool ButtonDown(HuntButton button) const = 0;
  virtual void SetButtonDown(HuntButton button, bool down) = 0;
  [[nodiscard]] virtual bool MainTabActive() const = 0;

  virtual void SetModified() = 0;
  [[nodiscard]] virtual bool DeletionFlag() const = 0;
  virtual void SetDeletionFlag(bool raised) = 0;
  [[nodiscard]] virtual bool ListStopFlag() const = 0;
  virtual void SetListStopFlag(bool raised) = 0;

  // Lets the window process its pending events (clicks, the periodic refresh).
  virtual void ProcessPendingEvents() = 0;
  // Runs only what other threads handed over to this thread (their console messages,
  // that is the main-thread queue's RunPending): safe where processing every event is
  // not. Nothing without such hand-overs.
  virtual void RunHandOvers() {}
  // OK / Cancel question with an exclamation icon; true for OK.
  [[nodiscard]] virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
  // The framework's error box (a conversion error).
  virtual void ShowError(const std::string& message) = 0;
  // A line of text asked for in a box (title, prompt, empty at first); none when cancelled.
  [[nodiscard]] virtual std::optional<std::string> AskText(const std::string& title,
                                                           const std::string& prompt) {
    (void)title;
    (void)prompt;
    return std::nullopt;
  }
  [[nodiscard]] virtual const DateLocale& Dates() const = 0;
};

// Reads the clipboard as it is at the call; nullopt when it cannot be read.
using ClipboardRead = std::function<std::optional<ClipboardContents>()>;

class HuntCommands {
 public:
  // How long a wait for page loaders gives the lock up between two looks.
  static constexpr std::chrono::milliseconds kWaitSlice{1000};

  // The tree needs its root (made by the board) before the first command.
  HuntCommands(HuntTree& tree, HuntWindow& window, WorkerSet& workers,
               std::chrono::milliseconds wait_slice = kWaitSlice);
  HuntCommands(const HuntCommands&) = delete;
  HuntCommands& operator=(const HuntCommands&) = delete;

  // Toolbar. Run-button commands (Play, ImageIn, Double, Aspirer, Aspirer2, Replay) find
  // their button already toggled by the click: up means their command is running, so
  // they push it down again and return without the lock.
  void SpeedButtonPlayClick();
  void SpeedButtonImageInClick();
  void SpeedButtonDoubleClick();
  void SpeedButtonAspirerClick();
  void SpeedButtonAspirer2Click();
  void SpeedButtonReplayClick();
  void SpeedButtonPageClick();
  void SpeedButtonRecordMiniaturesClick();
  void SpeedButtonRecordClick();
  // Stops the root; the button's down state (the stop request) is left as the click made it.
  void SpeedButtonStopClick();
  void SpeedButtonEffacerClick();
  void SpeedButtonEffacerDblClick();
  // `opened_on_aspirer`: the menu was opened on SpeedButtonAspirer.
  void Stop2Click(bool opened_on_aspirer);

  // Board popup menu: `popup` is the popup node the window took and cleared; null does
  // nothing (except for the red/blue commands, which then work on the root).
  void RechargeNormalClick(TWinHTTP* popup);
  void Pageverspage1Click(TWinHTTP* popup);
  void Chargerlesminiatures1Click(TWinHTTP* popup);
  void Chargerlesimages1Click(TWinHTTP* popup);
  void lespages1Click(TWinHTTP* popup);
  void dtecterlesimages1Click(TWinHTTP* popup);
  void Unecolonnedeminiatures1Click(TWinHTTP* popup);
  void Stop1Click(TWinHTTP* popup);
  // Only on the main tab: false when it is not active, and the window then keeps its
  // popup node (take it only after a true result).
  [[nodiscard]] bool Delete1Click(TWinHTTP* popup);
  [[nodiscard]] bool Nettoyer1Click(TWinHTTP* popup);
  void Recuperer1Click(TWinHTTP* popup);
  void Effacerrouge1Click(TWinHTTP* popup);
  void Effacerbleu1Click(TWinHTTP* popup);
  void Effacerrougebleu1Click(TWinHTTP* popup);
  void Effacercouleur1Click(TWinHTTP* popup);
  void Effacerrpertoire1Click(TWinHTTP* popup);
  void Retrouverdesimages1Click(TWinHTTP* popup);
  void Rechargerlapage1Click(TWinHTTP* popup);
  void AnnulerMiniature1Click(TWinHTTP* popup);
  void Etat1Click(TWinHTTP* popup);
  // "Prefixer": a file-name prefix asked for, given to the node and every node below it.
  void Prefixer1Click(TWinHTTP* popup);
  void ButtonRealignerClick();

  // Double click on a tile: `node` is the double-clicked node the window took.
  void PanelClientDblClick(TWinHTTP* node);
  // Delete and Insert act on `current`, the board's current node; before a Delete the
  // board moves its current-node cursor off it through `move_current_off`.
  void FormKeyDown(HuntKey key, TWinHTTP* current, const std::function<void()>& move_current_off);
  // The address box's key: the Delete key that just removed a node reaches it as Insert.
  void AdresseKeyDown(HuntKey& key);
  void MemoExclusionExit();
  // "+": false (after the error box) when DateListe does not hold a date.
  bool ButtonPlusDateClick();
  void AdresseChange();

  // True while a command runs (on the window's thread, in any of its steps or waits):
  // the window leaves the stop request alone until none does.
  [[nodiscard]] bool Running() const { return running_ > 0; }

  // Paste commands: the clipboard's HTML becomes a page of the root (PasteAPage), which
  // is then analysed. Coller1 (list, page links only) does nothing while
  // SpeedButtonAspirer is down; Liste1 and Listedeliste1 (every link) do not look at it;
  // Colerpage1 and Pageverspages1 do nothing while their button (Play, Double) is down.
  // A clipboard without HTML leaves the tree as it was.
  void Coller1Click(const ClipboardRead& read);
  void Liste1Click(const ClipboardRead& read);
  void Listedeliste1Click(const ClipboardRead& read);
  void Colerpage1Click(const ClipboardRead& read);
  void Pageverspages1Click(const ClipboardRead& read);
  // The clipboard's plain text as a page "Collé HTML", then the list analysis.
  void CollerHTML1Click(const ClipboardRead& read);
  // Under the lock, modified set: a new page of the root for the clipboard's HTML, its
  // address put in the address box, its page text the pasted one (nothing is downloaded).
  // None without HTML, when the page cannot be made, or when the clipboard cannot be read
  // ("crash lecture presse papier").
  TWinHTTP* PasteAPage(const ClipboardRead& read);
  // The frame of the window's own commands that change nodes (Source tab, the embedded
  // browser's capture): modified set, the lock, a failure printing the message.
  void RunLocked(const char* message, const std::function<void()>& work);

  // Routines of the paste commands; each takes the lock again for its run.
  void ListAnalysis(TWinHTTP& list, const std::string& extensions);
  void ListOfListsAnalysis(TWinHTTP& list, const std::string& extensions);
  void StartPageLoading();

 private:
  // Loads the address as a page of the root and analyses it as the kind's button does
  // (not kSite).
  void LoadAPage(HuntKind kind);
  void NormalAnalysis(TWinHTTP& node);
  void LargeImagesAnalysis(TWinHTTP& node);
  void PageToPagesAnalysis(TWinHTTP& node);
  void ListAnalysisBody(TWinHTTP& list, const std::string& extensions);
  void ListOfListsBody(TWinHTTP& list, const std::string& extensions);
  void WaitForPageLoaders(bool also_list_stop);
  void DeleteNode(TWinHTTP& node, const char* ok_english);
  void RedBlue(TWinHTTP* popup, bool red, bool blue);
  // The frame of a run-button command: nothing when the click hit a running command.
  void ButtonFrame(HuntButton button, const char* message, const std::function<void()>& work);
  // The frame of the other commands that take the lock.
  void Frame(const char* message, bool modified, const std::function<void()>& work);
  void RaiseStop();
  [[nodiscard]] bool StopRequested() const;
  // What the window's controls ask of an analysis of the kind, as they are now (read
  // again before each engine step: a step that loads lets the user change them).
  [[nodiscard]] HuntRequest Request(HuntKind kind) const;
  // The stop button as the engine's steps test it.
  [[nodiscard]] StopTest StopButton() const;
  void TakeExclusionLines();
  // Stores the pictures of the node's subtree: the simultaneous downloads' count of
  // workers on the store walk, as the headless tool's store runs it.
  void StartStore(TWinHTTP& node);
  [[nodiscard]] TWinHTTP& Root() const;
  std::function<void()> HandOvers();

  HuntTree& tree_;
  HuntWindow& window_;
  WorkerSet& workers_;
  std::chrono::milliseconds wait_slice_;
  bool delete_key_removed_ = false;
  int running_ = 0;  // commands running, nested ones included
};

}  // namespace glanoir
