// A headless hunt: the engine state, the download set-up, the command lock and what the
// board's periodic refresh does when there is no board (collect finished download
// records, purge the bin, show progress), plus a clean stop on Ctrl+C.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/downloader.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "support/commandlock.h"

namespace glanoir::cli {

struct HuntCounts {
  int pages_loaded = 0;
  int pages_failed = 0;
  int images_stored = 0;
  int images_failed = 0;
  int thumbnails = 0;
};

// Counts over the whole tree, the nodes still in the recycle bin included (a start page
// that failed is binned, as on the board, and still counts as failed). With
// `check_files`, a green image counts as stored only while its file is on disk (a hunt
// file read back may name pictures that were moved or deleted since).
HuntCounts CountTree(const TWinHTTP& root, bool check_files = false);

// A green image whose stored file is on disk.
bool IsStoredOnDisk(const TWinHTTP& node);

class HuntSession {
 public:
  explicit HuntSession(HuntSettings settings);
  ~HuntSession();
  HuntSession(const HuntSession&) = delete;
  HuntSession& operator=(const HuntSession&) = delete;

  HuntTree& Tree() { return tree_; }
  TWinHTTP& Root() { return *tree_.Root(); }
  CommandLock& Lock() { return lock_; }
  bool Stopped() const { return stopped_.load(); }
  // The signal (SIGINT or SIGTERM) that stopped the hunt; 0 when none came.
  static int StopSignal();

  // Runs the walk on `jobs` workers at once, each holding the command lock except
  // while its bytes travel, and waits for them all.
  void RunWorkers(int jobs, const std::function<void()>& walk);

  // Drops every finished download record and purges the bin as the board's refresh does.
  void CollectFinished();

 private:
  void RefreshLoop();
  void ShowProgress(bool final_line);

  HuntSettings settings_;
  CurlGlobal curl_;
  Downloader downloader_;
  CommandLock lock_;
  HuntTree tree_;

  std::atomic<bool> stopped_{false};
  std::atomic<bool> done_{false};
  std::mutex refresh_mutex_;
  std::condition_variable refresh_wake_;
  bool terminal_ = false;
  std::string last_progress_;
  std::thread refresh_;
};

}  // namespace glanoir::cli
