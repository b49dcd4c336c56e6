// Signatures and their correlation. At start, writes kPictureCount photo-like JPEGs of about
// one megapixel (1152 x 864, our own encoder at quality 75) into a temporary folder; then
//   Signature        files/s and MB/s of TBmp::Load over those files, one thread (per core)
//   SignatureFull    the same reduction from a full-size decode, to show what DCT scaling saves
//   Correlate*       pairs/s of one signature against 20 000 random ones, one thread:
//                    TBmp::Correlate, the prepared form one pair a call (CorrelatePrepared)
//                    and many a call (CorrelateMany) with each kernel, at threshold 0.9
//                    (most pairs end on blue) and 0 (every channel computed)
//   AllPairs         pairs/s of every pair of the 20 000, on 1 ... N threads (real time)
//
//   signature_bench [benchmark options] [--pictures=N] [--picture_folder=DIR]
//   --picture_folder writes the pictures into DIR and leaves them there, so that other
//   tools (and build_bench --picture_folder) can be measured on the same files; pictures
//   already there under their names are reused.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchpictures.h"
#include "platform/picturecodec.h"
#include "similarity/bmp.h"
#include "similarity/preparedsignature.h"

namespace {

using glanoir::Bgr;
using glanoir::Bitmap24;
using glanoir::CorrelationKernel;
using glanoir::PreparedSignature;
using glanoir::TBmp;

namespace bench = glanoir::bench;

constexpr std::size_t kSignatureCount = 20000;
bench::PictureOptions picture_options;

const bench::PictureFolder& Pictures() {
  static const bench::PictureFolder folder(picture_options, "glanoir-signature-bench");
  return folder;
}

void Signature(benchmark::State& state) {
  const bench::PictureFolder& pictures = Pictures();
  if (pictures.Files().empty()) {
    state.SkipWithError("no pictures");
    return;
  }
  std::size_t next = 0;
  TBmp signature;
  for (auto _ : state) {
    signature.Load(pictures.Files()[next], TBmp::kSide, TBmp::kSide);
    benchmark::DoNotOptimize(signature.Bytes().data());
    next = (next + 1) % pictures.Files().size();
  }
  const double per_file = pictures.TotalBytes() / pictures.Files().size();
  state.counters["files/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(state.iterations() * per_file / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(Signature)->Unit(benchmark::kMillisecond);

void SignatureFull(benchmark::State& state) {
  const bench::PictureFolder& pictures = Pictures();
  if (pictures.Files().empty()) {
    state.SkipWithError("no pictures");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const glanoir::DecodeResult full =
        glanoir::DecodePictureFile(glanoir::PictureFormat::kJpeg, pictures.Files()[next]);
    if (!full) {
      state.SkipWithError(full.error.c_str());
      break;
    }
    std::optional<Bitmap24> reduced = full.picture->StretchTo(TBmp::kSide, TBmp::kSide);
    benchmark::DoNotOptimize(reduced->Bytes().data());
    next = (next + 1) % pictures.Files().size();
  }
  state.counters["files/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(SignatureFull)->Unit(benchmark::kMillisecond);

const std::vector<TBmp>& RandomSignatures() {
  static const std::vector<TBmp> signatures = [] {
    std::mt19937 random(7);
    std::vector<TBmp> result(kSignatureCount);
    std::vector<std::uint8_t> bytes(TBmp::kBytes);
    for (TBmp& signature : result) {
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 256);
      signature.Assign(bytes);
    }
    return result;
  }();
  return signatures;
}

const std::vector<PreparedSignature>& PreparedSignatures() {
  static const std::vector<PreparedSignature> prepared(RandomSignatures().begin(),
                                                       RandomSignatures().end());
  return prepared;
}

double Threshold(const benchmark::State& state) { return state.range(0) / 100.0; }

void CorrelateDirect(benchmark::State& state) {
  const std::vector<TBmp>& signatures = RandomSignatures();
  const double threshold = Threshold(state);
  std::size_t row = 0;
  double total = 0;
  for (auto _ : state) {
    const TBmp& a = signatures[row];
    for (const TBmp& b : signatures) total += a.Correlate(b, nullptr, threshold);
    row = (row + 1) % signatures.size();
  }
  benchmark::DoNotOptimize(total);
  state.counters["pairs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * signatures.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(CorrelateDirect)->ArgName("threshold%")->Arg(90)->Arg(0)->Unit(benchmark::kMillisecond);

// One pair per call, as a search that raises its threshold after every better score does.
void CorrelatePair(benchmark::State& state) {
  const std::vector<PreparedSignature>& prepared = PreparedSignatures();
  const double threshold = Threshold(state);
  std::size_t row = 0;
  double total = 0;
  for (auto _ : state) {
    const PreparedSignature& a = prepared[row];
    for (const PreparedSignature& b : prepared)
      total += glanoir::CorrelatePrepared(a, b, threshold);
    row = (row + 1) % prepared.size();
  }
  benchmark::DoNotOptimize(total);
  state.counters["pairs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * prepared.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(CorrelatePair)->ArgName("threshold%")->Arg(90)->Arg(0)->Unit(benchmark::kMillisecond);

void CorrelateManyWith(benchmark::State& state, CorrelationKernel kernel) {
  if (!glanoir::CorrelationKernelAvailable(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  const std::vector<PreparedSignature>& prepared = PreparedSignatures();
  const double threshold = Threshold(state);
  std::vector<double> scores(prepared.size());
  std::size_t row = 0;
  for (auto _ : state) {
    glanoir::CorrelateMany(kernel, prepared[row], prepared, threshold, scores);
    benchmark::DoNotOptimize(scores.data());
    row = (row + 1) % prepared.size();
  }
  state.counters["pairs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * prepared.size()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(CorrelateManyWith, Portable, CorrelationKernel::kPortable)
    ->ArgName("threshold%")
    ->Arg(90)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CorrelateManyWith, Sse2, CorrelationKernel::kSse2)
    ->ArgName("threshold%")
    ->Arg(90)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CorrelateManyWith, Avx2, CorrelationKernel::kAvx2)
    ->ArgName("threshold%")
    ->Arg(90)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// Every pair once (i < j), rows dealt to the threads one at a time; counts the pairs that
// score above the threshold so that the work cannot be skipped.
void AllPairs(benchmark::State& state) {
  const std::vector<PreparedSignature>& prepared = PreparedSignatures();
  const double threshold = 0.9;
  const auto threads = static_cast<int>(state.range(0));
  std::atomic<long> similar{0};
  for (auto _ : state) {
    std::atomic<std::size_t> next_row{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::vector<double> scores(prepared.size());
        long found = 0;
        const std::span<const PreparedSignature> all(prepared);
        for (std::size_t i = next_row++; i < prepared.size(); i = next_row++) {
          const std::span<const PreparedSignature> later = all.subspan(i + 1);
          glanoir::CorrelateMany(prepared[i], later, threshold, scores);
          for (std::size_t j = 0; j < later.size(); ++j) found += scores[j] > threshold;
        }
        similar += found;
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  const double pairs = static_cast<double>(prepared.size()) * (prepared.size() - 1) / 2;
  state.counters["pairs/s"] = benchmark::Counter(pairs * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["pairs/s/thread"] = benchmark::Counter(
      pairs * static_cast<double>(state.iterations()) / threads, benchmark::Counter::kIsRate);
  state.counters["similar"] = static_cast<double>(similar.load()) / state.iterations();
}
BENCHMARK(AllPairs)
    ->ArgName("threads")
    ->DenseRange(1, 1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::TakePictureOptions(argc, argv, picture_options);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
