// The tool's analysis of a large gallery page end to end: a generated 64 MB page with
// one entry per 190 bytes or so, written to a temporary folder, then
//   BM_ReadPage           reading it whole (support/wholefile), as the tool does;
//   BM_AnalysisListing    reading, analysing and writing the escaped listing to /dev/null,
//                         in this process, along the tool's own path;
//   BM_AnalyseCommand     glanoir-cli analyse as a child process, its output drained
//                         through a pipe, exit included;
//   BM_GrepReference      the same page through grep -oE for its address attributes,
//                         drained the same way: the yardstick of a plain text scan.
// Lists are freed outside the timed part of BM_AnalysisListing, as the tool leaves them
// to the end of the process.
//
//   analyselisting_bench [--cli=PATH] [--megabytes=N] [benchmark options]
//   analyselisting_bench [--megabytes=N] --write_page=FILE   writes the page and exits,
//       for timing the tool and grep by hand
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysislisting.h"
#include "support/uniquefile.h"
#include "support/wholefile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kMegabyte = size_t{1} << 20;
constexpr const char* kPageUrl = "http://gallery.test/sets/2024/index.html";
constexpr const char* kFilter = ".jpg,.jpeg,.gif,";

std::string cli = GLANOIR_CLI;
size_t page_megabytes = 64;
std::string write_page;

// Links with thumbnails and texts (some with a tab or a backslash, which the listing
// escapes), the same photo again in capitals now and then, captions with quotes, and
// free banner images: one entry of the listing per 190 bytes or so.
std::string MakeGalleryPage(size_t bytes) {
  std::string page = "<html><head><title>Gallery</title></head><body>\n";
  page.reserve(bytes + 512);
  char item[512];
  for (unsigned n = 0; page.size() < bytes; ++n) {
    int length = std::snprintf(
        item, sizeof item,
        "<div class=\"thumb\"><a href=\"/photos/2024/photo_%07u.jpg\" rel=\"gallery\" "
        "title=\"Photo no %u\"><img src=\"thumbs/t_%07u.jpg\" width=\"120\" height=\"90\" "
        "alt=\"photo\">Photo %u%s</a>"
        "</div>\n",
        n, n, n, n, n % 5 == 0 ? "\tby\\me" : "");
    page.append(item, static_cast<size_t>(length));
    if (n % 10 == 9) {
      length = std::snprintf(item, sizeof item,
                             "<a href=\"/PHOTOS/2024/PHOTO_%07u.JPG\">again</a>\n", n);
      page.append(item, static_cast<size_t>(length));
    }
    if (n % 4 == 3) page += "<p class=\"caption\">A caption with \"quotes\" and words.</p>\n";
    if (n % 8 == 7) {
      length = std::snprintf(item, sizeof item, "<img src=\"/static/banner_%u.gif\">\n", n / 8);
      page.append(item, static_cast<size_t>(length));
    }
  }
  page += "</body></html>\n";
  return page;
}

// The page, written once into a temporary folder removed at exit.
class PageFile {
 public:
  PageFile() {
    std::string pattern = (fs::temp_directory_path() / "glanoir-listing-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string page = MakeGalleryPage(page_megabytes * kMegabyte);
    size_ = page.size();
    path_ = folder_ + "/gallery.html";
    std::ofstream out(path_, std::ios::binary);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    if (!out) path_.clear();
  }
  ~PageFile() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& Path() const { return path_; }  // empty when it could not be made
  size_t Size() const { return size_; }

 private:
  std::string folder_, path_;
  size_t size_ = 0;
};

const PageFile& Page() {
  static const PageFile page;
  return page;
}

glanoir::ListingOptions Options() {
  glanoir::ListingOptions options;
  options.analysis = glanoir::HuntAnalysis(kFilter, true, true, false);
  return options;
}

// Bytes per second of the page, and what the run yields when it is known.
void Report(benchmark::State& state, double entries, double output_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Page().Size()));
  if (entries > 0) {
    state.counters["entries"] = entries;
    state.counters["page_bytes_per_entry"] = static_cast<double>(Page().Size()) / entries;
  }
  if (output_bytes > 0) state.counters["output_MB"] = output_bytes / kMegabyte;
}

