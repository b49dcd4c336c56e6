// The main window's download workers: one thread per job, each running one engine walk
// (pages, thumbnails, a thumbnail column, images) under the command lock, which the
// transfers inside give up while their bytes travel. Counted per kind.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "support/lockhandover.h"
#include "window/jobprogress.h"

namespace glanoir {

class CommandLock;
class HuntTree;
class TWinHTTP;
class WorkerSet;

// The job codes of the workers.
enum class WorkerKind : int32_t {
  kImages = 0,           // LoadImagesWalk of the node
  kPages = 1,            // LoadPagesWalk of the node
  kThumbnails = 2,       // LoadThumbnailsWalk of the node
  kThumbnailColumn = 3,  // ThumbnailPass of the root, again and again
};
inline constexpr size_t kWorkerKinds = 4;

// The walk each kind runs: the engine's walks, unless a test puts others in.
struct WorkerWalks {
  std::function<bool(TWinHTTP&)> images;
  std::function<bool(TWinHTTP&)> pages;
  std::function<bool(TWinHTTP&)> thumbnails;
  std::function<int(TWinHTTP&)> thumbnail_pass;

  static WorkerWalks Engine();
};

// Whether `node` is `from` or lies below it (the recycle bin's nodes included). Compares
// addresses only, so a pointer to a node destroyed meanwhile is never followed.
[[nodiscard]] bool NodeInSubtree(const TWinHTTP& from, const TWinHTTP* node);

// One job: the node it works on, its kind, the walk's result and the set it belongs to.
class TThreadHTTP {
 public:
  TThreadHTTP(WorkerSet& window, TWinHTTP* node, WorkerKind kind)
      : node_(node), kind_(kind), window_(window) {}
  TThreadHTTP(const TThreadHTTP&) = delete;
  TThreadHTTP& operator=(const TThreadHTTP&) = delete;

  // The thread body: lock, walk, count down whatever happened, release.
  void Execute();

  [[nodiscard]] bool Ended() const { return ended_.load(); }
  [[nodiscard]] uint8_t Result() const { return result_.load(); }

 private:
  friend class WorkerSet;
  [[nodiscard]] bool RunWalk();

  TWinHTTP* node_;
  WorkerKind kind_;
  std::atomic<uint8_t> result_{0};
  WorkerSet& window_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// The workers of one window and their counters. Start them on the user interface's
// thread while holding the command lock. The set joins finished threads as it goes and
// the rest on destruction, so no worker outlives the tree, the lock or the console it
// uses: destroy the set before them.
class WorkerSet {
 public:
  // `run_hand_overs` runs the requests that other threads queued for the user
  // interface's thread (empty: there is none).
  explicit WorkerSet(HuntTree& tree, std::function<void()> run_hand_overs = {},
                     WorkerWalks walks = WorkerWalks::Engine());
  ~WorkerSet();
  WorkerSet(const WorkerSet&) = delete;
  WorkerSet& operator=(const WorkerSet&) = delete;

  // Counts the job and starts its thread. When the thread cannot be started, writes the
  // kind's message ("Crash image\n" ...), counts nothing and returns false.
  [[nodiscard]] bool Start(WorkerKind kind, TWinHTTP& node);
  // The same on the root; false without a root.
  [[nodiscard]] bool StartOnRoot(WorkerKind kind);

  // Workers of the kind started and not finished. Any thread, lock or not.
  [[nodiscard]] int32_t Count(WorkerKind kind) const;
  [[nodiscard]] bool AnyRunning() const;

  // The stop request, that is the down state of SpeedButtonStop, as thumbnail-column
  // workers read it: the window keeps it in step with the button.
  void SetStopDown(bool down) { stop_down_ = down; }
  [[nodiscard]] bool StopDown() const { return stop_down_.load(); }

  // The progress of the latest job started while no other of its kind ran (several
  // workers of one kind on one walk make one job). Under the lock.
  [[nodiscard]] std::optional<ProgressCount> Progress() const;
  // The same job with its kind and its time so far. Under the lock.
  [[nodiscard]] std::optional<JobState> Job() const;

  // Waits at most `limit` until no worker of the kind is counted; true when none is.
  [[nodiscard]] bool WaitUntilNone(WorkerKind kind, std::chrono::milliseconds limit);

  // Joins the threads whose job has ended.
  void JoinEnded();
  // Waits for every worker and joins it, running hand-overs meanwhile and giving up the
  // calling thread's holds on the command lock. Workers are not stopped: stop the root
  // first to hasten them.
  void JoinAll();

  [[nodiscard]] HuntTree& Tree() const { return tree_; }

 private:
  friend class TThreadHTTP;
  std::atomic<int32_t>& Counter(WorkerKind kind);
  void JobEnded();

  HuntTree& tree_;
  std::function<void()> run_hand_overs_;
  WorkerWalks walks_;
  std::array<std::atomic<int32_t>, kWorkerKinds> counters_{};
  std::atomic<bool> stop_down_{false};
  JobProgress progress_;  // under the lock

  std::mutex mutex_;
  std::condition_variable ended_;
  std::list<std::unique_ptr<TThreadHTTP>> jobs_;  // touched by the starting thread only
};

}  // namespace glanoir
