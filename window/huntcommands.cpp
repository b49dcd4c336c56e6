/*
 * Turns the main window's clicks, menu choices and keys into engine calls on the shared tree. Most
 * handlers pass a lambda to ButtonFrame or Frame, which counts the command in running_, takes the
 * tree's lock and runs the lambda guarded, so the engine steps and worker starts inside can rely
 * on the lock. LoadAPage is the path shared by four run buttons: it loads the address as a start
 * page, then hands that page to the analysis of its kind. The stop request lives both in the Stop
 * button and in the worker set, and RaiseStop withdraws the two together.
 */
#include "window/huntcommands.h"

#include <algorithm>
#include <stdexcept>

#include "engine/colours.h"
#include "engine/growth.h"
#include "engine/huntsession.h"
#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/ansiext.h"
#include "support/console.h"
#include "window/dialsettings.h"
#include "window/huntcommandsframe.h"
#include "window/workers.h"

namespace glanoir {

using command_frame::DeletionScope;
using command_frame::Guarded;
using command_frame::RunningScope;

HuntCommands::HuntCommands(HuntTree& tree, HuntWindow& window, WorkerSet& workers,
                           std::chrono::milliseconds wait_slice)
    : tree_(tree), window_(window), workers_(workers), wait_slice_(wait_slice) {}

// ---- frames ----

std::function<void()> HuntCommands::HandOvers() {
  // Captures this, so the function must not outlive the object; the lock holds that receive it are
  // locals of a single call.
  return [this] { window_.RunHandOvers(); };
}

TWinHTTP& HuntCommands::Root() const {
  TWinHTTP* root = tree_.Root();
  // Callers reach this from inside a guarded body, so a missing root ends in Guarded and not in
  // the window's event handling.
  if (root == nullptr) throw std::logic_error("no root before the board");
  return *root;
}

void HuntCommands::ButtonFrame(HuntButton button, const char* message,
                               const std::function<void()>& work) {
  // The click has toggled the button already: up means it hit the running command.
  if (!window_.ButtonDown(button)) {
    window_.SetButtonDown(button, true);
    return;
  }
  // Read before RunningScope counts this command. The first command sees 0 and calls NewCommand;
  // one clicked while that command processes events sees 1 and leaves the outer command's state
  // alone.
  const bool outermost = running_ == 0;
  const RunningScope running(running_);
  // Declared after the running count, so it is destroyed first: the lock is given back while
  // Running() still answers true.
  const HandOverLockHold hold(&tree_.Lock(), HandOvers());
  if (outermost) tree_.NewCommand();
  Guarded(message, [&] {
    window_.SetModified();
    work();
  });
  // Guarded apart from the work, so the button comes up again even after the work has failed, and
  // still under the lock.
  Guarded(nullptr, [&] { window_.SetButtonDown(button, false); });
}

void HuntCommands::Frame(const char* message, bool modified, const std::function<void()>& work) {
  const bool outermost = running_ == 0;
  const RunningScope running(running_);
  // Set before the lock is asked for, so the flag is already up while the command waits for it.
  if (modified) window_.SetModified();
  const HandOverLockHold hold(&tree_.Lock(), HandOvers());
  // Each command of the user says again what it finds wrong with the destination.
  if (outermost) tree_.NewCommand();
  Guarded(message, work);
}

// Raising the button means withdrawing the request. StopRequested reads the button and the worker
// set keeps its own copy, so clearing only one would leave an old stop in force on the other side.
void HuntCommands::RaiseStop() {
  window_.SetButtonDown(HuntButton::kStop, false);
  workers_.SetStopDown(false);
}

bool HuntCommands::StopRequested() const { return window_.ButtonDown(HuntButton::kStop); }

HuntRequest HuntCommands::Request(HuntKind kind) const {
  HuntRequest request;
  request.kind = kind;  // the address is read where the page is loaded
  request.extensions = window_.ExtensionsText();
  request.thumbnail_required = window_.ThumbnailRequired();
  request.load_thumbnails = window_.LoadThumbnailsAfter();
  return request;
}

StopTest HuntCommands::StopButton() const {
  // Reads the button at each call, not once here, so a click made during a long step is seen by
  // that step's next test.
  return [this] { return StopRequested(); };
}

void HuntCommands::StartStore(TWinHTTP& node) {
  // The value must be copied into a plain int: clamp returns a reference, possibly to one of the
  // temporaries made by int{}, and these end with the statement.
  const int jobs =
      std::clamp(window_.SimultaneousDownloads(), int{kSimultaneousMin}, int{kSimultaneousMax});
  for (int i = 0; i < jobs; ++i) {
    // The first refused start ends the loop and keeps the workers already started: with 4 asked
    // for and the third refused, two remain.
    if (!workers_.Start(WorkerKind::kImages, node)) return;
  }
}

// The caller must hold the tree's lock. Lines are taken as they stand; trimming and lower-casing
// happen in MemoExclusionExit, which writes the result back to the memo.
void HuntCommands::TakeExclusionLines() {
  // The engine's exclusion strings are the memo's lines as they are now.
  tree_.Settings().exclusion_lines = window_.ExclusionLines();
}

// ---- loading and analysing one page ----

void HuntCommands::NormalAnalysis(TWinHTTP& node) {
  // A failure stops here, so LoadAPage still turns the address lime afterwards: lime says that the
  // page loaded, not that its analysis succeeded.
  Guarded("play crash\n", [&] {
    window_.SetModified();
    GrowPictures(node, Request(HuntKind::kNormal));
    // Both controls are read after the pictures are grown, so a box unticked or a stop clicked
    // during that step still prevents the thumbnail worker.
    if (window_.LoadThumbnailsAfter() && !StopRequested()) {
      (void)workers_.Start(WorkerKind::kThumbnails, node);
    }
  });
}

// Starts no thumbnail worker, even when the box for loading thumbnails is ticked.
void HuntCommands::LargeImagesAnalysis(TWinHTTP& node) {
  Guarded("play images crash\n", [&] {
    window_.SetModified();
    GrowPictures(node, Request(HuntKind::kImages));
  });
}

void HuntCommands::PageToPagesAnalysis(TWinHTTP& node) {
  Guarded("play2 crash\n", [&] {
    // Withdraws the request once more, so a stop clicked while the start page was loading does not
    // carry over into the steps below.
    RaiseStop();
    window_.SetAddressColour(AddressColour::kWindow);
    TakeExclusionLines();
    // Each step reads the controls as they are then: loading lets the user act.
    LoadLinkedPages(node, Request(HuntKind::kPages));
    LoadLinkedThumbnails(node, Request(HuntKind::kPages), StopButton());
    GrowLinkedPages(node, Request(HuntKind::kPages));
  });
}

void HuntCommands::LoadAPage(HuntKind kind) {
  // The list kind leaves a stop request as it finds it; the other kinds begin with none.
  if (kind != HuntKind::kList) RaiseStop();
  window_.SetAddressColour(AddressColour::kWindow);
  const StartPage start = LoadStartPage(Root(), window_.AddressText(), StopButton());
  TWinHTTP* node = start.page;
  if (start.loaded) {
    switch (kind) {
      case HuntKind::kNormal:
        NormalAnalysis(*node);
        window_.SetAddressColour(AddressColour::kLime);
        break;
      case HuntKind::kImages:
        LargeImagesAnalysis(*node);
        window_.SetAddressColour(AddressColour::kLime);
        break;
      // The address keeps the window colour set by PageToPagesAnalysis; only the two picture kinds
      // report success in lime.
      case HuntKind::kPages:
        PageToPagesAnalysis(*node);
        break;
      case HuntKind::kList:
        ListAnalysis(*node, "");
        break;
      case HuntKind::kSite:  // crawled from the address, without a start page
        break;
    }
    return;
  }
  // Only the picture kinds mark a failed load in red and bin its page. For the page and list kinds
  // the node stays in the tree and the address keeps its colour.
  if (kind == HuntKind::kNormal || kind == HuntKind::kImages) {
    window_.SetAddressColour(AddressColour::kRed);
    const DeletionScope deleting(window_);
    (void)tree_.MoveToBin(node);
  }
}

// ---- toolbar ----

void HuntCommands::SpeedButtonPlayClick() {
  ButtonFrame(HuntButton::kPlay, "play crash\n", [&] { LoadAPage(HuntKind::kNormal); });
}

void HuntCommands::SpeedButtonImageInClick() {
  ButtonFrame(HuntButton::kImageIn, "SpeedButtonImageIn crash\n",
              [&] { LoadAPage(HuntKind::kImages); });
}

void HuntCommands::SpeedButtonDoubleClick() {
  ButtonFrame(HuntButton::kDouble, "play2 crash\n", [&] { LoadAPage(HuntKind::kPages); });
}

void HuntCommands::SpeedButtonAspirerClick() {
  ButtonFrame(HuntButton::kAspirer, "Aspiration crash\n", [&] { LoadAPage(HuntKind::kList); });
}

void HuntCommands::SpeedButtonAspirer2Click() {
  ButtonFrame(HuntButton::kAspirer2, "Aspiration site crash\n", [&] {
    // No outcome is shown in the address colour for a crawl; this only removes the lime or red of
    // an earlier load.
    window_.SetAddressColour(AddressColour::kWindow);
    CrawlSite(Root(), window_.AddressText());
  });
}

void HuntCommands::SpeedButtonReplayClick() {
  ButtonFrame(HuntButton::kReplay, "replay crash\n", [&] {
    RaiseStop();
    (void)GrowWalk(Root(), window_.ThumbnailRequired(), window_.ExtensionsText(), true);
  });
}

void HuntCommands::SpeedButtonPageClick() { StartPageLoading(); }

void HuntCommands::SpeedButtonRecordMiniaturesClick() {
  Frame("record miniatures crash\n", true, [&] {
    RaiseStop();
    (void)workers_.Start(WorkerKind::kThumbnailColumn, Root());
  });
}

// Running() counts this command only until the workers are started, so it does not tell whether a
// store is still going on.
void HuntCommands::SpeedButtonRecordClick() {
  Frame(nullptr, true, [&] {
    RaiseStop();
    StartStore(Root());
  });
}

void HuntCommands::SpeedButtonStopClick() {
  Frame("stop crash\n", false, [&] {
    // Copies the state the click left. A second click brings the button up and so withdraws the
    // workers' request, yet Stop is called on the root in both cases.
    workers_.SetStopDown(window_.ButtonDown(HuntButton::kStop));
    (void)Stop(Root());
  });
}

void HuntCommands::SpeedButtonEffacerClick() {
  Frame(nullptr, true, [&] {
    window_.SetButtonDown(HuntButton::kEffacer, true);
    // The inner guard keeps a failed erase from skipping the next line, which would leave the
    // button down.
    Guarded(nullptr, [&] { tree_.EraseTreeOrFolders(); });
    window_.SetButtonDown(HuntButton::kEffacer, false);
  });
}

void HuntCommands::SpeedButtonEffacerDblClick() { SpeedButtonEffacerClick(); }

void HuntCommands::Stop2Click(bool opened_on_aspirer) {
  // Sets only the list's own flag; the Stop button, the workers' copy and the lock are not
  // touched.
  if (opened_on_aspirer) window_.SetListStopFlag(true);
}

// ---- board popup menu ----

void HuntCommands::RechargeNormalClick(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash analyse\n", true, [&] {
    RaiseStop();
    // The old children go before the analysis, so it grows from an empty node. The node itself
    // stays, which keeps the reference valid for the next call.
    tree_.ClearChildren(*popup);
    NormalAnalysis(*popup);
  });
}

