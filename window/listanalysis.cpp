// The list analyses of the hunt commands: a page whose links are pages to hunt (the
// list), a page whose links are such lists, and the waits for their page loaders.
#include <utility>

#include "engine/growth.h"
#include "engine/httpanalyse.h"
#include "engine/huntsession.h"
#include "engine/objhttp.h"
#include "window/huntcommands.h"
#include "window/huntcommandsframe.h"
#include "window/workers.h"

namespace glanoir {

using command_frame::DeletionScope;
using command_frame::Guarded;
using command_frame::RunningScope;

namespace {

constexpr const char* kListFailure = "Aspiration sous-programme crash\n";

// Short enough for the hand-overs of the workers to flow while the window waits.
constexpr std::chrono::milliseconds kWaitStep{20};

// What both list analyses do first: DateListe takes today's date, then the engine's
// step: the root takes the address, the list's links are collected and the list goes to
// the bin. True when the analysis succeeded (what was found before a failure is in
// `found` all the same).
bool TakeList(HuntTree& tree, HuntWindow& window, TWinHTTP& root, TWinHTTP& list,
              const std::string& extensions, ListLinks& found) {
  const std::string address = window.AddressText();
  const DateLocale& dates = window.Dates();
  window.SetDateListeText(dates.ShortDate(dates.Today()));
  const DeletionScope deleting(window);
  return TakeListLinks(tree, root, list, address, extensions, found);
}

}  // namespace

void HuntCommands::StartPageLoading() {
  Frame("record miniatures crash\n", true, [&] {
    RaiseStop();
    (void)workers_.Start(WorkerKind::kPages, Root());
  });
}

void HuntCommands::WaitForPageLoaders(bool also_list_stop) {
  const auto waiting = [&] {
    return workers_.Count(WorkerKind::kPages) != 0 && !StopRequested() &&
           !(also_list_stop && window_.ListStopFlag());
  };
  while (waiting()) {
    // Every take of this thread goes, or workers could never have the lock when the
    // analysis runs inside another command.
    const LockGiveUpAll unlocked(&tree_.Lock(), HandOvers());
    const auto end = std::chrono::steady_clock::now() + wait_slice_;
    while (std::chrono::steady_clock::now() < end &&
           !workers_.WaitUntilNone(WorkerKind::kPages, kWaitStep)) {
      window_.RunHandOvers();
    }
    window_.ProcessPendingEvents();
  }
}

void HuntCommands::ListAnalysis(TWinHTTP& list, const std::string& extensions) {
  const bool outermost = running_ == 0;
  const RunningScope running(running_);
  const HandOverLockHold hold(&tree_.Lock(), HandOvers());
  if (outermost) tree_.NewCommand();
  Guarded(kListFailure, [&] { ListAnalysisBody(list, extensions); });
}

void HuntCommands::ListAnalysisBody(TWinHTTP& list, const std::string& extensions) {
  window_.SetModified();
  RaiseStop();
  TWinHTTP& root = Root();
  ListLinks found;
  if (!TakeList(tree_, window_, root, list, extensions, found)) {
    window_.SetAddressColour(AddressColour::kWindow);
    return;
  }
  TakeExclusionLines();
  AddListPages(root, found, window_.InclusionLines());
  window_.SetAddressColour(AddressColour::kLime);
  // Pages still loading from before: the new pages wait for the next page loading.
  if (workers_.Count(WorkerKind::kPages) != 0) return;
  StartPageLoading();
  WaitForPageLoaders(false);
  if (StopRequested()) return;
  GrowListPages(root, Request(HuntKind::kList));
  if (window_.LoadThumbnailsAfter()) (void)workers_.Start(WorkerKind::kThumbnailColumn, root);
}

void HuntCommands::ListOfListsAnalysis(TWinHTTP& list, const std::string& extensions) {
  const bool outermost = running_ == 0;
  const RunningScope running(running_);
  const HandOverLockHold hold(&tree_.Lock(), HandOvers());
  if (outermost) tree_.NewCommand();
  Guarded(kListFailure, [&] { ListOfListsBody(list, extensions); });
}

void HuntCommands::ListOfListsBody(TWinHTTP& list, const std::string& extensions) {
  window_.SetModified();
  RaiseStop();
  window_.SetListStopFlag(false);
  TWinHTTP& root = Root();
  ListLinks found;
  // What was found before a failure is still used.
  (void)TakeList(tree_, window_, root, list, extensions, found);
  window_.SetAddressColour(AddressColour::kLime);

  // Each list page with the address it was made with: the wait below lets commands run,
  // and one of them may have destroyed it.
  std::vector<std::pair<TWinHTTP*, std::string>> lists;
  for (size_t i = 0; i < found.targets.size(); ++i) {
    TWinHTTP* page = AddPageChild(root, found.targets[i], found.thumbnails[i], found.texts[i]);
    if (page != nullptr) lists.emplace_back(page, page->Url);
  }
  if (workers_.Count(WorkerKind::kPages) == 0) {
    window_.SetListStopFlag(false);
    StartPageLoading();
    WaitForPageLoaders(true);
  }

  TakeExclusionLines();
  const std::vector<std::string> inclusions = window_.InclusionLines();
  for (const auto& [page, url] : lists) {
    if (!NodeInSubtree(root, page) || page->Url != url || page->Parent() != &root) continue;
    ListLinks links;
    if (AnalyseAside(*page, HuntAnalysis(extensions, true, false, false), links.targets,
                     links.thumbnails, &links.texts)) {
      AddListPages(root, links, inclusions);
    }
    // A command run during the analysis may have binned it already.
    if (page->InBin) continue;
    const DeletionScope deleting(window_);
    (void)tree_.MoveToBin(page);
  }

  if (workers_.Count(WorkerKind::kPages) == 0) {
    StartPageLoading();
    WaitForPageLoaders(false);
    if (!StopRequested()) GrowListPages(root, Request(HuntKind::kList));
  }
  if (window_.LoadThumbnailsAfter()) (void)workers_.Start(WorkerKind::kThumbnailColumn, root);
}

}  // namespace glanoir
