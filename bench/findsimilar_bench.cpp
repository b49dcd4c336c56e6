// FindSimilar of one item against a collection of kItemCount items that already hold their
// signatures (random 10 x 10 ones, so that no file is read), at threshold 0.9, in pairs/s:
//   FindSimilar       the collection's own search, one item a call
//   CorrelateManyRef  the same 20 000 pairs through the prepared form, one call per probe,
//                     to show what a search over prepared signatures would gain
// The collection is spread over sets of kItemsPerSet items, as a built one is.
//
//   findsimilar_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/serie.h"
#include "collections/serieitem.h"
#include "similarity/bmp.h"
#include "similarity/preparedsignature.h"

namespace {

using glanoir::TBmp;

constexpr int kItemCount = 20000;
constexpr int kItemsPerSet = 100;
constexpr int kProbeCount = 64;
constexpr double kThreshold = 0.9;

// Made in main, so that they leave the global list of collections before it goes.
glanoir::TCollec* g_collection = nullptr;
std::vector<glanoir::TSerieItem*> g_probes;

TBmp RandomSignature(std::mt19937& random) {
  std::vector<std::uint8_t> bytes(TBmp::kBytes);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 256);
  TBmp signature;
  signature.Assign(bytes);
  return signature;
}

void Fill(glanoir::TCollec& collection, glanoir::TCollec& probes) {
  std::mt19937 random(7);
  collection.SignatureSize = 10;
  glanoir::TSerie* set = nullptr;
  for (int i = 0; i < kItemCount; ++i) {
    if (i % kItemsPerSet == 0) {
      set = collection.Adopt(
          std::make_unique<glanoir::TSerie>("", "s" + std::to_string(i / kItemsPerSet) + "_"));
    }
    glanoir::TSerieItem* item = set->Adopt(std::make_unique<glanoir::TSerieItem>(
        set->Prefix + std::to_string(i) + ".jpg", 1, nullptr));
    item->Signature = RandomSignature(random);
  }
  probes.SignatureSize = 10;
  glanoir::TSerie* probe_set = probes.Adopt(std::make_unique<glanoir::TSerie>("", "p"));
  for (int i = 0; i < kProbeCount; ++i) {
    glanoir::TSerieItem* probe = probe_set->Adopt(
        std::make_unique<glanoir::TSerieItem>("p" + std::to_string(i) + ".jpg", 1, nullptr));
    probe->Signature = RandomSignature(random);
    g_probes.push_back(probe);
  }
}

void FindSimilar(benchmark::State& state) {
  std::size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    const glanoir::SimilarMatch match =
        glanoir::FindSimilar(*g_collection, *g_probes[next], kThreshold);
    found += match.item != nullptr;
    next = (next + 1) % g_probes.size();
  }
  benchmark::DoNotOptimize(found);
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kItemCount,
                         benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(FindSimilar)->Unit(benchmark::kMillisecond);

void CorrelateManyRef(benchmark::State& state) {
  std::vector<glanoir::PreparedSignature> prepared;
  prepared.reserve(kItemCount);
  for (glanoir::TSerie* s = g_collection->FirstSet(); s != nullptr;
       s = glanoir::TCollec::NextStored(s)) {
    for (glanoir::TSerieItem* q = s->FirstItem(); q != nullptr;
         q = glanoir::TSerie::NextStored(q)) {
      prepared.emplace_back(q->Signature);
    }
  }
  std::vector<glanoir::PreparedSignature> probes;
  for (const glanoir::TSerieItem* probe : g_probes) probes.emplace_back(probe->Signature);
  std::vector<double> scores(prepared.size());
  std::size_t next = 0;
  for (auto _ : state) {
    glanoir::CorrelateMany(probes[next], prepared, kThreshold, scores);
    benchmark::DoNotOptimize(scores.data());
    next = (next + 1) % probes.size();
  }
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kItemCount,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(CorrelateManyRef)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  glanoir::TCollec collection;
  glanoir::TCollec probes;
  Fill(collection, probes);
  g_collection = &collection;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_collection = nullptr;
  g_probes.clear();
  return 0;
}