void HuntCommands::Pageverspage1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash analyse\n", true, [&] {
    RaiseStop();
    tree_.ClearChildren(*popup);
    PageToPagesAnalysis(*popup);
  });
}

void HuntCommands::Chargerlesminiatures1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash charger minitatures\n", true,
        [&] { (void)workers_.Start(WorkerKind::kThumbnails, *popup); });
}

void HuntCommands::Chargerlesimages1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  // Unlike SpeedButtonRecordClick, this leaves a stop request that is still down in place.
  Frame("crash charger image\n", true, [&] { StartStore(*popup); });
}

void HuntCommands::lespages1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame(nullptr, true, [&] { (void)workers_.Start(WorkerKind::kPages, *popup); });
}

void HuntCommands::dtecterlesimages1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash compléter les images les pages\n", true, [&] {
    (void)GrowWalk(*popup, window_.ThumbnailRequired(), window_.ExtensionsText(), true);
  });
}

void HuntCommands::Unecolonnedeminiatures1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  // A column is always the root's, whichever tile the menu was opened on.
  Frame("crash charger les pages\n", true,
        [&] { (void)workers_.Start(WorkerKind::kThumbnailColumn, Root()); });
}

void HuntCommands::Stop1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  // Acts on this node alone: neither the Stop button nor the workers' copy of the request changes.
  Frame("crash charger minitatures\n", false, [&] { (void)Stop(*popup); });
}

