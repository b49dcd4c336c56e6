/*
 * Keeps the window's gauge, worker counters and job progress current. A background thread loops in
 * Execute, handing the refresh to run_on_ui_ and then sleeping for the period.
 * PeriodicRefresh::Run does one pass: it updates the view, then collects the hunt's tree under the
 * tree's lock. Stopping needs cooperation, since the loop may be waiting for the stopping thread:
 * StopAndJoin keeps serving hand-overs until the loop reports its end, and only then joins.
 */
#include "window/cyclique.h"

#include <cstdio>

#include "engine/huntsession.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/mainthreadqueue.h"
#include "window/workers.h"

namespace glanoir {

namespace {

constexpr std::chrono::milliseconds kJoinSlice{20};

// Sixteen bytes are enough: the longest value, "-2147483648", takes 11 characters and the
// terminator.
std::string Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

// A counter shows only when it says more than the button does.
std::string CounterText(int32_t count) { return count >= 2 ? Decimal(count) : std::string(); }

}  // namespace

// ---- the refresh ----

PeriodicRefresh::PeriodicRefresh(HuntTree& tree, const WorkerSet& workers, RefreshView& view,
                                 RefreshHooks hooks)
    : tree_(tree), workers_(workers), view_(view), hooks_(std::move(hooks)) {}

void PeriodicRefresh::SetButton(RefreshView::Button button, bool down) {
  if (view_.ButtonDown(button) != down) view_.SetButtonDown(button, down);
}

void PeriodicRefresh::SetText(RefreshView::Text text, const std::string& value) {
  if (view_.TextOf(text) != value) view_.SetText(text, value);
}

// The colour is set only along with a new text, so the two change together. The smoother still
// takes in every reading, even one that leaves the text as it is.
void PeriodicRefresh::Gauge() {
  const std::optional<MemoryStatus> status =
      hooks_.memory_status ? hooks_.memory_status() : ReadMemoryStatus();
  if (!status) return;  // nothing known: the gauge keeps what it shows
  const uint32_t percent = gauge_smoother_.Add(FreeMemoryGauge(*status).percent);
  const std::string text = Decimal(static_cast<int32_t>(percent));
  if (view_.TextOf(RefreshView::Text::kMemFree) == text) return;
  view_.SetText(RefreshView::Text::kMemFree, text);
  view_.SetMemFreeColour(GaugeColour(percent));
}

// step_ is set ahead of the work it numbers, so after an exception it still tells how far the pass
// got.
void PeriodicRefresh::Counters() {
  using Button = RefreshView::Button;
  using Text = RefreshView::Text;
  const int32_t pages = workers_.Count(WorkerKind::kPages);
  step_ = 3;
  SetButton(Button::kPage, pages != 0);
  step_ = 4;
  SetText(Text::kLabelPage, CounterText(pages));

  const int32_t images = workers_.Count(WorkerKind::kImages);
  step_ = 5;
  SetButton(Button::kRecord, images != 0);
  step_ = 6;
  SetText(Text::kLabelRecord, CounterText(images));

  const int32_t column = workers_.Count(WorkerKind::kThumbnailColumn);
  const int32_t thumbnails = workers_.Count(WorkerKind::kThumbnails);
  SetButton(Button::kRecordMiniatures, column != 0 || thumbnails != 0);
  // One column worker and three thumbnail workers give "1/3", none and two give "0/2"; the text is
  // empty only when both are zero.
  const std::string text =
      column == 0 && thumbnails == 0 ? std::string() : Decimal(column) + "/" + Decimal(thumbnails);
  step_ = 7;
  SetText(Text::kLabelRecordMinia, text);
  const std::optional<JobState> job = workers_.Job();
  if (job) view_.SetProgress(job->count.done, job->count.total);
  if (hooks_.job_line) {
    hooks_.job_line(job && workers_.Count(job->kind) != 0 ? JobLineText(*job) : std::string());
  }
}

void PeriodicRefresh::Run() {
  if (view_.DeletionFlag()) {
    MainConsole.PrintText("timer pendant supression\n");
    return;
  }
  step_ = 0;
  step_ = 2;
  // Declared outside the try, so the tree's lock stays held through the catch and until Run
  // returns.
  const HandOverLockHold hold(&tree_.Lock(), [this] { view_.RunHandOvers(); });
  try {
    Gauge();
    Counters();
    step_ = 8;
    // The hunt's collection, with the board collecting the finished download records as
    // it refreshes its tiles.
    CollectAndPurge(tree_, [this](TWinHTTP& root) {
      if (hooks_.board_update) hooks_.board_update(root);
      step_ = 9;
    });
    step_ = 10;
    if (hooks_.selection_frame) hooks_.selection_frame();
  } catch (...) {
    // The rest of this pass is dropped; the next period starts again from the gauge.
    MainConsole.PrintText("crash cyclique\n");
  }
}

// ---- the thread ----

TThreadCyclique::TThreadCyclique(RunOnUi run_on_ui, std::function<void()> run_hand_overs,
                                 std::function<void()> refresh, std::chrono::milliseconds period)
    : run_on_ui_(std::move(run_on_ui)),
      run_hand_overs_(std::move(run_hand_overs)),
      refresh_(std::move(refresh)),
      period_(period) {}

// Both lambdas keep a reference to the queue, so it must outlive this object.
TThreadCyclique::TThreadCyclique(MainThreadQueue& queue, std::function<void()> refresh,
                                 std::chrono::milliseconds period)
    : TThreadCyclique(
          [&queue](const std::function<void()>& function) { return queue.RunOnOwner(function); },
          [&queue] { (void)queue.RunPending(); }, std::move(refresh), period) {}

TThreadCyclique::~TThreadCyclique() { StopAndJoin(); }

bool TThreadCyclique::Start() {
  // An object runs once: after its loop has finished, Start refuses even when the thread was
  // joined.
  if (thread_.joinable() || finished_) return false;
  try {
    thread_ = std::thread([this] { Execute(); });
  } catch (...) {
    return false;
  }
  return true;
}

void TThreadCyclique::Terminate() {
  {
    // Set under the mutex, so a loop between testing the flag and falling asleep can't miss the
    // wake-up.
    std::lock_guard guard(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TThreadCyclique::StopAndJoin() {
  Terminate();
  if (!thread_.joinable()) return;
  // The body may be waiting for this very thread to run its refresh.
  while (!finished_) {
    // Runs before the mutex is taken: the refresh served here locks it too, through terminated(),
    // and would deadlock.
    if (run_hand_overs_) run_hand_overs_();
    std::unique_lock guard(mutex_);
    wake_.wait_for(guard, kJoinSlice, [this] { return finished_.load(); });
  }
  thread_.join();
}

void TThreadCyclique::Execute() {
  const auto terminated = [this] {
    std::lock_guard guard(mutex_);
    return terminated_;
  };
  while (!terminated()) {
    // A stop asked while the request was queued wins over the refresh.
    (void)run_on_ui_([&] {
      if (!terminated()) refresh_();
    });
    std::unique_lock guard(mutex_);
    // The period counts from the end of a refresh, and Terminate cuts the wait short.
    if (wake_.wait_for(guard, period_, [this] { return terminated_; })) break;
  }
  {
    std::lock_guard guard(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
}

}  // namespace glanoir
