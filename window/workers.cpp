#include "window/workers.h"

#include <exception>

#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"

namespace glanoir {

namespace {

// Short enough that queued console messages of the workers keep flowing.
constexpr std::chrono::milliseconds kHandOverSlice{20};

const char* StartFailureMessage(WorkerKind kind) {
  switch (kind) {
    case WorkerKind::kImages:
      return "Crash image\n";
    case WorkerKind::kPages:
      return "Crash pages\n";
    case WorkerKind::kThumbnails:
      return "Crash miniature\n";
    case WorkerKind::kThumbnailColumn:
      break;
  }
  return "Crash colonne de miniature\n";
}

}  // namespace

WorkerWalks WorkerWalks::Engine() {
  return {LoadImagesWalk, LoadPagesWalk, LoadThumbnailsWalk, ThumbnailPass};
}

bool NodeInSubtree(const TWinHTTP& from, const TWinHTTP* node) {
  if (&from == node) return true;
  for (const TWinHTTP* child = from.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (NodeInSubtree(*child, node)) return true;
  }
  return false;
}

// ---- one job ----

bool TThreadHTTP::RunWalk() {
  HuntTree& tree = window_.Tree();
  TWinHTTP* root = tree.Root();
  if (root == nullptr) return false;
  const WorkerWalks& walks = window_.walks_;
  if (kind_ == WorkerKind::kThumbnailColumn) {
    // The stop request is read here without the lock: the pass clears the root's own flag.
    while (walks.thumbnail_pass(*root) != 0 && !window_.StopDown()) {
    }
    return true;
  }
  // The node may have been destroyed while the job waited for the lock.
  if (!NodeInSubtree(*root, node_)) return false;
  switch (kind_) {
    case WorkerKind::kImages:
      return walks.images(*node_);
    case WorkerKind::kPages:
      return walks.pages(*node_);
    case WorkerKind::kThumbnails:
      return walks.thumbnails(*node_);
    case WorkerKind::kThumbnailColumn:
      break;
  }
  return false;
}

void TThreadHTTP::Execute() {
  {
    const CommandLockHold hold(&window_.Tree().Lock());
    try {
      result_ = RunWalk() ? 1 : 0;
    } catch (...) {
      result_ = 0;  // a failing walk is the walk's business; the count must still go down
    }
    // Still under the lock, as every change of a counter.
    --window_.Counter(kind_);
  }
  ended_ = true;
  window_.JobEnded();
}

// ---- the set ----

WorkerSet::WorkerSet(HuntTree& tree, std::function<void()> run_hand_overs, WorkerWalks walks)
    : tree_(tree), run_hand_overs_(std::move(run_hand_overs)), walks_(std::move(walks)) {}

WorkerSet::~WorkerSet() { JoinAll(); }

std::atomic<int32_t>& WorkerSet::Counter(WorkerKind kind) {
  return counters_[static_cast<size_t>(kind)];
}

int32_t WorkerSet::Count(WorkerKind kind) const {
  return counters_[static_cast<size_t>(kind)].load();
}

bool WorkerSet::AnyRunning() const {
  for (const std::atomic<int32_t>& counter : counters_) {
    if (counter.load() != 0) return true;
  }
  return false;
}

bool WorkerSet::Start(WorkerKind kind, TWinHTTP& node) {
  JoinEnded();
  TThreadHTTP* job = nullptr;
  try {
    jobs_.push_back(std::make_unique<TThreadHTTP>(*this, &node, kind));
    job = jobs_.back().get();
  } catch (...) {
    MainConsole.PrintText(StartFailureMessage(kind));
    return false;
  }
  if (Count(kind) == 0) progress_.Begin(kind, node);
  // Counted before the thread runs, so that its count-down never comes first.
  ++Counter(kind);
  try {
    job->thread_ = std::thread([job] { job->Execute(); });
  } catch (...) {
    --Counter(kind);
    jobs_.pop_back();
    MainConsole.PrintText(StartFailureMessage(kind));
    return false;
  }
  return true;
}

std::optional<ProgressCount> WorkerSet::Progress() const {
  const TWinHTTP* root = tree_.Root();
  if (root == nullptr) return std::nullopt;
  return progress_.Now(*root);
}

std::optional<JobState> WorkerSet::Job() const {
  const TWinHTTP* root = tree_.Root();
  if (root == nullptr) return std::nullopt;
  return progress_.Look(*root);
}

bool WorkerSet::StartOnRoot(WorkerKind kind) {
  TWinHTTP* root = tree_.Root();
  if (root == nullptr) {
    MainConsole.PrintText(StartFailureMessage(kind));
    return false;
  }
  return Start(kind, *root);
}

void WorkerSet::JobEnded() {
  // Under the mutex, so that a waiter between its test and its wait cannot miss it.
  std::lock_guard guard(mutex_);
  ended_.notify_all();
}

bool WorkerSet::WaitUntilNone(WorkerKind kind, std::chrono::milliseconds limit) {
  std::unique_lock guard(mutex_);
  return ended_.wait_for(guard, limit, [&] { return Count(kind) == 0; });
}

void WorkerSet::JoinEnded() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if ((*it)->Ended()) {
      if ((*it)->thread_.joinable()) (*it)->thread_.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerSet::JoinAll() {
  const LockGiveUpAll unlocked(&tree_.Lock(), run_hand_overs_);
  for (const std::unique_ptr<TThreadHTTP>& job : jobs_) {
    while (!job->Ended()) {
      if (run_hand_overs_) run_hand_overs_();
      std::unique_lock guard(mutex_);
      ended_.wait_for(guard, kHandOverSlice, [&] { return job->Ended(); });
    }
    if (job->thread_.joinable()) job->thread_.join();
  }
  jobs_.clear();
}

}  // namespace glanoir
