/*
 * Runs one hunt from its start address to the grown node tree. RunHunt takes the command lock,
 * hands a site to the crawler, and otherwise loads the start page and chooses the steps by the
 * kind of hunt. A list takes the longer path through RunList, which replaces the list page by the
 * pages it links to and lets worker threads load them. The session owns the tree, the lock and the
 * stop flag that these steps share; the lock has to be free while workers are started and joined.
 */
#include "engine/huntsession.h"

#include <thread>
#include <utility>

#include "engine/growth.h"
#include "engine/http.h"
#include "engine/httpanalyse.h"
#include "engine/nodeops.h"
#include "support/console.h"

namespace glanoir {

std::optional<HuntKind> ParseHuntKind(std::string_view name) {
  static constexpr std::pair<std::string_view, HuntKind> kNames[] = {
      {"normal", HuntKind::kNormal}, {"images", HuntKind::kImages}, {"pages", HuntKind::kPages},
      {"list", HuntKind::kList},     {"site", HuntKind::kSite},
  };
  for (const auto& [known, kind] : kNames) {
    // The match is exact, letter case included: "images" is found, "Images" gives no kind.
    if (name == known) return kind;
  }
  return std::nullopt;
}

void DropFinishedRecords(TWinHTTP& node) {
  // A record whose download is still running is kept, but the walk goes on to the children either
  // way.
  if (node.Download != nullptr && node.Download->Finished.load()) node.Download.reset();
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    DropFinishedRecords(*child);
  }
}

void CollectAndPurge(HuntTree& tree, const std::function<void(TWinHTTP& root)>& collect_records) {
  TWinHTTP* root = tree.Root();
  // The callback runs before the purge, so it sees the tree while the binned nodes have not yet
  // been purged.
  if (root != nullptr && collect_records) collect_records(*root);
  (void)tree.PurgeBin(kHuntBinKeep);
}

// ---- the session ----

CommandLockMissing::CommandLockMissing()
    : std::runtime_error(Tr("echec de création du mutex", "the command lock cannot be created")) {}

namespace {

// Throws instead of returning null, so the constructor can dereference the lock when it builds the
// tree.
std::unique_ptr<CommandLock> RequireCommandLock(const HuntSession::LockMaker& make_lock) {
  std::unique_ptr<CommandLock> lock = CreateCommandLock(MainConsole, make_lock);
  if (lock == nullptr) throw CommandLockMissing();
  return lock;
}

}  // namespace

// The tree is built from the settings and the lock, so both members must be declared before it in
// the class.
HuntSession::HuntSession(HuntSettings settings, const LockMaker& make_lock)
    : settings_(std::move(settings)),
      lock_(RequireCommandLock(make_lock)),
      tree_(settings_, *lock_) {
  tree_.downloader = &downloader_;
}

HuntSession::~HuntSession() {
  // This local hold ends before the members are destroyed, so the lock still exists when it is let
  // go.
  const CommandLockHold hold(lock_.get());
  tree_.ClearTree();
  if (TWinHTTP* root = tree_.Root(); root != nullptr) DropFinishedRecords(*root);
  (void)tree_.PurgeBin(0);
}

void HuntSession::RequestStop() {
  // Raised before waiting for the lock, so a worker that obtains the lock first already finds the
  // flag set and skips its walk.
  stopped_ = true;
  const CommandLockHold hold(lock_.get());
  if (TWinHTTP* root = tree_.Root(); root != nullptr) (void)Stop(*root);
}

// The caller must not hold the command lock: each worker waits for it, and the joins below would
// then never end. With zero jobs nothing is walked. The walk is captured by reference, which holds
// because every worker is joined before the return.
void HuntSession::RunWorkers(int jobs, const std::function<void()>& walk) {
  std::vector<std::thread> workers;
  for (int i = 0; i < jobs; ++i) {
    workers.emplace_back([this, &walk] {
      const CommandLockHold hold(lock_.get());
      if (!stopped_) walk();
    });
  }
  for (std::thread& worker : workers) worker.join();
}

void HuntSession::CollectFinished() {
  const CommandLockHold hold(lock_.get());
  CollectAndPurge(tree_);
}

// ---- the steps ----

StartPage LoadStartPage(TWinHTTP& root, const std::string& url, const StopTest& stopped) {
  // The stop test comes after the load, so a stop during the transfer counts as not loaded. The
  // page stays set in that case, which lets RunHunt report it and bin it.
  StartPage start;
  start.page = AddPageChild(root, url, "", "");
  // The node is busy while its page travels, so nothing that runs meanwhile destroys it.
  start.loaded = start.page != nullptr && LoadPage(*start.page) && !stopped();
  return start;
}

