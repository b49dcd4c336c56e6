// Similarity searches over kItemCount items that already hold their signatures (random
// 10 x 10 ones, so that no file is read), at threshold 0.9, in pairs/s:
//   FindSimilar       the collection's own search, one item a call, threads as it chooses
//   FindSimilarOn     the same on exactly N threads (real time)
//   FindSimilarLargeOn  the same over kLargeItemCount items
//   FindSimilarAfterChange  the same, one item of the collection changing its signature
//                     before each call, which the search index prepares again in place
//   FindSimilarAfterMove  the same, one item moving between the first two sets before each
//                     call, so that every call rebuilds the search index (moving the forms
//                     of those two sets only)
//   FindSimilarAfterFarMove  the same between the first set and the last (all the forms
//                     between move)
//   CorrelateManyRef  the same 20 000 pairs through the prepared form, one call per probe,
//                     one thread: what a search over prepared signatures can reach
//   CorrelateManyOn   N threads that each score probes against their own share of the
//                     collection's prepared signatures for 200 ms, sharing nothing: what
//                     the cores give together, the ceiling of any search's scaling
//   AllPairs          every pair of the collection (FindSimilarPairs) on N threads
//   AllPairsWithCopies  the same over signatures that come in groups of near copies, so
//                     that tens of thousands of pairs are found, sorted and returned
// The collection is spread over sets of kItemsPerSet items, as a built one is.
//
//   findsimilar_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "collections/collection.h"
#include "collections/serie.h"
#include "collections/serieitem.h"
#include "collections/similarsearch.h"
#include "collections/workerpool.h"
#include "similarity/bmp.h"
#include "similarity/preparedsignature.h"

namespace {

using glanoir::PreparedSignature;
using glanoir::TBmp;

constexpr int kItemCount = 20000;
constexpr int kLargeItemCount = 200000;
constexpr int kItemsPerSet = 100;
constexpr int kProbeCount = 64;
constexpr double kThreshold = 0.9;
// Near copies: each group is one random signature and variants of it.
constexpr int kCopiesPerGroup = 5;
constexpr int kCopyNoise = 24;  // each byte moves by up to this much

// Made in main, so that they leave the global list of collections before it goes.
glanoir::TCollec* g_collection = nullptr;
std::vector<glanoir::TSerieItem*> g_probes;
std::unique_ptr<glanoir::TCollec> g_large;  // made by the first benchmark that needs it

TBmp RandomSignature(std::mt19937& random) {
  std::vector<std::uint8_t> bytes(TBmp::kBytes);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 256);
  TBmp signature;
  signature.Assign(bytes);
  return signature;
}

void FillItems(glanoir::TCollec& collection, int count, std::mt19937& random) {
  collection.SignatureSize = 10;
  glanoir::TSerie* set = nullptr;
  for (int i = 0; i < count; ++i) {
    if (i % kItemsPerSet == 0) {
      set = collection.Adopt(
          std::make_unique<glanoir::TSerie>("", "s" + std::to_string(i / kItemsPerSet) + "_"));
    }
    glanoir::TSerieItem* item = set->Adopt(std::make_unique<glanoir::TSerieItem>(
        set->Prefix + std::to_string(i) + ".jpg", 1, nullptr));
    item->Signature = RandomSignature(random);
  }
}

void Fill(glanoir::TCollec& collection, glanoir::TCollec& probes) {
  std::mt19937 random(7);
  FillItems(collection, kItemCount, random);
  probes.SignatureSize = 10;
  glanoir::TSerie* probe_set = probes.Adopt(std::make_unique<glanoir::TSerie>("", "p"));
  for (int i = 0; i < kProbeCount; ++i) {
    glanoir::TSerieItem* probe = probe_set->Adopt(
        std::make_unique<glanoir::TSerieItem>("p" + std::to_string(i) + ".jpg", 1, nullptr));
    probe->Signature = RandomSignature(random);
    g_probes.push_back(probe);
  }
}

glanoir::TCollec& Large() {
  if (!g_large) {
    g_large = std::make_unique<glanoir::TCollec>();
    std::mt19937 random(13);
    FillItems(*g_large, kLargeItemCount, random);
    // Searches are timed, not the making of the index.
    (void)g_large->SearchIndex();
  }
  return *g_large;
}

