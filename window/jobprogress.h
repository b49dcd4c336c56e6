// The overall progress of the latest job the window's workers started: what its walk
// has finished over what it has to do, counted over its node's subtree at each look
// (one pass over the nodes, under the command lock). Pictures to store, thumbnails to
// load or pages to load, each as its walk sees them: an item that had failed before
// counts as finished until its new attempt starts. Also the bytes the job's finished
// items brought, and the job line the status bar shows of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace glanoir {

class TWinHTTP;
enum class WorkerKind : int32_t;

struct ProgressCount {
  int64_t done = 0;
  int64_t total = 0;
  // The body bytes of the items finished since the job began, each taken from its
  // transfer's record at the first look that saw the item finished. An item whose record
  // had already been dropped by then (the board drops finished records at each refresh,
  // after the look) counts no bytes.
  int64_t bytes = 0;
};

// A look at the job: its kind, its progress and how long it has run.
struct JobState {
  WorkerKind kind{};
  ProgressCount count;
  double seconds = 0;  // since the job began
};

class JobProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // A job of the kind starts on the node at `at`. Under the lock.
  void Begin(WorkerKind kind, const TWinHTTP& node, Clock::time_point at = Clock::now());
  // Its progress now (done within 0 .. total); nullopt before any job or once its node
  // has left the tree. Under the lock; the looks are made on one thread at a time.
  [[nodiscard]] std::optional<ProgressCount> Now(const TWinHTTP& root) const;
  // The same with the job's kind and its time so far, at `at`.
  [[nodiscard]] std::optional<JobState> Look(const TWinHTTP& root,
                                             Clock::time_point at = Clock::now()) const;

 private:
  WorkerKind kind_{};
  const TWinHTTP* node_ = nullptr;  // compared by address only, before it is followed
  int64_t done_before_ = 0;         // items already done when the job began
  Clock::time_point began_{};
  // The items seen finished since the job began, by address, with the bytes their record
  // said then. What the looks learnt, kept between them: the records go meanwhile.
  mutable std::unordered_map<const TWinHTTP*, int64_t> finished_bytes_;
  mutable int64_t bytes_ = 0;  // their sum
};

// The status bar's line of a job in the user's language, for example
// "Enregistrement 312 / 2 000 — 4.1 Mo/s — reste 0:42" or
// "Storing 312 / 2,000 — 4.1 MB/s — 0:42 left". The rate (bytes over the job's time, in
// units of 2^20 bytes) shows once the job has run half a second and brought bytes; the
// time left, from the rate of items so far, once an item is done and while some remain.
[[nodiscard]] std::string JobLineText(const JobState& job);

// A count with its thousands grouped: "2 000" in French, "2,000" in English.
[[nodiscard]] std::string GroupedCount(int64_t value);

}  // namespace glanoir
