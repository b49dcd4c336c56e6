// The periodic refresh of the main window (toolbar counters, free-memory gauge, board,
// recycle bin, selection frame) and TThreadCyclique, the thread that has it run on the
// user interface's thread twice a second.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/huntsession.h"
#include "platform/memorystatus.h"

namespace glanoir {

class HuntTree;
class MainThreadQueue;
class TWinHTTP;
class WorkerSet;

// The controls the refresh keeps up to date. Called on the user interface's thread.
class RefreshView {
 public:
  enum class Button { kPage, kRecord, kRecordMiniatures };  // SpeedButtonPage ...
  enum class Text { kLabelPage, kLabelRecord, kLabelRecordMinia, kMemFree };

  virtual ~RefreshView() = default;
  // The window's deletion flag: raised while a command deletes nodes.
  [[nodiscard]] virtual bool DeletionFlag() const = 0;
  [[nodiscard]] virtual bool ButtonDown(Button button) const = 0;
  virtual void SetButtonDown(Button button, bool down) = 0;
  [[nodiscard]] virtual std::string TextOf(Text text) const = 0;
  virtual void SetText(Text text, const std::string& value) = 0;
  virtual void SetMemFreeColour(uint32_t colour) = 0;  // 0x00BBGGRR
  // ProgressBarGeneral: the latest job's items done out of its total (0 <= done <= total).
  virtual void SetProgress(int64_t done, int64_t total) = 0;
  // Runs what other threads queued for this thread; see TakeLockRunningHandOvers.
  virtual void RunHandOvers() {}
};

// What the board contributes, and where the memory status comes from.
struct RefreshHooks {
  // The board's periodic update from the root (lays new tiles out, collects finished
  // download records).
  std::function<void(TWinHTTP& root)> board_update;
  // Places and shows or hides the frame around the current tile (see the board's SelectionFrame).
  std::function<void()> selection_frame;
  // Empty: this machine's /proc/meminfo.
  std::function<std::optional<MemoryStatus>()> memory_status;
  // The job line of the status bar (see JobLineText): the current job's, or empty once
  // no worker of its kind runs. Empty hook: no line.
  std::function<void(const std::string& line)> job_line;
};

// One refresh at a time, on the user interface's thread.
class PeriodicRefresh {
 public:
  static constexpr size_t kBinKeep = kHuntBinKeep;

  PeriodicRefresh(HuntTree& tree, const WorkerSet& workers, RefreshView& view, RefreshHooks hooks);
  PeriodicRefresh(const PeriodicRefresh&) = delete;
  PeriodicRefresh& operator=(const PeriodicRefresh&) = delete;

  // One refresh. Does nothing but say so while the deletion flag is raised; a failure
  // is reported as "crash cyclique\n" and the lock is still released.
  void Run();
  // How far the last refresh went (0, 2, 3 ... 10): 2 means it waited for the lock.
  [[nodiscard]] int32_t Step() const { return step_.load(); }

 private:
  void Gauge();
  void Counters();
  void SetButton(RefreshView::Button button, bool down);
  void SetText(RefreshView::Text text, const std::string& value);

  HuntTree& tree_;
  const WorkerSet& workers_;
  RefreshView& view_;
  RefreshHooks hooks_;
  MemoryGaugeSmoother gauge_smoother_;
  std::atomic<int32_t> step_{0};
};

// Has the refresh run on the user interface's thread every period, waiting for each
// run. Stop and join it on that thread before the window goes: StopAndJoin keeps
// running the hand-overs while it waits, so a refresh queued at that moment cannot
// block the exit, and no refresh starts once the stop was asked.
class TThreadCyclique {
 public:
  static constexpr std::chrono::milliseconds kPeriod{500};

  // Runs the function on the user interface's thread and waits; false when it did not run.
  using RunOnUi = std::function<bool(const std::function<void()>&)>;

  // `run_hand_overs` runs, on the user interface's thread, what RunOnUi queued there.
  TThreadCyclique(RunOnUi run_on_ui, std::function<void()> run_hand_overs,
                  std::function<void()> refresh, std::chrono::milliseconds period = kPeriod);
  // Through a main-thread queue whose owner is the user interface's thread.
  TThreadCyclique(MainThreadQueue& queue, std::function<void()> refresh,
                  std::chrono::milliseconds period = kPeriod);
  ~TThreadCyclique();
  TThreadCyclique(const TThreadCyclique&) = delete;
  TThreadCyclique& operator=(const TThreadCyclique&) = delete;

  // Starts the thread (once). False when it could not be started.
  bool Start();
  // Asks the thread to end after its current refresh or sleep; returns at once.
  void Terminate();
  // Terminate, then wait for the thread and join it. User interface's thread only.
  void StopAndJoin();

  // Set when the body has ended.
  [[nodiscard]] bool Finished() const { return finished_.load(); }

 private:
  void Execute();

  RunOnUi run_on_ui_;
  std::function<void()> run_hand_overs_;
  std::function<void()> refresh_;
  std::chrono::milliseconds period_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace glanoir