std::vector<PreparedSignature> CollectionSignatures() {
  std::vector<PreparedSignature> prepared;
  prepared.reserve(kItemCount);
  for (glanoir::TSerie* s = g_collection->FirstSet(); s != nullptr;
       s = glanoir::TCollec::NextStored(s)) {
    for (glanoir::TSerieItem* q = s->FirstItem(); q != nullptr;
         q = glanoir::TSerie::NextStored(q)) {
      prepared.emplace_back(q->Signature);
    }
  }
  return prepared;
}

std::vector<PreparedSignature> SignaturesWithCopies() {
  std::mt19937 random(11);
  std::vector<PreparedSignature> prepared;
  prepared.reserve(kItemCount);
  std::vector<std::uint8_t> bytes(TBmp::kBytes);
  while (prepared.size() < kItemCount) {
    const TBmp base = RandomSignature(random);
    prepared.emplace_back(base);
    for (int c = 1; c < kCopiesPerGroup && prepared.size() < kItemCount; ++c) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int moved =
            base.Bytes()[i] + static_cast<int>(random() % (2 * kCopyNoise + 1)) - kCopyNoise;
        bytes[i] = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
      }
      TBmp copy;
      copy.Assign(bytes);
      prepared.emplace_back(copy);
    }
  }
  // Copies spread over the collection, as files of one picture filed at different times.
  std::shuffle(prepared.begin(), prepared.end(), random);
  return prepared;
}

void CountPairs(benchmark::State& state, double pairs_per_iteration) {
  state.counters["pairs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * pairs_per_iteration, benchmark::Counter::kIsRate);
}

void SearchWith(benchmark::State& state, glanoir::TCollec& collection,
                glanoir::SearchThreads threads) {
  std::size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    const glanoir::SimilarMatch match =
        glanoir::FindSimilar(collection, *g_probes[next], kThreshold, threads);
    found += match.item != nullptr;
    next = (next + 1) % g_probes.size();
  }
  benchmark::DoNotOptimize(found);
  CountPairs(state, static_cast<double>(collection.ItemCount()));
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void FindSimilar(benchmark::State& state) { SearchWith(state, *g_collection, {}); }
BENCHMARK(FindSimilar)->UseRealTime()->Unit(benchmark::kMicrosecond);

void FindSimilarOn(benchmark::State& state) {
  SearchWith(state, *g_collection, {static_cast<unsigned>(state.range(0)), 1});
}

void FindSimilarLargeOn(benchmark::State& state) {
  SearchWith(state, Large(), {static_cast<unsigned>(state.range(0)), 1});
}

void FindSimilarAfterChange(benchmark::State& state) {
  glanoir::TSerieItem* changing = g_collection->FirstSet()->FirstItem();
  const TBmp kept = changing->Signature;
  std::size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    changing->Signature = kept;
    const glanoir::SimilarMatch match =
        glanoir::FindSimilar(*g_collection, *g_probes[next], kThreshold);
    found += match.item != nullptr;
    next = (next + 1) % g_probes.size();
  }
  benchmark::DoNotOptimize(found);
  CountPairs(state, kItemCount);
}
BENCHMARK(FindSimilarAfterChange)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Moves an item between the first set and the other before each search, and back the
// next time: the order changes, the items stay.
void SearchAfterMoves(benchmark::State& state, glanoir::TSerie& other) {
  glanoir::TSerie* first = g_collection->FirstSet();
  std::size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    glanoir::TSerie* to = next % 2 == 0 ? &other : first;
    glanoir::TSerieItem* moved =
        next % 2 == 0 ? first->FirstItem() : static_cast<glanoir::TSerieItem*>(other.Last());
    (void)to->Adopt(glanoir::DblCollection2::Detach(moved));
    const glanoir::SimilarMatch match =
        glanoir::FindSimilar(*g_collection, *g_probes[next % g_probes.size()], kThreshold);
    found += match.item != nullptr;
    ++next;
  }
  benchmark::DoNotOptimize(found);
  CountPairs(state, kItemCount);
}

void FindSimilarAfterMove(benchmark::State& state) {
  SearchAfterMoves(state, *glanoir::TCollec::NextStored(g_collection->FirstSet()));
}
BENCHMARK(FindSimilarAfterMove)->UseRealTime()->Unit(benchmark::kMicrosecond);

