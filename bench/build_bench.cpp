// Building a collection. At start, writes kPictureCount photo-like JPEGs of about one
// megapixel (1152 x 864, our own encoder) into a temporary folder; then
//   Build/workers:N             files/s and MB/s of digest, without signatures
//   BuildSignatures/workers:N   the same with signatures
// N = 1 is the sequential build; 0 is one worker per processor. Times are real time.
//
//   build_bench [benchmark options] [--pictures=N] [--picture_folder=DIR]
//   --picture_folder builds DIR as it stands when it already holds ".jpg" files (those of
//   signature_bench --picture_folder, so that other tools can be measured on the same
//   files), else writes the pictures into it; either way DIR is left in place.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "collections/collectionbuild.h"
#include "platform/picturecodec.h"
#include "support/console.h"
#include "support/consoleviews.h"

namespace {

int kPictureCount = 2000;
std::string g_folder;
bool g_keep_folder = false;
double g_bytes = 0;

// Counts the ".jpg" files directly in g_folder and their bytes; false when there are none.
bool CountExistingPictures() {
  std::error_code error;
  int count = 0;
  double bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != ".jpg") continue;
    ++count;
    bytes += static_cast<double>(entry.file_size(error));
  }
  if (count == 0) return false;
  kPictureCount = count;
  g_bytes = bytes;
  return true;
}

// Smooth gradients with noise, so that the files compress like photographs (~150 KB).
void WritePictures() {
  if (g_keep_folder) {
    std::error_code error;
    std::filesystem::create_directories(g_folder, error);
    if (CountExistingPictures()) return;
  } else {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "glanoir-build-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_folder = pattern;
  }
  std::mt19937 random(7);
  std::optional<glanoir::Bitmap24> picture = glanoir::Bitmap24::Create(1152, 864);
  for (int i = 0; i < kPictureCount; ++i) {
    const int a = static_cast<int>(random() % 256), b = static_cast<int>(random() % 256);
    for (int y = 0; y < picture->Height(); ++y) {
      uint8_t* row = picture->Row(y);
      for (int x = 0; x < picture->Width(); ++x) {
        const int noise = static_cast<int>(random() % 24);
        row[3 * x] = static_cast<uint8_t>((x * a / 1152 + noise) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((y * b / 864 + noise) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(((x + y) / 8 + i) & 0xFF);
      }
    }
    const glanoir::EncodeResult encoded =
        glanoir::EncodePicture(glanoir::PictureFormat::kJpeg, *picture);
    const std::string name = g_folder + "/photo" + std::to_string(i) + ".jpg";
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.bytes.data()),
               static_cast<std::streamsize>(encoded.bytes.size()));
    g_bytes += static_cast<double>(encoded.bytes.size());
  }
}

void RunBuild(benchmark::State& state, bool signatures) {
  const auto workers = static_cast<unsigned>(state.range(0));
  glanoir::MemoryPlainView quiet(1);
  glanoir::MainConsole.AttachMemo(&quiet);
  for (auto _ : state) {
    glanoir::TCollec collec;
    collec.SignatureSize = signatures ? 10 : 0;
    glanoir::Build(collec, g_folder, ".jpg,", workers);
    benchmark::DoNotOptimize(collec.Count());
  }
  glanoir::MainConsole.Detach();
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(kPictureCount) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(
      g_bytes / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
  for (int i = 1; i < argc; ++i) {
    const bool count = std::strncmp(argv[i], "--pictures=", 11) == 0;
    const bool folder = std::strncmp(argv[i], "--picture_folder=", 17) == 0;
    if (!count && !folder) continue;
    if (count) kPictureCount = std::max(1, std::atoi(argv[i] + 11));
    if (folder) {
      g_folder = argv[i] + 17;
      g_keep_folder = true;
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    --i;
  }
  WritePictures();
  std::fprintf(stderr, "%d pictures, %.0f KB each on average, in %s\n", kPictureCount,
               g_bytes / kPictureCount / 1024, g_folder.c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!g_keep_folder) std::filesystem::remove_all(g_folder, ignored);
  return 0;
}