void HuntCommands::DeleteNode(TWinHTTP& node, const char* ok_english) {
  // The root is not moved to the bin: deleting it means clearing the whole tree, so it is the only
  // case that asks first. The caller holds the lock while the question is open.
  if (node.IsRoot()) {
    if (window_.Confirm(Tr("D'accord ?", ok_english), Tr("Tout effacer", "Clear everything"))) {
      tree_.ClearTree();
    }
  } else {
    (void)tree_.MoveToBin(&node);
  }
}

bool HuntCommands::Delete1Click(TWinHTTP* popup) {
  // Tested before the frame, so a refusal neither sets the modified flag nor takes the lock. True
  // says only that the tab was active; it is also returned for a null node or a cancelled
  // question.
  if (!window_.MainTabActive()) return false;
  Frame("crash delete\n", true, [&] {
    const DeletionScope deleting(window_);
    if (popup != nullptr) DeleteNode(*popup, "Ok ?");
  });
  return true;
}

bool HuntCommands::Nettoyer1Click(TWinHTTP* popup) {
  if (!window_.MainTabActive()) return false;
  Frame("crash delete\n", true, [&] {
    const DeletionScope deleting(window_);
    // The root is passed over without a question.
    if (popup != nullptr && !popup->IsRoot()) tree_.BinChildlessRun(popup);
  });
  return true;
}

