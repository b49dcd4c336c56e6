// The pairs of a similarity search, sorted as sort(1) sorts lines: kept compactly, sorted
// in runs that go to temporary files when they outgrow a memory budget, and merged back
// in order. The temporary files have no name, or lose it as soon as they are made: they
// vanish when closed, whatever the way the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace glanoir {

// A found pair as searches keep it: positions a < b below 2^32 and the exact score.
struct PackedPair {
  double score;
  std::uint32_t a;
  std::uint32_t b;
};
static_assert(sizeof(PackedPair) == 16, "the runs hold 16-byte pairs");

// Highest score first, then by a, then by b. A total order, since no pair comes twice:
// the merged pairs never depend on how they were split into runs. A type rather than a
// function, so that std::sort calls it inline.
struct PairOrder {
  bool operator()(const PackedPair& x, const PackedPair& y) const {
    if (x.score != y.score) return x.score > y.score;
    if (x.a != y.a) return x.a < y.a;
    return x.b < y.b;
  }
};
inline constexpr PairOrder PairBefore{};

enum class SpillStep { kCreate, kWrite, kRead };

// A temporary file that could not be made, written or read back.
class SpillError : public std::runtime_error {
 public:
  SpillError(SpillStep step, int error_number, std::string folder);
  [[nodiscard]] SpillStep Step() const { return step_; }
  [[nodiscard]] int ErrorNumber() const { return error_number_; }
  [[nodiscard]] const std::string& Folder() const { return folder_; }

 private:
  SpillStep step_;
  int error_number_;
  std::string folder_;
};

// The folder temporary files go to: `named` unless empty, else $TMPDIR unless empty or
// unset, else /tmp.
[[nodiscard]] std::string TemporaryFolder(const std::string& named);

// An unnamed file of pairs in a folder, appended to by one thread at a time and read by
// any once writing is over. Closed (and so gone) with its owner.
class SpillFile {
 public:
  // Throws SpillError (kCreate).
  explicit SpillFile(std::string folder);
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Writes the pairs at the end and returns the position of the first, counted in pairs.
  // Throws SpillError (kWrite); a short write is a failure, never a shorter run.
  std::uint64_t Append(std::span<const PackedPair> pairs);
  // Fills `pairs` from `position` on. Throws SpillError (kRead), also at the end of the file.
  void Read(std::uint64_t position, std::span<PackedPair> pairs) const;

 private:
  int descriptor_ = -1;
  std::string folder_;
  std::uint64_t size_ = 0;  // pairs written
};

// Pairs sorted by PairBefore, in a temporary file.
struct SpillRun {
  std::shared_ptr<const SpillFile> file;  // shared by the runs it holds
  std::uint64_t first = 0;                // position in pairs
  std::uint64_t count = 0;
};

// Receives merged pairs in order, a block at a time.
using PackedSink = std::function<void(std::span<const PackedPair>)>;

// Pairs read, merged and handed on at once: what a merge holds besides its runs' blocks.
inline constexpr std::size_t kSinkBlockPairs = 1024;
// The blocks each run being merged is read in: at least a page, at most 256 kB.
inline constexpr std::size_t kMinMergeBlockPairs = 256;
inline constexpr std::size_t kMaxMergeBlockPairs = 16384;

// Merges sorted runs held in memory.
void MergeSorted(std::span<const std::span<const PackedPair>> runs, const PackedSink& sink);

// Pairs written to a file at a time when lists are merged into a run (256 kB).
inline constexpr std::size_t kRunBlockPairs = 16384;

// Merges sorted lists into one run at the end of `file`. Throws SpillError.
[[nodiscard]] SpillRun WriteRun(const std::shared_ptr<SpillFile>& file,
                                std::span<const std::span<const PackedPair>> sorted);

// Merges sorted runs in files, reading them in blocks that together hold about
// `memory_bytes` (never less than kMinMergeBlockPairs a run and two runs at a time). When
// the runs are too many for that, groups of them are merged first into longer runs in a
// new temporary file of `folder`, pass after pass, the older files closing as each pass
// ends. Returns the number of such passes. Throws SpillError; pairs given to the sink
// before a failure stay given.
std::size_t MergeSpilled(std::vector<SpillRun> runs, std::size_t memory_bytes,
                         const std::string& folder, const PackedSink& sink);

}  // namespace glanoir
