// One hunt: what it needs (its settings, the downloads' shared state, the command lock,
// the hunt tree), the periodic collection that keeps a long hunt's memory bounded, and
// the analyses of the toolbar's commands as engine steps. The window's commands frame
// these steps with their buttons, messages and waits; the headless tool runs them whole
// through RunHunt. libcurl's process-wide state (CurlGlobal) belongs to the program's
// main(), which makes it before any session.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/downloader.h"
#include "engine/huntsettings.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"

namespace glanoir {

// The analyses of the toolbar: Play (links to pictures with thumbnails), ImageIn (the
// pictures standing in the page), Double (page to pages), Aspirer (a list of pages) and
// Aspirer2 (the pages of a whole site).
enum class HuntKind { kNormal, kImages, kPages, kList, kSite };

// "normal", "images", "pages", "list" or "site"; nullopt for any other name.
[[nodiscard]] std::optional<HuntKind> ParseHuntKind(std::string_view name);

// How many entries the recycle bin keeps between two collections.
inline constexpr size_t kHuntBinKeep = 10;

// Drops the download records of the node and below whose transfers have finished.
void DropFinishedRecords(TWinHTTP& node);

// The periodic collection of a hunt: the finished download records go, through
// `collect_records` called on the root (the window's board does it as it refreshes its
// tiles, since a record stays while its progress bar shows), then the bin is purged
// down to its kHuntBinKeep newest entries. The caller holds the command lock.
void CollectAndPurge(HuntTree& tree, const std::function<void(TWinHTTP& root)>& collect_records =
                                         DropFinishedRecords);

// The command lock could not be made: the hunt cannot run, since its tree would change
// unserialised. what() is the user's message.
class CommandLockMissing : public std::runtime_error {
 public:
  CommandLockMissing();
};

class HuntSession {
 public:
  // Makes the lock; empty: a plain CommandLock. CreateCommandLock reports a failure.
  using LockMaker = std::function<std::unique_ptr<CommandLock>()>;

  // The command lock is made through CreateCommandLock (which says so on the console
  // when it fails); without it the constructor throws CommandLockMissing. The root is
  // not made here: the window's board makes it, the tool calls Tree().MakeRoot().
  explicit HuntSession(HuntSettings settings = {}, const LockMaker& make_lock = {});
  // Destroys the nodes under the lock, before the lock and the downloader they use.
  // Every thread that works on the tree must have ended.
  ~HuntSession();
  HuntSession(const HuntSession&) = delete;
  HuntSession& operator=(const HuntSession&) = delete;

  [[nodiscard]] HuntSettings& Settings() { return settings_; }
  [[nodiscard]] HuntTree& Tree() { return tree_; }
  // The root; MakeRoot must have run.
  [[nodiscard]] TWinHTTP& Root() { return *tree_.Root(); }
  [[nodiscard]] CommandLock& Lock() { return *lock_; }
  [[nodiscard]] Downloader& Downloads() { return downloader_; }

  // Raises the session's stop and stops every node (their transfers are aborted).
  // Thread-safe: takes the command lock.
  void RequestStop();
  [[nodiscard]] bool Stopped() const { return stopped_.load(); }

  // Runs the walk on `jobs` threads at once, each holding the command lock except while
  // its bytes travel, and waits for them all. A walk does not start once stopped. The
  // caller must not hold the lock.
  void RunWorkers(int jobs, const std::function<void()>& walk);

  // CollectAndPurge with DropFinishedRecords, under the lock.
  void CollectFinished();

 private:
  HuntSettings settings_;
  Downloader downloader_;
  std::unique_ptr<CommandLock> lock_;
  HuntTree tree_;  // after the lock and the downloader, which its nodes use
  std::atomic<bool> stopped_{false};
};

// What a hunt of one kind is asked to do, as the window's controls say it.
struct HuntRequest {
  HuntKind kind = HuntKind::kNormal;
  std::string url;                         // the address
  std::string extensions = ".jpg,.jpeg,";  // the pictures' filter
  bool thumbnail_required = true;          // only links that have a thumbnail
  bool load_thumbnails = false;            // load the thumbnails after the analysis
  std::vector<std::string> inclusions;     // the list's inclusion lines
  // The filter of a list page's own links ("": every link is a page to hunt).
  std::string list_filter;
  // Workers for the pages of a list (RunHunt only).
  int jobs = 4;
  // Called, before the page goes to the bin, when the start page could not be had;
  // `page` is null when it could not even be made.
  std::function<void(const TWinHTTP* page, const std::string& url)> start_page_failed;
};

// A stop request: true once the user (or a signal) asked the hunt to stop.
using StopTest = std::function<bool()>;

// ---- the steps (each runs under the command lock) ----

// The start page as a new page of the root, loaded. `loaded` is false when it failed or
// a stop came meanwhile; `page` is then still the node (null when none could be made).
struct StartPage {
  TWinHTTP* page = nullptr;
  bool loaded = false;
};
[[nodiscard]] StartPage LoadStartPage(TWinHTTP& root, const std::string& url,
                                      const StopTest& stopped);

// kNormal and kImages: picture children of the loaded page (its links to pictures, or
// the pictures standing in it).
void GrowPictures(TWinHTTP& page, const HuntRequest& request);

// kPages, in three steps (the window reads its controls again before each, since loading
// lets the user act): page children from the page's links to pages, loaded; their
// thumbnails when asked (unless stopped); their pictures (standing images, no thumbnail
// needed).
void LoadLinkedPages(TWinHTTP& page, const HuntRequest& request);
void LoadLinkedThumbnails(TWinHTTP& page, const HuntRequest& request, const StopTest& stopped);
void GrowLinkedPages(TWinHTTP& page, const HuntRequest& request);

// kList: the links of a list page, found by the list analysis.
struct ListLinks {
  std::vector<std::string> targets, thumbnails, texts;
};
// The root takes the address, the list's links are collected into `links` and the list
// goes to the bin. False when the analysis failed (what it found is in `links` anyway).
bool TakeListLinks(HuntTree& tree, TWinHTTP& root, TWinHTTP& list, const std::string& address,
                   const std::string& filter, ListLinks& links);
// Every accepted link becomes a page of the root.
void AddListPages(TWinHTTP& root, const ListLinks& links,
                  const std::vector<std::string>& inclusions);
// Once the list's pages are loaded: their picture children.
void GrowListPages(TWinHTTP& root, const HuntRequest& request);

// ---- the whole analysis, headless ----

// Runs the analysis of request.kind as its toolbar command does, with the session's stop
// and, for a list, the pages loaded on request.jobs workers. Thumbnails after a normal
// or list analysis and the storing of pictures are not part of it (the window starts
// them as workers, the tool as its next phases). The caller must not hold the lock.
// False when the start page could not be had (or the list not analysed).
bool RunHunt(HuntSession& session, const HuntRequest& request);

}  // namespace glanoir