void HuntCommands::Recuperer1Click(TWinHTTP* popup) {
  // The node serves only as a check that the menu had a target; what comes back is the bin's last
  // entry, wherever it belonged.
  if (popup == nullptr) return;
  Frame(nullptr, false, [&] { (void)tree_.RestoreLastFromBin(); });
}

void HuntCommands::RedBlue(TWinHTTP* popup, bool red, bool blue) {
  Frame("crash changer la couleur\n", true, [&] {
    TWinHTTP& node = popup != nullptr ? *popup : Root();
    if (red) ClearRedTree(node);
    if (blue) ClearBlueTree(node);
  });
}

void HuntCommands::Effacerrouge1Click(TWinHTTP* popup) { RedBlue(popup, true, false); }
void HuntCommands::Effacerbleu1Click(TWinHTTP* popup) { RedBlue(popup, false, true); }
void HuntCommands::Effacerrougebleu1Click(TWinHTTP* popup) { RedBlue(popup, true, true); }

void HuntCommands::Effacercouleur1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  // Colour is the node's state, not mere decoration: a picture set back to neutral no longer
  // counts as done in PanelClientDblClick, where a double click then starts a worker instead of
  // opening it.
  Frame("crash changer la couleur\n", true, [&] { SetColourTree(*popup, kStateNeutral); });
}

void HuntCommands::Effacerrpertoire1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  // Works on the whole tree; the popup node does not limit it.
  Frame(nullptr, true, [&] { tree_.EraseAllFolders(); });
}

void HuntCommands::Retrouverdesimages1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash récupération\n", true, [&] { RecheckImages(*popup); });
}

void HuntCommands::Rechargerlapage1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash charger la page\n", true, [&] { (void)LoadPage(*popup); });
}

void HuntCommands::AnnulerMiniature1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash annuler miniature\n", true, [&] { DropThumbnails(*popup); });
}

void HuntCommands::Etat1Click(TWinHTTP* popup) {
  if (popup == nullptr) return;
  Frame("crash annuler miniature\n", false, [&] { DumpState(*popup); });
}

void HuntCommands::Prefixer1Click(TWinHTTP* popup) {
  // The tree's own change: the files the nodes store later take the prefix.
  Frame("crash prefixer\n", false, [&] {
    if (popup == nullptr) return;
    const std::optional<std::string> prefix = window_.AskText("Choisisser un préfixe", "Prefixe=");
    // Only a cancelled box skips this; an empty answer is still a value and is given to the
    // subtree.
    if (prefix) SetPrefixTree(*popup, *prefix);
  });
}