void FindSimilarAfterFarMove(benchmark::State& state) {
  SearchAfterMoves(state, *static_cast<glanoir::TSerie*>(g_collection->Last()));
}
BENCHMARK(FindSimilarAfterFarMove)->UseRealTime()->Unit(benchmark::kMicrosecond);

void CorrelateManyRef(benchmark::State& state) {
  const std::vector<PreparedSignature> prepared = CollectionSignatures();
  std::vector<PreparedSignature> probes;
  for (const glanoir::TSerieItem* probe : g_probes) probes.emplace_back(probe->Signature);
  std::vector<double> scores(prepared.size());
  std::size_t next = 0;
  for (auto _ : state) {
    glanoir::CorrelateMany(probes[next], prepared, kThreshold, scores);
    benchmark::DoNotOptimize(scores.data());
    next = (next + 1) % probes.size();
  }
  CountPairs(state, kItemCount);
}
BENCHMARK(CorrelateManyRef)->Unit(benchmark::kMicrosecond);

void CorrelateManyOn(benchmark::State& state) {
  static const std::vector<PreparedSignature> prepared = CollectionSignatures();
  const auto threads = static_cast<std::size_t>(state.range(0));
  constexpr auto kWindow = std::chrono::milliseconds(200);
  double pairs = 0;
  for (auto _ : state) {
    // Pairs scored by all the threads in a fixed time once all of them run: a thread that
    // the system sets aside for a while scores less, but holds no one back.
    std::atomic<std::size_t> ready{0};
    std::atomic<bool> go{false};
    std::atomic<std::size_t> scored{0};
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        const std::size_t begin = prepared.size() * t / threads;
        const std::size_t end = prepared.size() * (t + 1) / threads;
        const std::span<const PreparedSignature> share =
            std::span(prepared).subspan(begin, end - begin);
        std::vector<double> scores(share.size());
        ++ready;
        while (!go.load()) {
        }
        const auto stop = std::chrono::steady_clock::now() + kWindow;
        std::size_t mine = 0;
        for (std::size_t round = 0; std::chrono::steady_clock::now() < stop; ++round) {
          glanoir::CorrelateMany(prepared[round % prepared.size()], share, kThreshold, scores);
          benchmark::DoNotOptimize(scores.data());
          mine += share.size();
        }
        scored += mine;
      });
    }
    while (ready.load() < threads) {
    }
    go = true;
    workers.clear();
    pairs += static_cast<double>(scored.load());
    state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
  }
  state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
}

void PairsOf(benchmark::State& state, const std::vector<PreparedSignature>& prepared) {
  const glanoir::SearchThreads threads{static_cast<unsigned>(state.range(0)), 1};
  std::size_t found = 0;
  for (auto _ : state) {
    found = glanoir::FindSimilarPairs(prepared, kThreshold, threads).size();
  }
  const double n = static_cast<double>(prepared.size());
  CountPairs(state, n * (n - 1) / 2);
  state.counters["pairs/s/thread"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n * (n - 1) / 2 /
                             static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found);
}

void AllPairs(benchmark::State& state) {
  static const std::vector<PreparedSignature> prepared = CollectionSignatures();
  PairsOf(state, prepared);
}

void AllPairsWithCopies(benchmark::State& state) {
  static const std::vector<PreparedSignature> prepared = SignaturesWithCopies();
  PairsOf(state, prepared);
}

// 1, 2, 4, 8 threads and every usable core.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  const int cores = static_cast<int>(glanoir::UsableCores());
  for (int threads = 1; threads < cores; threads *= 2) benchmark->Arg(threads);
  benchmark->Arg(cores);
}

BENCHMARK(FindSimilarOn)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FindSimilarLargeOn)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CorrelateManyOn)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AllPairs)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AllPairsWithCopies)
    ->ArgName("threads")
    ->Apply(ThreadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  glanoir::TCollec collection;
  glanoir::TCollec probes;
  Fill(collection, probes);
  (void)collection.SearchIndex();
  g_collection = &collection;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_large.reset();
  g_collection = nullptr;
  g_probes.clear();
  return 0;
}
