// Similarity searches spread over the cores: the most similar item of a collection
// (FindSimilar with a say in its threads) and every similar pair of a list of signatures.
// Threads come from WorkerPool::Shared(); results never depend on how many take part.
// Called on one thread at a time per collection, like the rest of the collections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "collections/collection.h"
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
// thread.
[[nodiscard]] std::vector<SimilarPair> FindSimilarPairs(
    std::span<const PreparedSignature> signatures, double threshold, SearchThreads threads = {},
    ProgressPort* progress = nullptr);

}  // namespace glanoir
