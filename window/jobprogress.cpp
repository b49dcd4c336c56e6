#include "window/jobprogress.h"

#include <algorithm>

#include "engine/colours.h"
#include "engine/objhttp.h"
#include "window/workers.h"

namespace glanoir {

namespace {

bool Stored(uint32_t colour) {
  return colour == kStateLoaded || colour == kStateMoved || colour == kStateCopy;
}

// What the kind's walk works on, and whether it is done with it (`or_failed`: a failed
// attempt counts as finished too).
bool IsItem(WorkerKind kind, const TWinHTTP& node) {
  switch (kind) {
    case WorkerKind::kImages:
      return !node.IsPage;
    case WorkerKind::kPages:
      return node.IsPage != 0;
    case WorkerKind::kThumbnails:
    case WorkerKind::kThumbnailColumn:
      // A stored picture without a thumbnail is not loaded again.
      return !node.ThumbnailUrl.empty() && (node.Thumbnail.Has() || !Stored(node.Colour));
  }
  return false;
}

bool IsFinished(WorkerKind kind, const TWinHTTP& node, bool or_failed) {
  if (or_failed && node.Colour == kStateFailed) return true;
  switch (kind) {
    case WorkerKind::kImages:
      return Stored(node.Colour);
    case WorkerKind::kPages:
      return node.Colour == kStateLoaded;
    case WorkerKind::kThumbnails:
    case WorkerKind::kThumbnailColumn:
      return node.Thumbnail.Has();
  }
  return false;
}

struct Tally {
  int64_t items = 0;
  int64_t finished = 0;
};

void Count(WorkerKind kind, const TWinHTTP& node, bool or_failed, Tally& tally) {
  if (node.InBin) return;
  if (!node.IsRoot() && IsItem(kind, node)) {
    ++tally.items;
    if (IsFinished(kind, node, or_failed)) ++tally.finished;
  }
  for (const TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    Count(kind, *child, or_failed, tally);
  }
}

}  // namespace

void JobProgress::Begin(WorkerKind kind, const TWinHTTP& node) {
  kind_ = kind;
  node_ = &node;
  Tally tally;
  Count(kind, node, false, tally);
  done_before_ = tally.finished;
}

std::optional<ProgressCount> JobProgress::Now(const TWinHTTP& root) const {
  if (node_ == nullptr || !NodeInSubtree(root, node_)) return std::nullopt;
  Tally tally;
  Count(kind_, *node_, true, tally);
  ProgressCount count;
  count.total = std::max<int64_t>(0, tally.items - done_before_);
  count.done = std::clamp<int64_t>(tally.finished - done_before_, 0, count.total);
  return count;
}

}  // namespace glanoir
