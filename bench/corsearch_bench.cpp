// The correlation window's search (the model, without widgets) over a collection of
// kItemCount images in sets of kItemsPerSet that already hold their signatures (random
// 10 x 10 ones), threshold 0.9:
//   PauseToPause   mode 1 ("set per set") with one similar pair planted in every other
//                  set, about one in 10 000 pairs visited: the time from one pause to the
//                  next similar pair, one step a repetition (read the median)
//   FusionPairs    mode 2 over the same collection without similar pairs: the time of
//                  kFusionChunk pairs, the search walking every image after the left one
// Each run reports the pairs visited by the step.
//
//   corsearch_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "similarity/bmp.h"
#include "window/corsearch.h"

namespace {

using glanoir::CorOutcome;
using glanoir::CorSearch;

constexpr int kItemCount = 20000;
constexpr int kItemsPerSet = 100;
constexpr double kThreshold = 0.9;
constexpr std::size_t kFusionChunk = 10000;

struct Fixture {
  std::unique_ptr<glanoir::TCollec> collec;
  CorSearch search;
};

// No file is read: every item holds its signature, and the steps measured delete nothing.
std::unique_ptr<glanoir::TCollec> MakeCollection(bool plant_pairs) {
  auto collec = std::make_unique<glanoir::TCollec>();
  collec->Root = "/nonexistent/bench";
  collec->SignatureSize = 10;
  std::mt19937 random(12345);
  std::vector<std::uint8_t> bytes(glanoir::TBmp::kBytes);
  for (int s = 0; s < kItemCount / kItemsPerSet; ++s) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "set%04d_", s);
    glanoir::TSerie* set = collec->Adopt(std::make_unique<glanoir::TSerie>("", prefix));
    std::vector<std::uint8_t> twin;
    for (int i = 0; i < kItemsPerSet; ++i) {
      auto item = std::make_unique<glanoir::TSerieItem>(
          std::string(prefix) + std::to_string(i + 1) + ".jpg", 1000 + i, nullptr);
      item->Number = i + 1;
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 256);
      if (i == 10) twin = bytes;
      // Every other set: its 60th image is the same picture as its 11th.
      if (plant_pairs && s % 2 == 0 && i == 59) bytes = twin;
      item->Signature.Assign(bytes);
      (void)set->Adopt(std::move(item));
    }
  }
  return collec;
}

Fixture& Planted() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    f->collec = MakeCollection(true);
    f->search.Open(f->collec.get());
    (void)f->search.Start(1);
    return f;
  }();
  return *fixture;
}

Fixture& Unplanted() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    f->collec = MakeCollection(false);
    f->search.Open(f->collec.get());
    (void)f->search.Start(2);
    // The first pass makes every prepared form; the steps measure searching alone.
    (void)f->search.Run(kThreshold, kFusionChunk);
    return f;
  }();
  return *fixture;
}

void PauseToPause(benchmark::State& state) {
  Fixture& f = Planted();
  for (auto _ : state) {
    const std::uint64_t before = f.search.PairsCompared();
    const CorOutcome outcome = f.search.Run(kThreshold, SIZE_MAX);
    if (outcome != CorOutcome::kPaused) state.SkipWithError("the search did not pause");
    state.counters["pairs"] = static_cast<double>(f.search.PairsCompared() - before);
  }
}

void FusionPairs(benchmark::State& state) {
  Fixture& f = Unplanted();
  for (auto _ : state) {
    if (f.search.Run(kThreshold, kFusionChunk) != CorOutcome::kYield) {
      state.SkipWithError("the search did not go on");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFusionChunk));
}

// One step a repetition, 20 repetitions: the median is the figure. The first step also
// makes the prepared forms of the collection, as a first search after opening does.
BENCHMARK(PauseToPause)->Iterations(1)->Repetitions(21)->Unit(benchmark::kMillisecond);
BENCHMARK(FusionPairs)->Iterations(1)->Repetitions(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
