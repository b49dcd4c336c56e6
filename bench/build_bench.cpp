// Building a collection. At start, writes 2 000 photo-like JPEGs of about one megapixel
// (1152 x 864, our own encoder) into a temporary folder; then
//   Build/workers:N             files/s and MB/s of digest, without signatures
//   BuildSignatures/workers:N   the same with signatures
// N = 1 is the sequential build; 0 is one worker per processor. Times are real time.
//
//   build_bench [benchmark options] [--pictures=N] [--picture_folder=DIR]
//   --picture_folder writes the pictures into DIR, reusing those already there (as
//   signature_bench --picture_folder leaves them, so that other tools can be measured on
//   the same files), and leaves DIR in place.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdio>
#include <string>

#include "collections/collectionbuild.h"
#include "platform/picturecodec.h"
#include "bench/benchpictures.h"
#include "support/console.h"
#include "support/consoleviews.h"

namespace {

glanoir::bench::PictureOptions picture_options{2000, {}};

const glanoir::bench::PictureFolder& Pictures() {
  static const glanoir::bench::PictureFolder folder(picture_options, "glanoir-build-bench");
  return folder;
}

void RunBuild(benchmark::State& state, bool signatures) {
  const auto workers = static_cast<unsigned>(state.range(0));
  glanoir::MemoryPlainView quiet(1);
  glanoir::MainConsole.AttachMemo(&quiet);
  for (auto _ : state) {
    glanoir::TCollec collec;
    collec.SignatureSize = signatures ? 10 : 0;
    glanoir::Build(collec, Pictures().Path(), ".jpg,", workers);
    benchmark::DoNotOptimize(collec.Count());
  }
  glanoir::MainConsole.Detach();
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(Pictures().Files().size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(
      Pictures().TotalBytes() / 1e6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void Build(benchmark::State& state) { RunBuild(state, false); }
void BuildSignatures(benchmark::State& state) { RunBuild(state, true); }

BENCHMARK(Build)->ArgName("workers")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BuildSignatures)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  glanoir::bench::TakePictureOptions(argc, argv, picture_options);
  if (Pictures().Files().empty()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
