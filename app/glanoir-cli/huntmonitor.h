// A headless hunt around the engine's HuntSession: what the board's periodic refresh
// does when there is no board (the session's collection, and a progress line on
// standard error), a clean stop on Ctrl+C, what the run tells of each transfer, and the
// counts of the summary line.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/glanoir-cli/clioutput.h"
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

// What a hunt is busy with, for its progress line: each phase has its own line, "done /
// total" of its own transfers.
enum class HuntPhase {
  kNone,
  kPages,       // loading and analysing pages (the total grows as pages are found)
  kThumbnails,  // loading thumbnails
  kPictures,    // storing pictures
};

// Watches a session from its own thread while it lives: every 500 ms the session's
// collection and the progress line of the current phase; SIGINT or SIGTERM stops the
// session. It also tells of each transfer as it ends: with `verbosity.verbose` a line on
// standard error (address and result), and in JSON form a "failed" record on standard
// output for every failed load the console reports. (The tool's console view clears a
// progress line shown on a terminal before each line, so that no line runs into it.)
// Made after the session's root, destroyed before the session (it ends the progress line
// and gives the signals back to their defaults).
class HuntMonitor {
 public:
  explicit HuntMonitor(HuntSession& session, const Verbosity& verbosity = {}, bool json = false);
  ~HuntMonitor();
  HuntMonitor(const HuntMonitor&) = delete;
  HuntMonitor& operator=(const HuntMonitor&) = delete;

  // Ends the progress line of the phase before and starts the one of `phase`. The caller
  // must not hold the command lock.
  void StartPhase(HuntPhase phase);

  // The run's records (text or JSON) on standard output. Written under the command lock.
  [[nodiscard]] RecordWriter& Records() { return records_; }
  // A line on standard error that is not an error (a warning, the stop): not when quiet.
  void Note(const std::string& line);

  // The signal (SIGINT or SIGTERM) that stopped the hunt; 0 when none came.
  static int StopSignal();

 private:
  void RefreshLoop();
  void UpdateProgress();
  // The pages phase's line from the page nodes (every one, bin included) and those done.
  void ShowPages(int pages, int pages_done);
  void TransferEnded(const std::string& address, const std::string& reason, bool reported);
  // A whole line on standard error; on a terminal the progress line is cleared first.
  void WriteLine(const std::string& line);

  HuntSession& session_;
  const Verbosity verbosity_;
  RecordWriter records_;
  // SIGINT and SIGTERM stop the session (the refresh loop turns the request into a stop).
  StopOnInterrupt stop_on_interrupt_;
  // Guards the phase's progress line between the refresh loop and the phase changes.
  std::mutex stderr_mutex_;
  HuntPhase phase_ = HuntPhase::kNone;
  std::unique_ptr<ProgressLine> progress_;  // under stderr_mutex_
  bool progress_updated_ = false;           // the refresh has updated the phase's line
  std::uint64_t phase_total_ = 0;           // pictures and thumbnails: known at the start
  int pages_done_before_ = 0;               // pages: what was done before the phase
  std::atomic<std::uint64_t> transfers_ended_{0};
  std::uint64_t transfers_at_start_ = 0;
  bool done_ = false;
  std::mutex refresh_mutex_;
  std::condition_variable refresh_wake_;
  std::thread refresh_;  // last: it uses everything above
};

}  // namespace glanoir::cli