void BM_ReadPage(benchmark::State& state) {
  if (Page().Path().empty()) return state.SkipWithError("cannot write the page");
  for (auto _ : state) {
    glanoir::WholeFile file;
    if (!file.Read(Page().Path())) return state.SkipWithError("cannot read the page");
    benchmark::DoNotOptimize(file.Text().data());
    state.PauseTiming();
    file = glanoir::WholeFile();
    state.ResumeTiming();
  }
  Report(state, 0, 0);
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisListing(benchmark::State& state) {
  if (Page().Path().empty()) return state.SkipWithError("cannot write the page");
  const glanoir::UniqueFile null = glanoir::OpenFile("/dev/null", "wb");
  if (!null) return state.SkipWithError("cannot open /dev/null");
  const glanoir::ListingOptions options = Options();
  double entries = 0;
  for (auto _ : state) {
    auto page = std::make_unique<glanoir::WholeFile>();
    auto lists = std::make_unique<glanoir::AnalysisLists>();
    if (!page->Read(Page().Path())) return state.SkipWithError("cannot read the page");
    if (!glanoir::WriteAnalysisListing(page->Text(), kPageUrl, options, *lists, null.get())) {
      return state.SkipWithError("analysis failed");
    }
    std::fflush(null.get());
    entries = static_cast<double>(lists->targets.size());
    state.PauseTiming();
    lists.reset();
    page.reset();
    state.ResumeTiming();
  }
  Report(state, entries, 0);
}
BENCHMARK(BM_AnalysisListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `argv` with its standard output drained through a pipe; the bytes it wrote, or
// -1 when it could not run or did not exit with status 0.
long long RunDrained(const std::vector<std::string>& args) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  // Room for large writes, so that neither side waits on the other at every 64 KB.
  (void)fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  long long bytes = 0;
  if (spawned == 0) {
    static char buffer[1 << 17];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) bytes += got;
  }
  close(ends[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return bytes;
}

void RunChild(benchmark::State& state, const std::vector<std::string>& args) {
  if (Page().Path().empty()) return state.SkipWithError("cannot write the page");
  long long bytes = 0;
  for (auto _ : state) {
    bytes = RunDrained(args);
    if (bytes < 0) return state.SkipWithError(("cannot run " + args.front()).c_str());
  }
  Report(state, 0, static_cast<double>(bytes));
}

void BM_AnalyseCommand(benchmark::State& state) {
  RunChild(state, {cli, "analyse", "--url", kPageUrl, "--filter", kFilter, "--links",
                   "--free-images", Page().Path()});
}
BENCHMARK(BM_AnalyseCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepReference(benchmark::State& state) {
  // grep takes its locale from the environment: the byte locale, as for the tool.
  setenv("LC_ALL", "C", 1);
  RunChild(state, {"/usr/bin/grep", "-oE", "href=\"[^\"]*\"|src=\"[^\"]*\"", Page().Path()});
}
BENCHMARK(BM_GrepReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void TakeFlags(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--cli=")) {
      cli = std::string(arg.substr(6));
    } else if (arg.starts_with("--megabytes=")) {
      page_megabytes = std::max(1, std::atoi(argv[i] + 12));
    } else if (arg.starts_with("--write_page=")) {
      write_page = std::string(arg.substr(13));
    } else {
      continue;
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    --i;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TakeFlags(argc, argv);
  if (!write_page.empty()) {
    const std::string page = MakeGalleryPage(page_megabytes * kMegabyte);
    std::ofstream out(write_page, std::ios::binary);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", write_page.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", write_page.c_str(), page.size());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
