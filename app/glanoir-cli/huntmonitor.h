// A headless hunt around the engine's HuntSession: what the board's periodic refresh
// does when there is no board (the session's collection, and a progress line on
// standard error), a clean stop on Ctrl+C, and the counts of the summary line.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/huntsession.h"
#include "engine/objhttp.h"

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

// Watches a session from its own thread while it lives: every 500 ms the session's
// collection and a progress line; SIGINT or SIGTERM stops the session. Made after the
// session's root, destroyed before the session (it prints the last progress line and
// gives the signals back to their defaults).
class HuntMonitor {
 public:
  explicit HuntMonitor(HuntSession& session);
  ~HuntMonitor();
  HuntMonitor(const HuntMonitor&) = delete;
  HuntMonitor& operator=(const HuntMonitor&) = delete;

  // The signal (SIGINT or SIGTERM) that stopped the hunt; 0 when none came.
  static int StopSignal();

 private:
  void RefreshLoop();
  void ShowProgress(bool final_line);

  HuntSession& session_;
  bool done_ = false;
  std::mutex refresh_mutex_;
  std::condition_variable refresh_wake_;
  bool terminal_ = false;
  std::string last_progress_;
  std::thread refresh_;  // last: it uses everything above
};

}  // namespace glanoir::cli
