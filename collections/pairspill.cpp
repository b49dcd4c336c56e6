#include "collections/pairspill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace glanoir {

namespace {

const char* StepText(SpillStep step) {
  switch (step) {
    case SpillStep::kCreate:
      return "cannot create a temporary file";
    case SpillStep::kWrite:
      return "cannot write a temporary file";
    case SpillStep::kRead:
      return "cannot read a temporary file";
  }
  return "temporary file";
}

// An unnamed file: O_TMPFILE where the file system has it, else a named one unlinked at
// once. The error of the last attempt, or the descriptor.
int CreateUnnamed(const std::string& folder, int& error_number) {
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
  std::string path = folder + "/glanoir-pairs-XXXXXX";
  const int named = ::mkostemp(path.data(), O_CLOEXEC);
  if (named < 0) {
    error_number = errno;
    return -1;
  }
  ::unlink(path.c_str());
  return named;
}

// A run being merged: its pairs in memory from `next` to `end`, refilled from its file
// block by block. A run in memory has no file.
struct Cursor {
  const PackedPair* next = nullptr;
  const PackedPair* end = nullptr;
  const SpillFile* file = nullptr;
  std::uint64_t position = 0;  // the file's next pair to read
  std::uint64_t left = 0;      // pairs of the run still in the file
  std::vector<PackedPair> block;

  // False when the run is over.
  bool Refill() {
    if (left == 0) return false;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    file->Read(position, std::span(block.data(), count));
    position += count;
    left -= count;
    next = block.data();
    end = block.data() + count;
    return true;
  }
};

// Merges the cursors' runs into `out(pair)` through a tree of losers: each inner node
// keeps the run that lost the match played there, the root's winner is the run whose
// next pair comes first, and a run that moves on plays again only the matches on its way
// to the root, one comparison a level.
template <typename Out>
void MergeCursors(std::vector<Cursor>& cursors, Out&& out) {
  const std::size_t k = cursors.size();
  if (k == 0) return;
  std::vector<char> over(k);  // not vector<bool>: read at every comparison
  for (std::size_t r = 0; r < k; ++r) {
    over[r] = cursors[r].next == cursors[r].end && !cursors[r].Refill();
  }
  // Run x beats run y: a run that is over loses to any other.
  const auto beats = [&](std::size_t x, std::size_t y) {
    if (over[x]) return false;
    if (over[y]) return true;
    return PairBefore(*cursors[x].next, *cursors[y].next);
  };
  // Nodes 1 ... k - 1 are inner, k ... 2k - 1 the leaves of the runs.
  std::vector<std::size_t> losers(k);
  {
    std::vector<std::size_t> winners(2 * k);
    for (std::size_t r = 0; r < k; ++r) winners[k + r] = r;
    for (std::size_t node = k - 1; node >= 1; --node) {
      const std::size_t x = winners[2 * node];
      const std::size_t y = winners[2 * node + 1];
      const bool x_wins = beats(x, y);
      winners[node] = x_wins ? x : y;
      losers[node] = x_wins ? y : x;
    }
    losers[0] = winners[1];
  }
  std::size_t winner = losers[0];
  while (!over[winner]) {
    Cursor& cursor = cursors[winner];
    out(*cursor.next);
    if (++cursor.next == cursor.end && !cursor.Refill()) over[winner] = true;
    for (std::size_t node = (winner + k) / 2; node >= 1; node /= 2) {
      if (beats(losers[node], winner)) std::swap(losers[node], winner);
    }
  }
}

// Hands pairs on to the sink kSinkBlockPairs at a time.
class SinkBuffer {
 public:
  explicit SinkBuffer(const PackedSink& sink, std::size_t block = kSinkBlockPairs)
      : sink_(sink), block_(block) {
    pairs_.reserve(block_);
  }
  void Add(const PackedPair& pair) {
    pairs_.push_back(pair);
    if (pairs_.size() == block_) Flush();
  }
  void Flush() {
    if (!pairs_.empty()) sink_(pairs_);
    pairs_.clear();
  }

 private:
  const PackedSink& sink_;
  const std::size_t block_;
  std::vector<PackedPair> pairs_;
};

// Cursors over file runs with blocks that share the memory.
std::vector<Cursor> FileCursors(std::span<const SpillRun> runs, std::size_t memory_pairs) {
  const std::size_t block =
      std::clamp(memory_pairs / (runs.size() + 1), kMinMergeBlockPairs, kMaxMergeBlockPairs);
  std::vector<Cursor> cursors(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    cursors[r].file = runs[r].file.get();
    cursors[r].position = runs[r].first;
    cursors[r].left = runs[r].count;
    cursors[r].block.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(block, runs[r].count)));
  }
  return cursors;
}

}  // namespace

SpillError::SpillError(SpillStep step, int error_number, std::string folder)
    : std::runtime_error(std::string(StepText(step)) + " in " + folder),
      step_(step),
      error_number_(error_number),
      folder_(std::move(folder)) {}

std::string TemporaryFolder(const std::string& named) {
  if (!named.empty()) return named;
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp");
}

