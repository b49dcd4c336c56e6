#include "collections/similarsearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "collections/similarityindex.h"
#include "collections/workerpool.h"

namespace glanoir {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Scores per CorrelateMany call of FindSimilar: the bar rises between calls, but each call
// sets the probe up again and starts reading ahead afresh, which costs a few percent of a
// thousand pairs.
constexpr std::size_t kBatch = 4096;
// The shares of a collection that the threads of FindSimilar take one at a time: at least
// three per thread, so that a thread slowed by other work leaves its part to the others,
// and no larger than kBatch, so that a thread that comes late holds the search back by
// little more than ten microseconds.
constexpr std::size_t kMinChunk = 256;
constexpr std::size_t kChunksPerThread = 3;

// Rows of the pair triangle one thread takes at a time: the first rows are the longest,
// so the last ones taken are short and the threads finish together.
constexpr std::size_t kRowsPerUnit = 32;
// The signatures every row of a unit is scored against in turn while they stay in the
// core's own cache (1024 prepared forms, under half a megabyte), instead of all of them
// streaming in from memory shared by the cores for every row.
constexpr std::size_t kColumnsPerBlock = 1024;

// Scores above the bar are rare: they are looked for a group at a time, by the group's
// greatest score, which takes no branch per score. Scores are never NaN.
constexpr std::size_t kGroup = 8;

static_assert(kGroup == 8, "GroupMax takes eight scores");
inline double GroupMax(const double* scores) {
  double a = std::max(scores[0], scores[1]);
  double b = std::max(scores[2], scores[3]);
  a = std::max(a, std::max(scores[4], scores[5]));
  b = std::max(b, std::max(scores[6], scores[7]));
  return std::max(a, b);
}

unsigned DefaultThreads() {
  static const unsigned cores = UsableCores();
  return cores;
}

unsigned Participants(const SearchThreads& threads, std::uint64_t pairs) {
  const std::uint64_t wanted = threads.count != 0 ? threads.count : DefaultThreads();
  const std::uint64_t per_thread = std::max<std::size_t>(threads.min_pairs_per_thread, 1);
  const std::uint64_t affordable = std::max<std::uint64_t>(pairs / per_thread, 1);
  return static_cast<unsigned>(std::min(wanted, affordable));
}

// Runs the task on the calling thread alone when no other is wanted, so that small
// searches never start the shared workers.
void RunShared(unsigned participants, const std::function<void(unsigned)>& task) {
  if (participants <= 1) {
    task(0);
  } else {
    WorkerPool::Shared().Run(participants, task);
  }
}

struct RangeBest {
  std::size_t position = kNone;
  double score = 0.0;
};

// FindSimilar's walk over positions [begin, end) of the index, the bar starting at the
// threshold.
RangeBest SearchRange(const SimilarityIndex& index, const TSerieItem& item,
                      const PreparedSignature& probe, std::size_t begin, std::size_t end,
                      double threshold) {
  const std::span<TSerieItem* const> items = index.Items();
  const std::span<const PreparedSignature> prepared = index.Prepared();
  const std::span<const std::size_t> others = index.OtherSizes();
  auto other = std::lower_bound(others.begin(), others.end(), begin);
  RangeBest best;
  double bar = threshold;
  std::array<double, kBatch> scores;
  for (std::size_t start = begin; start < end; start += kBatch) {
    const std::size_t count = std::min(kBatch, end - start);
    // A pair that beats the bar is never rejected at a lower threshold, and a rejected
    // one scores at most that threshold: the batch's scores, made at the bar it started
    // with, are compared with the bar as it rises, as one pair at a time would be.
    CorrelateMany(probe, prepared.subspan(start, count), bar, scores);
    for (; other != others.end() && *other < start + count; ++other) {
      scores[*other - start] = items[*other]->Signature.Correlate(item.Signature, nullptr, bar);
    }
    // An item is no match of itself: in a collection searched for its own item, it would
    // score 1.0 and hide every other match.
    const auto take = [&](std::size_t k) {
      if (scores[k] > bar && items[start + k] != &item) {
        best = {start + k, scores[k]};
        bar = scores[k];
      }
    };
    std::size_t k = 0;
    for (; k + kGroup <= count; k += kGroup) {
      if (GroupMax(&scores[k]) > bar) {
        for (std::size_t j = k; j < k + kGroup; ++j) take(j);
      }
    }
    for (; k < count; ++k) take(k);
  }
  return best;
}

// The walk one pair at a time, for a probe whose signature is not TBmp::kBytes long.
SimilarMatch SearchOneByOne(const SimilarityIndex& index, const TSerieItem& item,
                            double threshold) {
  SimilarMatch best;
  double bar = threshold;
  for (TSerieItem* q : index.Items()) {
    if (q == &item) continue;
    const double score = q->Signature.Correlate(item.Signature, nullptr, bar);
    if (score > bar) {
      best = {q, score};
      bar = score;
    }
  }
  return best;
}

// The capacity the threads' lists share, counted in pairs.
class PairBudget {
 public:
  explicit PairBudget(std::size_t bytes) : limit_(bytes / sizeof(PackedPair)) {}
  // Takes `pairs` when they fit in what is left, or anyway when `forced`.
  bool Take(std::size_t pairs, bool forced) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (!forced && (used > limit_ || limit_ - used < pairs)) return false;
    } while (!used_.compare_exchange_weak(used, used + pairs, std::memory_order_relaxed));
    return true;
  }
  void Give(std::size_t pairs) { used_.fetch_sub(pairs, std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// The lists hold their pairs in chunks: the budget then counts the pairs held, not room
// to grow into, and growing copies nothing. A chunk is at most 16 MB, and small enough for
// each thread to hold several within the budget.
constexpr std::size_t kMaxChunkPairs = std::size_t{1} << 20;
constexpr std::size_t kPairChunksPerThread = 8;

std::size_t ChunkPairs(std::size_t memory_bytes, unsigned participants) {
  const std::size_t share = memory_bytes / sizeof(PackedPair) / participants / kPairChunksPerThread;
  return std::clamp(share, kMinPairsPerThread, kMaxChunkPairs);
}

struct PairsShared {
  PairsShared(const PairsMemory& memory, unsigned participants)
      : budget(memory.bytes),
        chunk_pairs(ChunkPairs(memory.bytes, participants)),
        folder(TemporaryFolder(memory.folder)) {}
  PairBudget budget;
  const std::size_t chunk_pairs;
  const std::string folder;
  std::atomic<bool> spilled{false};  // some thread wrote a run: every list ends in runs
  std::atomic<bool> stop{false};     // some thread failed: the others leave their work
};

// What one thread of FindSimilarPairs keeps: the pairs found since its last run, and the
// runs it spilled to its own temporary file when the budget let the list grow no more.
// On cache lines of its own, as each thread writes its own often.
struct alignas(64) Gatherer {
  PairsShared* shared = nullptr;
  std::vector<std::unique_ptr<PackedPair[]>> chunks;
  std::size_t current = 0;     // the chunk being filled, when there are chunks
  PackedPair* next = nullptr;  // the room left in it
  PackedPair* end = nullptr;
  std::shared_ptr<SpillFile> file;  // made with the first run
  std::vector<SpillRun> runs;

  void Add(const PackedPair& pair) {
    if (next == end) [[unlikely]] {
      MakeRoom();
    }
    *next++ = pair;
  }

  // The next chunk: one kept from before the last run, a new one while the budget has
  // room (the first one anyway), else the chunks go to a run and are filled again.
  void MakeRoom() {
    if (!chunks.empty() && current + 1 < chunks.size()) {
      Fill(current + 1);
      return;
    }
    const std::size_t size = shared->chunk_pairs;
    if (shared->budget.Take(size, chunks.empty())) {
      chunks.push_back(std::make_unique_for_overwrite<PackedPair[]>(size));
      Fill(chunks.size() - 1);
      return;
    }
    Sort();
    Spill();
  }

  void Fill(std::size_t chunk) {
    current = chunk;
    next = chunks[chunk].get();
    end = next + shared->chunk_pairs;
  }

  // The pairs held, chunk by chunk.
  std::vector<std::span<PackedPair>> Held() const {
    std::vector<std::span<PackedPair>> held;
    if (chunks.empty()) return held;
    for (std::size_t c = 0; c < current; ++c) {
      held.emplace_back(chunks[c].get(), shared->chunk_pairs);
    }
    if (next != chunks[current].get()) held.emplace_back(chunks[current].get(), next);
    return held;
  }
  bool Empty() const { return chunks.empty() || (current == 0 && next == chunks[0].get()); }

  // Sorts each chunk on its own: the chunks are merged when read or written as a run.
  void Sort() {
    for (const std::span<PackedPair> chunk : Held()) {
      std::sort(chunk.begin(), chunk.end(), PairBefore);
    }
  }

  // Writes the sorted chunks as one run and starts filling them again.
  void Spill() {
    if (!file) file = std::make_shared<SpillFile>(shared->folder);
    const std::vector<std::span<PackedPair>> held = Held();
    const std::vector<std::span<const PackedPair>> sorted(held.begin(), held.end());
    runs.push_back(WriteRun(file, sorted));
    Fill(0);
    shared->spilled.store(true, std::memory_order_relaxed);
  }

  // Gives the chunks' memory back; the runs keep the file open.
  void Release() {
    shared->budget.Give(chunks.size() * shared->chunk_pairs);
    chunks.clear();
    current = 0;
    next = end = nullptr;
    file.reset();
  }
};

// The pairs of rows [first_row, end_row) with every later signature.
void ScoreUnit(std::span<const PreparedSignature> signatures, double threshold,
               std::size_t first_row, std::size_t end_row, std::span<double> scores,
               Gatherer& found) {
  const std::size_t n = signatures.size();
  for (std::size_t column = first_row + 1; column < n; column += kColumnsPerBlock) {
    const std::size_t column_end = std::min(n, column + kColumnsPerBlock);
    for (std::size_t row = first_row; row < end_row && row + 1 < column_end; ++row) {
      const std::size_t begin = std::max(column, row + 1);
      const std::size_t count = column_end - begin;
      CorrelateMany(signatures[row], signatures.subspan(begin, count), threshold, scores);
      // Positions fit in 32 bits: ForEachSimilarPair refuses more signatures.
      const auto take = [&](std::size_t k) {
        if (scores[k] > threshold) {
          found.Add(
              {scores[k], static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(begin + k)});
        }
      };
      std::size_t k = 0;
      for (; k + kGroup <= count; k += kGroup) {
        if (GroupMax(&scores[k]) > threshold) {
          for (std::size_t j = k; j < k + kGroup; ++j) take(j);
        }
      }
      for (; k < count; ++k) take(k);
    }
  }
}

}  // namespace

SimilarMatch FindSimilar(TCollec& collec, TSerieItem& item, double threshold) {
  return FindSimilar(collec, item, threshold, SearchThreads{});
}

SimilarMatch FindSimilar(TCollec& collec, TSerieItem& item, double threshold,
                         SearchThreads threads) {
  EnsureSignature(item);
  if (item.Signature.Empty() || item.Signature.IsUniform()) return {};
  const SimilarityIndex& index = collec.SearchIndex();
  const PreparedSignature& probe = item.Signature.Prepared();
  if (!probe.Valid()) return SearchOneByOne(index, item, threshold);

  const std::size_t n = index.Size();
  const unsigned participants = Participants(threads, n);
  std::vector<RangeBest> results;
  if (participants <= 1) {
    results.push_back(SearchRange(index, item, probe, 0, n, threshold));
  } else {
    const std::size_t chunk =
        std::clamp((n + participants * kChunksPerThread - 1) / (participants * kChunksPerThread),
                   kMinChunk, kBatch);
    const std::size_t chunks = (n + chunk - 1) / chunk;
    results.resize(chunks);
    std::vector<std::atomic<bool>> taken(chunks);
    std::atomic<std::size_t> next{0};
    const auto search = [&](std::size_t c) {
      if (taken[c].exchange(true)) return;
      results[c] =
          SearchRange(index, item, probe, c * chunk, std::min(n, (c + 1) * chunk), threshold);
    };
    RunShared(participants, [&](unsigned participant) {
      // The same shares go to the same thread search after search, so that they are read
      // from that core's own cache rather than from memory shared by all; then whatever
      // is left, of threads that are late or never came.
      for (std::size_t c = participant; c < chunks; c += participants) search(c);
      for (std::size_t c = next++; c < chunks; c = next++) search(c);
    });
  }
  // Each share's best is its first best above the threshold; taken in stored order, the
  // first of the best shares wins, as in a walk of the whole collection.
  SimilarMatch best;
  double bar = threshold;
  for (const RangeBest& share : results) {
    if (share.position != kNone && share.score > bar) {
      best = {index.Items()[share.position], share.score};
      bar = share.score;
    }
  }
  return best;
}

std::vector<SimilarPair> FindSimilarPairs(std::span<const PreparedSignature> signatures,
                                          double threshold, SearchThreads threads,
                                          ProgressPort* progress) {
  std::vector<SimilarPair> pairs;
  // Without a budget nothing is spilled, so nothing can fail but memory.
  const PairsMemory unlimited{std::numeric_limits<std::size_t>::max(), {}};
  const PairsOutcome outcome = ForEachSimilarPair(
      signatures, threshold, unlimited,
      [&](std::span<const SimilarPair> block) {
        pairs.insert(pairs.end(), block.begin(), block.end());
      },
      threads, progress);
  (void)outcome;
  return pairs;
}

PairsOutcome ForEachSimilarPair(std::span<const PreparedSignature> signatures, double threshold,
                                const PairsMemory& memory, const SimilarPairSink& sink,
                                SearchThreads threads, ProgressPort* progress) {
  const std::size_t n = signatures.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("FindSimilarPairs: 2^32 signatures or more");
  }
  if (progress != nullptr) progress->SetMaximum(static_cast<int>(n));
  const std::uint64_t pairs = n < 2 ? 0 : std::uint64_t{n} * (n - 1) / 2;
  const unsigned participants = Participants(threads, pairs);
  const std::size_t units = (n + kRowsPerUnit - 1) / kRowsPerUnit;

  PairsOutcome outcome;
  PairsShared shared(memory, participants);
  std::vector<Gatherer> found(participants);
  for (Gatherer& gatherer : found) gatherer.shared = &shared;
  std::vector<SimilarPair> block;
  const PackedSink packed_sink = [&](std::span<const PackedPair> packed) {
    block.clear();
    for (const PackedPair& pair : packed) block.push_back({pair.score, pair.a, pair.b});
    sink(block);
  };
  try {
    std::atomic<std::size_t> next_unit{0};
    std::atomic<std::size_t> rows_done{0};
    std::size_t rows_shown = 0;
    const auto show_progress = [&](std::size_t rows) {
      if (progress == nullptr) return;
      for (; rows_shown < rows; ++rows_shown) progress->Advance();
    };
    RunShared(participants, [&](unsigned participant) {
      Gatherer& mine = found[participant];
      try {
        std::vector<double> scores(kColumnsPerBlock);
        for (std::size_t u = next_unit++; u < units; u = next_unit++) {
          if (shared.stop.load(std::memory_order_relaxed)) return;
          const std::size_t first_row = u * kRowsPerUnit;
          const std::size_t end_row = std::min(n, first_row + kRowsPerUnit);
          ScoreUnit(signatures, threshold, first_row, end_row, scores, mine);
          const std::size_t done = rows_done += end_row - first_row;
          // Progress belongs to the calling thread.
          if (participant == 0) show_progress(done);
        }
        mine.Sort();
        // The lists of threads that end after the first run are spilled here, together.
        if (shared.spilled.load(std::memory_order_relaxed) && !mine.Empty()) mine.Spill();
      } catch (...) {
        shared.stop.store(true, std::memory_order_relaxed);
        throw;
      }
    });
    show_progress(n);

    if (!shared.spilled.load()) {
      block.reserve(kSinkBlockPairs);
      std::vector<std::span<const PackedPair>> lists;
      for (const Gatherer& gatherer : found) {
        for (const std::span<PackedPair> chunk : gatherer.Held()) lists.emplace_back(chunk);
      }
      MergeSorted(lists, packed_sink);
      return outcome;
    }
    std::vector<SpillRun> runs;
    for (Gatherer& gatherer : found) {
      if (!gatherer.Empty()) gatherer.Spill();
      gatherer.Release();
      runs.insert(runs.end(), gatherer.runs.begin(), gatherer.runs.end());
      gatherer.runs.clear();
    }
    outcome.spilled_runs = runs.size();
    block.reserve(kSinkBlockPairs);
    outcome.merge_passes = MergeSpilled(std::move(runs), memory.bytes, shared.folder, packed_sink);
  } catch (const SpillError& error) {
    outcome.failure = error;
  }
  return outcome;
}

}  // namespace glanoir
