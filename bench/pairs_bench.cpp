// Every similar pair of signatures that all resemble each other (one random picture and
// variants of it), so that every pair is found: the time and peak memory of
// ForEachSimilarPair, what `glanoir-cli collection pairs` runs.
//   PairsAllAlike/signatures:N/memory_MB:M  N signatures; M megabytes of budget, 0 for
//                     all in memory (no budget)
// Counters: pairs found, peak_rss_MB (the peak resident memory of the search, the peak
// being reset before it through /proc/self/clear_refs), rss_before_MB (what the process
// held before it: the signatures above all), spilled_runs and merge_passes.
// Each runs once: 50 000 signatures make 1.25 billion pairs, 20 GB of temporary files.
//
//   pairs_bench [benchmark options]
//   pairs_bench --write_index=PATH --signatures=N
//     writes instead the index of a collection of N such signatures (its root and files
//     need not exist), for measuring the tool itself.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "collections/collectionindex.h"
#include "collections/serie.h"
#include "collections/serieitem.h"
#include "collections/similarsearch.h"
#include "similarity/bmp.h"
#include "similarity/preparedsignature.h"

namespace {

using glanoir::PreparedSignature;
using glanoir::TBmp;

constexpr double kThreshold = 0.9;
constexpr int kNoise = 24;  // each byte of a variant moves by up to this much
constexpr int kItemsPerSet = 100;

// The base picture and `count` variants of it, the same for the same count.
std::vector<TBmp> AllAlike(std::size_t count) {
  std::mt19937 random(17);
  std::vector<std::uint8_t> base(TBmp::kBytes);
  for (std::uint8_t& b : base) b = static_cast<std::uint8_t>(random() % 256);
  std::vector<TBmp> signatures(count);
  std::vector<std::uint8_t> bytes(TBmp::kBytes);
  for (TBmp& signature : signatures) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const int moved = base[i] + static_cast<int>(random() % (2 * kNoise + 1)) - kNoise;
      bytes[i] = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
    }
    signature.Assign(bytes);
  }
  return signatures;
}

// The peak resident memory (VmHWM) from now on is what PeakMegabytes reports. getrusage's
// ru_maxrss is the peak of the whole process, which the benchmarks before this one set.
// What malloc kept of the benchmarks before goes back to the system first, or it would
// count as this one's.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
}

// A field of /proc/self/status in megabytes, or -1.
double StatusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string name = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size())) / 1024.0;  // kB
  }
  return -1;
}

double PeakMegabytes() {
  const double peak = StatusMegabytes("VmHWM");
  if (peak >= 0) return peak;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void PairsAllAlike(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto megabytes = static_cast<std::size_t>(state.range(1));
  std::vector<PreparedSignature> prepared;
  {
    const std::vector<TBmp> signatures = AllAlike(count);
    prepared.reserve(count);
    for (const TBmp& signature : signatures) prepared.emplace_back(signature);
  }
  glanoir::PairsMemory memory;
  memory.bytes = megabytes == 0 ? std::numeric_limits<std::size_t>::max() : megabytes << 20;
  std::uint64_t pairs = 0;
  double checksum = 0;
  glanoir::PairsOutcome outcome;
  ResetPeakMemory();
  const double before = StatusMegabytes("VmRSS");
  for (auto _ : state) {
    pairs = 0;
    outcome = glanoir::ForEachSimilarPair(
        prepared, kThreshold, memory, [&](std::span<const glanoir::SimilarPair> block) {
          pairs += block.size();
          checksum += block.front().score + static_cast<double>(block.back().b);
        });
    if (outcome.failure) state.SkipWithError(outcome.failure->what());
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["peak_rss_MB"] = PeakMegabytes();
  state.counters["rss_before_MB"] = before;
  state.counters["spilled_runs"] = static_cast<double>(outcome.spilled_runs);
  state.counters["merge_passes"] = static_cast<double>(outcome.merge_passes);
}
BENCHMARK(PairsAllAlike)
    ->ArgNames({"signatures", "memory_MB"})
    ->Args({10000, 0})
    ->Args({10000, 512})
    ->Args({10000, 16})
    ->Args({50000, 512})
    ->Args({50000, 64})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The collection index of `count` signatures that all resemble each other.
int WriteIndex(const std::string& path, std::size_t count) {
  glanoir::TCollec collection;
  collection.SignatureSize = 10;
  collection.Root = "/collection";
  glanoir::TSerie* set = nullptr;
  const std::vector<TBmp> signatures = AllAlike(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kItemsPerSet == 0) {
      set = collection.Adopt(
          std::make_unique<glanoir::TSerie>("", "s" + std::to_string(i / kItemsPerSet) + "_"));
    }
    glanoir::TSerieItem* item = set->Adopt(std::make_unique<glanoir::TSerieItem>(
        set->Prefix + std::to_string(i) + ".jpg", 1, nullptr));
    item->Signature = signatures[i];
  }
  return glanoir::WriteIndexAs(collection, path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string index;
  std::size_t count = 10000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write_index=", 14) == 0) index = argv[i] + 14;
    if (std::strncmp(argv[i], "--signatures=", 13) == 0) count = std::stoul(argv[i] + 13);
  }
  if (!index.empty()) return WriteIndex(index, count);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
