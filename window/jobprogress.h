// The overall progress of the latest job the window's workers started: what its walk
// has finished over what it has to do, counted over its node's subtree at each look
// (one pass over the nodes, under the command lock). Pictures to store, thumbnails to
// load or pages to load, each as its walk sees them: an item that had failed before
// counts as finished until its new attempt starts.
#pragma once

#include <cstdint>
#include <optional>

namespace glanoir {

class TWinHTTP;
enum class WorkerKind : int32_t;

struct ProgressCount {
  int64_t done = 0;
  int64_t total = 0;
};

class JobProgress {
 public:
  // A job of the kind starts on the node. Under the lock.
  void Begin(WorkerKind kind, const TWinHTTP& node);
  // Its progress now (done within 0 .. total); nullopt before any job or once its node
  // has left the tree. Under the lock.
  [[nodiscard]] std::optional<ProgressCount> Now(const TWinHTTP& root) const;

 private:
  WorkerKind kind_{};
  const TWinHTTP* node_ = nullptr;  // compared by address only, before it is followed
  int64_t done_before_ = 0;         // items already done when the job began
};

}  // namespace glanoir
