// Page analysis over generated gallery pages of 1, 10 and 100 MB: links with
// thumbnails and texts, free images, captions, some repeated links. Prints MB/s and
// the 1 -> 100 MB cost ratio (100 when the cost grows linearly), from the fastest
// of five repetitions of each size.
//
//   analysepage_bench [benchmark options]
//   analysepage_bench --write_page=FILE   writes the 100 MB page and exits
//   analysepage_bench --recycle_memory    keeps freed memory in the allocator, so that
//       large pages, like small ones, reuse the memory of the previous iteration
//       instead of having the system provide fresh pages
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/httpanalyse.h"

namespace {

constexpr size_t kMegabyte = size_t{1} << 20;
constexpr const char* kPageUrl = "http://gallery.test/sets/2024/index.html";
constexpr const char* kFilter = ".jpg,.jpeg,.gif,";

std::string MakeGalleryPage(size_t bytes) {
  std::string page = "<html><head><title>Gallery</title></head><body>\n";
  page.reserve(bytes + 512);
  char item[512];
  for (unsigned n = 0; page.size() < bytes; ++n) {
    int length =
        std::snprintf(item, sizeof item,
                      "<div class=\"thumb\"><a href=\"/photos/photo_%07u.jpg\" title=\"Photo %u\">"
                      "<img src=\"thumbs/t_%07u.jpg\" width=\"120\" height=\"90\" alt=\"photo %u\">"
                      " Photo %u</a></div>\n",
                      n, n, n, n, n);
    page.append(item, static_cast<size_t>(length));
    if (n % 10 == 9) {  // the same photo again, written in capitals
      length =
          std::snprintf(item, sizeof item, "<a href=\"/PHOTOS/PHOTO_%07u.JPG\">again</a>\n", n);
      page.append(item, static_cast<size_t>(length));
    }
    if (n % 4 == 3) {
      page += "<p class=\"caption\">It's a caption with \"quotes\", a \\ and words.</p>\n";
    }
    if (n % 8 == 7) {
      length =
          std::snprintf(item, sizeof item, "<img src=\"/static/banner_%u.gif\" alt=\"\">\n", n / 8);
      page.append(item, static_cast<size_t>(length));
    }
  }
  page += "</body></html>\n";
  return page;
}

const std::string& GalleryPage(size_t megabytes) {
  static std::map<size_t, std::string> pages;
  auto [at, made] = pages.try_emplace(megabytes);
  if (made) at->second = MakeGalleryPage(megabytes * kMegabyte);
  return at->second;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One analysis per iteration into fresh lists; freeing them is the caller's cost.
void AnalyseGalleryPage(benchmark::State& state, bool collect) {
  const std::string& page = GalleryPage(static_cast<size_t>(state.range(0)));
  size_t entries = 0;
  const long faults_before = MinorFaults();
  for (auto _ : state) {
    state.PauseTiming();
    auto lists = std::make_unique<std::array<std::vector<std::string>, 3>>();
    auto& [targets, thumbnails, texts] = *lists;
    state.ResumeTiming();
    const bool ok = glanoir::AnalysePage(
        page, kPageUrl, glanoir::HuntAnalysis(kFilter, collect, collect, false), targets,
        thumbnails, &texts);
    if (!ok) state.SkipWithError("analysis failed");
    entries = targets.size();
    benchmark::DoNotOptimize(targets.data());
    state.PauseTiming();
    lists.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["entries"] = static_cast<double>(entries);
  // Fresh pages the system had to provide, freeing included: the memory effect that
  // separates large pages from small ones, whose lists fit in memory already held.
  state.counters["page_faults"] = benchmark::Counter(
      static_cast<double>(MinorFaults() - faults_before), benchmark::Counter::kAvgIterations);
}

// Links with thumbnails and texts, and free images: everything a gallery page yields.
void BM_AnalyseGalleryPage(benchmark::State& state) { AnalyseGalleryPage(state, true); }
// Five repetitions of each size: the fastest is the figure least disturbed by other
// work on the machine, and the summary at the end is made of those.
void BySize(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5);
}

BENCHMARK(BM_AnalyseGalleryPage)->Apply(BySize);

// The same scan collecting nothing: what the page alone costs, without the lists.
void BM_ScanGalleryPage(benchmark::State& state) { AnalyseGalleryPage(state, false); }
BENCHMARK(BM_ScanGalleryPage)->Apply(BySize);

// Console output as usual, then the fastest repetition of each size and the ratios.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
      Best& best = best_[run.run_name.function_name][run.run_name.args];
      const double time = run.GetAdjustedRealTime();
      if (best.time != 0 && best.time <= time) continue;
      best.time = time;
      const auto rate = run.counters.find("bytes_per_second");
      best.megabytes_per_second = rate == run.counters.end() ? 0 : rate->second.value / kMegabyte;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    std::printf("\nfastest of the repetitions:\n");
    for (const auto& [name, sizes] : best_) {
      std::printf("%-22s", name.c_str());
      for (const char* size : {"1", "10", "100"}) {
        const auto at = sizes.find(size);
        if (at != sizes.end())
          std::printf("  %3s MB: %6.0f MB/s", size, at->second.megabytes_per_second);
      }
      const auto small = sizes.find("1");
      const auto large = sizes.find("100");
      if (small != sizes.end() && large != sizes.end()) {
        const double ratio = large->second.time / small->second.time;
        std::printf("  cost 1 -> 100 MB: %.1f (%+.1f %% from linear)", ratio, ratio - 100.0);
      }
      std::printf("\n");
    }
  }

 private:
  struct Best {
    double time = 0;
    double megabytes_per_second = 0;
  };
  std::map<std::string, std::map<std::string, Best>> best_;
};

int WritePage(const char* path) {
  const std::string& page = GalleryPage(100);
  std::ofstream out(path, std::ios::binary);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%s: %zu bytes\n", path, page.size());
  return 0;
}

}  // namespace

// Makes glibc keep what is freed: no trimming of the heap top, and blocks up to the
// largest list of the 100 MB page taken from the heap rather than mapped afresh.
bool RecycleMemory() {
#if defined(__GLIBC__)
  constexpr int kLargestHeapBlock = 32 << 20;
  return mallopt(M_TRIM_THRESHOLD, -1) == 1 && mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1;
#else
  return false;
#endif
}

int main(int argc, char** argv) {
  constexpr const char* kWriteOption = "--write_page=";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kWriteOption, std::strlen(kWriteOption)) == 0) {
      return WritePage(argv[i] + std::strlen(kWriteOption));
    }
    if (std::strcmp(argv[i], "--recycle_memory") == 0) {
      if (!RecycleMemory()) std::fprintf(stderr, "--recycle_memory: not available here\n");
      continue;
    }
    rest.push_back(argv[i]);
  }
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
