// Similarity searches spread over the cores: the most similar item of a collection
// (FindSimilar with a say in its threads) and every similar pair of a list of signatures,
// in memory or, past a budget, sorted through temporary files.
// Threads come from WorkerPool::Shared(); results never depend on how many take part.
// Called on one thread at a time per collection, like the rest of the collections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/pairspill.h"
#include "collections/ports.h"
#include "similarity/preparedsignature.h"

namespace glanoir {

// Work of fewer pairs than this per thread stays on the calling thread. Handing work to a
// worker costs a few microseconds, but a worker that the system puts aside while it holds
// a share keeps the whole search waiting: on a busy machine, threads only pay for shares
// of some tens of microseconds (this many pairs).
inline constexpr std::size_t kMinPairsPerSearchThread = 8192;

struct SearchThreads {
  unsigned count = 0;  // 0: one per usable core
  // Fewer threads take part when each would score fewer pairs than this (at least 1).
  std::size_t min_pairs_per_thread = kMinPairsPerSearchThread;
};

// FindSimilar of collection.h (the same result, by the same rules) on at most
// `threads.count` threads.
[[nodiscard]] SimilarMatch FindSimilar(TCollec& collec, TSerieItem& item, double threshold,
                                       SearchThreads threads);

struct SimilarPair {
  double score = 0.0;
  std::size_t a = 0;  // positions in the signatures searched, a < b
  std::size_t b = 0;
};

// Every pair a < b of `signatures` whose CorrelatePrepared score is strictly above
// `threshold`, highest score first, then by a, then by b. With `progress`, its maximum
// becomes the number of signatures and it advances once per signature, on the calling
// thread. All in memory: 24 bytes a pair returned, 16 more while searching (no budget).
[[nodiscard]] std::vector<SimilarPair> FindSimilarPairs(
    std::span<const PreparedSignature> signatures, double threshold, SearchThreads threads = {},
    ProgressPort* progress = nullptr);

// The memory ForEachSimilarPair keeps found pairs in, 16 bytes each.
inline constexpr std::size_t kDefaultPairsMemory = std::size_t{512} << 20;

struct PairsMemory {
  // The pairs held at once. Past it, they are sorted in runs spilled to temporary files
  // and merged back. Whatever the budget, each searching thread may hold
  // kMinPairsPerThread pairs and each run merged kMinMergeBlockPairs (4 kB each); a
  // thread writing a run and the merge hand pairs on through blocks of their own
  // (kRunBlockPairs, kSinkBlockPairs).
  std::size_t bytes = kDefaultPairsMemory;
  std::string folder;  // of the temporary files; empty: $TMPDIR, else /tmp
};

// The pairs a searching thread may hold whatever the budget.
inline constexpr std::size_t kMinPairsPerThread = 256;

struct PairsOutcome {
  // A temporary file that could not be made, written or read back: the search stopped
  // there, and the sink may have had some of the pairs.
  std::optional<SpillError> failure;
  std::size_t spilled_runs = 0;  // sorted runs written while searching
  std::size_t merge_passes = 0;  // passes that merged runs into longer ones before the last
};

// Receives the pairs in order, a block at a time, on the calling thread.
using SimilarPairSink = std::function<void(std::span<const SimilarPair>)>;

// The pairs of FindSimilarPairs, in the same order, given to `sink` as they are merged,
// within `memory`; what the sink throws, and std::bad_alloc, is thrown here once every
// thread has stopped. Throws std::length_error for 2^32 signatures or more.
[[nodiscard]] PairsOutcome ForEachSimilarPair(std::span<const PreparedSignature> signatures,
                                              double threshold, const PairsMemory& memory,
                                              const SimilarPairSink& sink,
                                              SearchThreads threads = {},
                                              ProgressPort* progress = nullptr);

}  // namespace glanoir