void GrowPictures(TWinHTTP& page, const HuntRequest& request) {
  // The thumbnail requirement counts only for a normal hunt: an images hunt that asks for
  // thumbnails still passes false.
  const bool links_mode = request.kind == HuntKind::kNormal;
  (void)GrowImages(page, links_mode && request.thumbnail_required, request.extensions, links_mode);
}

void LoadLinkedPages(TWinHTTP& page, const HuntRequest& request) {
  (void)GrowPages(page, request.thumbnail_required, std::string(kPageExtensionList));
  (void)LoadPagesWalk(page);
}

void LoadLinkedThumbnails(TWinHTTP& page, const HuntRequest& request, const StopTest& stopped) {
  if (request.load_thumbnails && !stopped()) (void)LoadThumbnailsWalk(page);
}

// No thumbnail is required here because LoadLinkedPages already applied that condition when it
// chose the pages.
void GrowLinkedPages(TWinHTTP& page, const HuntRequest& request) {
  (void)GrowWalk(page, false, request.extensions, false);
}

bool TakeListLinks(HuntTree& tree, TWinHTTP& root, TWinHTTP& list, const std::string& address,
                   const std::string& filter, ListLinks& links) {
  root.Url = address;
  // Asks for links only, without free images and without requiring thumbnails. The results go to
  // the caller's lists, so they remain usable once the list page is in the bin.
  const bool analysed = AnalyseAside(list, HuntAnalysis(filter, true, false, false), links.targets,
                                     links.thumbnails, &links.texts, &address);
  // A command run during the analysis may have binned it already.
  if (!list.InBin) (void)tree.MoveToBin(&list);
  return analysed;
}

void AddListPages(TWinHTTP& root, const ListLinks& links,
                  const std::vector<std::string>& inclusions) {
  AddPageChildren(root, links.targets, links.thumbnails, &inclusions, &links.texts);
}

void GrowListPages(TWinHTTP& root, const HuntRequest& request) {
  (void)GrowWalk(root, request.thumbnail_required, request.extensions, true);
}

// ---- the whole analysis ----

namespace {

// A list: every accepted link becomes a page of the root, loaded on workers, analysed.
bool RunList(HuntSession& session, const HuntRequest& request, TWinHTTP& list) {
  TWinHTTP& root = session.Root();
  ListLinks links;
  if (!TakeListLinks(session.Tree(), root, list, request.url, request.list_filter, links)) {
    return false;
  }
  AddListPages(root, links, request.inclusions);
  // CollectFinished and the workers take the lock themselves, so it is given up here and taken
  // back before the tree is grown.
  session.Lock().Release();
  session.CollectFinished();
  session.RunWorkers(request.jobs, [&] { (void)LoadPagesWalk(session.Root()); });
  session.Lock().Take();
  // A stop skips the growth but still counts as a completed list, so the result stays true.
  if (!session.Stopped()) GrowListPages(root, request);
  return true;
}

}  // namespace

bool RunHunt(HuntSession& session, const HuntRequest& request) {
  TWinHTTP& root = session.Root();
  const CommandLockHold hold(&session.Lock());
  if (request.kind == HuntKind::kSite) {
    CrawlSite(root, request.url);
    return true;
  }
  const StopTest stopped = [&session] { return session.Stopped(); };
  const StartPage start = LoadStartPage(root, request.url, stopped);
  if (!start.loaded) {
    // The page may be null here, when no node could be added. The callback comes before the move
    // to the bin, so it sees the node still in place.
    if (request.start_page_failed) request.start_page_failed(start.page, request.url);
    if (request.kind == HuntKind::kNormal || request.kind == HuntKind::kImages) {
      (void)session.Tree().MoveToBin(start.page);
    }
    return false;
  }
  switch (request.kind) {
    case HuntKind::kNormal:
    case HuntKind::kImages:
      GrowPictures(*start.page, request);
      return true;
    case HuntKind::kPages:
      LoadLinkedPages(*start.page, request);
      LoadLinkedThumbnails(*start.page, request, stopped);
      GrowLinkedPages(*start.page, request);
      return true;
    case HuntKind::kList:
      return RunList(session, request, *start.page);
    // Handled before the start page was loaded; listed so that the switch names every kind.
    case HuntKind::kSite:
      break;
  }
  return true;
}

}  // namespace glanoir