SpillFile::SpillFile(std::string folder) : folder_(std::move(folder)) {
  int error_number = 0;
  descriptor_ = CreateUnnamed(folder_, error_number);
  if (descriptor_ < 0) throw SpillError(SpillStep::kCreate, error_number, folder_);
}

SpillFile::~SpillFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint64_t SpillFile::Append(std::span<const PackedPair> pairs) {
  const std::uint64_t first = size_;
  const auto* bytes = reinterpret_cast<const char*>(pairs.data());
  std::size_t left = pairs.size_bytes();
  auto offset = static_cast<off_t>(size_ * sizeof(PackedPair));
  while (left > 0) {
    const ssize_t written = ::pwrite(descriptor_, bytes, left, offset);
    if (written < 0 && errno == EINTR) continue;
    // A write that makes no progress is a full disk that did not say so.
    if (written <= 0) throw SpillError(SpillStep::kWrite, written < 0 ? errno : ENOSPC, folder_);
    bytes += written;
    left -= static_cast<std::size_t>(written);
    offset += written;
  }
  size_ += pairs.size();
  return first;
}

void SpillFile::Read(std::uint64_t position, std::span<PackedPair> pairs) const {
  auto* bytes = reinterpret_cast<char*>(pairs.data());
  std::size_t left = pairs.size_bytes();
  auto offset = static_cast<off_t>(position * sizeof(PackedPair));
  while (left > 0) {
    const ssize_t read = ::pread(descriptor_, bytes, left, offset);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) throw SpillError(SpillStep::kRead, read < 0 ? errno : EIO, folder_);
    bytes += read;
    left -= static_cast<std::size_t>(read);
    offset += read;
  }
}

void MergeSorted(std::span<const std::span<const PackedPair>> runs, const PackedSink& sink) {
  std::vector<Cursor> cursors(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    cursors[r].next = runs[r].data();
    cursors[r].end = runs[r].data() + runs[r].size();
  }
  SinkBuffer out(sink);
  MergeCursors(cursors, [&](const PackedPair& pair) { out.Add(pair); });
  out.Flush();
}

SpillRun WriteRun(const std::shared_ptr<SpillFile>& file,
                  std::span<const std::span<const PackedPair>> sorted) {
  SpillRun run{file, 0, 0};
  bool first_block = true;
  const PackedSink append = [&](std::span<const PackedPair> pairs) {
    const std::uint64_t position = file->Append(pairs);
    if (first_block) run.first = position;
    first_block = false;
    run.count += pairs.size();
  };
  // One list needs no merging, nor a copy.
  if (sorted.size() == 1) {
    if (!sorted.front().empty()) append(sorted.front());
    return run;
  }
  std::vector<Cursor> cursors(sorted.size());
  for (std::size_t r = 0; r < sorted.size(); ++r) {
    cursors[r].next = sorted[r].data();
    cursors[r].end = sorted[r].data() + sorted[r].size();
  }
  SinkBuffer out(append, kRunBlockPairs);
  MergeCursors(cursors, [&](const PackedPair& pair) { out.Add(pair); });
  out.Flush();
  return run;
}

std::size_t MergeSpilled(std::vector<SpillRun> runs, std::size_t memory_bytes,
                         const std::string& folder, const PackedSink& sink) {
  const std::size_t memory_pairs = memory_bytes / sizeof(PackedPair);
  // One block more than the runs merged: the pairs on their way out.
  const std::size_t blocks = memory_pairs / kMinMergeBlockPairs;
  const std::size_t fan_in = std::max<std::size_t>(2, blocks > 0 ? blocks - 1 : 0);
  std::size_t passes = 0;
  while (runs.size() > fan_in) {
    const auto file = std::make_shared<SpillFile>(folder);
    std::vector<SpillRun> longer;
    for (std::size_t group = 0; group < runs.size(); group += fan_in) {
      const std::span<const SpillRun> merged =
          std::span(runs).subspan(group, std::min(fan_in, runs.size() - group));
      // A run left alone stays where it is, its file with it.
      if (merged.size() == 1) {
        longer.push_back(merged.front());
        continue;
      }
      std::vector<Cursor> cursors = FileCursors(merged, memory_pairs);
      SpillRun run{file, 0, 0};
      bool first_block = true;
      const PackedSink append = [&](std::span<const PackedPair> pairs) {
        const std::uint64_t position = file->Append(pairs);
        if (first_block) run.first = position;
        first_block = false;
        run.count += pairs.size();
      };
      SinkBuffer out(append, kSinkBlockPairs);
      MergeCursors(cursors, [&](const PackedPair& pair) { out.Add(pair); });
      out.Flush();
      longer.push_back(std::move(run));
    }
    runs = std::move(longer);  // the files of the runs merged close here
    ++passes;
  }
  std::vector<Cursor> cursors = FileCursors(runs, memory_pairs);
  SinkBuffer out(sink);
  MergeCursors(cursors, [&](const PackedPair& pair) { out.Add(pair); });
  out.Flush();
  return passes;
}

}  // namespace glanoir