void HuntCommands::ButtonRealignerClick() {
  // The board is only ever called by the holder of the lock.
  Frame(nullptr, false, [&] {
    if (tree_.board != nullptr) tree_.board->LayoutFrom(nullptr);
  });
}

// ---- board double click and keys ----

void HuntCommands::PanelClientDblClick(TWinHTTP* node) {
  Frame("crash changer la couleur\n", false, [&] {
    if (node == nullptr) return;
    const bool done =
        node->Colour == kStateLoaded || node->Colour == kStateMoved || node->Colour == kStateCopy;
    // A finished picture is opened. A page goes to the worker even in the loaded state, as does a
    // picture that is not finished.
    if (!node->IsPage && done) {
      OpenNode(*node);
    } else {
      (void)workers_.Start(WorkerKind::kImages, *node);
    }
  });
}

void HuntCommands::FormKeyDown(HuntKey key, TWinHTTP* current,
                               const std::function<void()>& move_current_off) {
  // Comes before the filter below, so keys that do nothing here mark the window modified too.
  window_.SetModified();
  if (key == HuntKey::kSpace || !window_.MainTabActive()) return;
  Frame("key sup\n", false, [&] {
    const DeletionScope deleting(window_);
    // Insert also needs a current node, although what it restores comes from the bin.
    if (current == nullptr) return;
    if (key == HuntKey::kInsert) {
      (void)tree_.RestoreLastFromBin();
    } else if (key == HuntKey::kDelete) {
      // Must come before the removal, or the board's cursor would still be on the node being taken
      // away.
      if (move_current_off) move_current_off();
      // Set before DeleteNode, so it stays set even when the question about the root is answered
      // with Cancel.
      delete_key_removed_ = true;
      DeleteNode(*current, "OK ?");
    }
  });
}

void HuntCommands::AdresseKeyDown(HuntKey& key) {
  if (!delete_key_removed_) return;
  // Works once: the next key clears it whatever it is, so a later Delete edits the address as
  // usual.
  delete_key_removed_ = false;
  // The key that removed a node must not delete a character of the address as well.
  if (key == HuntKey::kDelete) key = HuntKey::kInsert;
}

void HuntCommands::MemoExclusionExit() {
  window_.SetModified();
  std::vector<std::string> lines = window_.ExclusionLines();
  for (std::string& line : lines) {
    // Trims blanks and control characters at both ends: "  Thumb_" plus a tab has 9 bytes, first
    // stops at 2 and last at 8, leaving "thumb_" once lower-cased. The unsigned cast keeps bytes
    // above 127 from comparing as negative and being trimmed. A blank line becomes empty but stays
    // in the list.
    size_t first = 0, last = line.size();
    while (first < last && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(line[last - 1]) <= ' ') --last;
    line = AsciiLowerCopy(std::string_view(line).substr(first, last - first));
  }
  // Must precede the move below, which takes the lines out of this vector.
  window_.SetExclusionLines(lines);
  // Workers read the settings under the lock.
  const HandOverLockHold hold(&tree_.Lock(), HandOvers());
  tree_.Settings().exclusion_lines = std::move(lines);
}

bool HuntCommands::ButtonPlusDateClick() {
  const DateLocale& dates = window_.Dates();
  const std::string text = window_.DateListeText();
  const std::optional<CivilDate> last = dates.ParseDateTime(text);
  if (!last) {
    // Returns before anything is appended, so a bad date leaves the inclusion lines as they were.
    window_.ShowError("'" + text + "' is not a valid date");
    return false;
  }
  const std::string separator = dates.DateSeparator();
  // Adds two single dates, not the days between them, and month first whatever order the list date
  // was typed in.
  window_.AppendInclusionLine(MonthDayYear(NextDay(*last), separator));
  window_.AppendInclusionLine(MonthDayYear(dates.Today(), separator));
  return true;
}

// An edited address has not been tried yet, so the colour of the last load no longer applies.
void HuntCommands::AdresseChange() { window_.SetAddressColour(AddressColour::kWindow); }

}  // namespace glanoir
