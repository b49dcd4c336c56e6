#include "window/jobprogress.h"

#include <algorithm>
#include <cstdio>

#include "engine/colours.h"
#include "engine/http.h"
#include "engine/objhttp.h"
#include "support/console.h"
#include "support/progresstext.h"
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

// The bytes a finished item's transfer brought, while its record is still there.
int64_t RecordBytes(const TWinHTTP& node) {
  const std::shared_ptr<Http> record = node.Download;
  if (record == nullptr || !record->Finished.load() || !record->Succeeded.load()) return 0;
  return std::max<int64_t>(0, record->Received.load());
}

struct Tally {
  int64_t items = 0;
  int64_t finished = 0;
};

// Counts the kind's items below the node. Each item found finished (a failure aside)
// for the first time goes into `known` with its record's bytes, added to `bytes`.
void Count(WorkerKind kind, const TWinHTTP& node, bool or_failed, Tally& tally,
           std::unordered_map<const TWinHTTP*, int64_t>& known, int64_t& bytes) {
  if (node.InBin) return;
  if (!node.IsRoot() && IsItem(kind, node)) {
    ++tally.items;
    if (IsFinished(kind, node, or_failed)) {
      ++tally.finished;
      if (IsFinished(kind, node, false)) {
        const auto [entry, added] = known.try_emplace(&node, 0);
        if (added) {
          entry->second = RecordBytes(node);
          bytes += entry->second;
        }
      }
    }
  }
  for (const TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    Count(kind, *child, or_failed, tally, known, bytes);
  }
}

std::string Decimal(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

const char* KindLabel(WorkerKind kind) {
  switch (kind) {
    case WorkerKind::kImages:
      return Tr("Enregistrement", "Storing");
    case WorkerKind::kPages:
      return Tr("Chargement des pages", "Loading pages");
    case WorkerKind::kThumbnails:
    case WorkerKind::kThumbnailColumn:
      return Tr("Miniatures", "Thumbnails");
  }
  return "";
}

// Below half a second the rate says more about the timer than about the job.
constexpr double kShortestRated = 0.5;

}  // namespace

void JobProgress::Begin(WorkerKind kind, const TWinHTTP& node, Clock::time_point at) {
  kind_ = kind;
  node_ = &node;
  began_ = at;
  finished_bytes_.clear();
  // What was finished before the job began is known from here on, so its bytes are no
  // part of the job's.
  Tally tally;
  int64_t before = 0;
  Count(kind, node, false, tally, finished_bytes_, before);
  bytes_ = 0;
  done_before_ = tally.finished;
}

std::optional<ProgressCount> JobProgress::Now(const TWinHTTP& root) const {
  if (node_ == nullptr || !NodeInSubtree(root, node_)) return std::nullopt;
  Tally tally;
  Count(kind_, *node_, true, tally, finished_bytes_, bytes_);
  ProgressCount count;
  count.total = std::max<int64_t>(0, tally.items - done_before_);
  count.done = std::clamp<int64_t>(tally.finished - done_before_, 0, count.total);
  count.bytes = bytes_;
  return count;
}

std::optional<JobState> JobProgress::Look(const TWinHTTP& root, Clock::time_point at) const {
  const std::optional<ProgressCount> count = Now(root);
  if (!count) return std::nullopt;
  JobState job;
  job.kind = kind_;
  job.count = *count;
  job.seconds = std::max(0.0, std::chrono::duration<double>(at - began_).count());
  return job;
}

std::string GroupedCount(int64_t value) {
  const std::string digits = Decimal(value < 0 ? -value : value);
  const char* separator = Tr(" ", ",");
  std::string text = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
    text += digits[i];
  }
  return text;
}

std::string JobLineText(const JobState& job) {
  const ProgressCount& count = job.count;
  std::string text = std::string(KindLabel(job.kind)) + " " + GroupedCount(count.done) + " / " +
                     GroupedCount(count.total);
  if (job.seconds < kShortestRated) return text;
  if (count.bytes > 0) text += ByteRateText(static_cast<uint64_t>(count.bytes), job.seconds);
  if (count.done > 0) {
    text += TimeLeftText(static_cast<uint64_t>(count.done), static_cast<uint64_t>(count.total),
                         job.seconds);
  }
  return text;
}

}  // namespace glanoir
