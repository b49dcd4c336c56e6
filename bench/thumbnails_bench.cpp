// Peak memory of glanoir-cli over huge thumbnails: 8000 x 8000 JPEGs of one grey (about
// 750 kB each, 192 MB once decoded whole). `hunt --thumbnails` over a gallery of them served
// on 127.0.0.1, and `show` and `hunt --open` of a hunt file that stores them whole, as an
// older hunt file does. Each run is a child process; peak_MB is its ru_maxrss.
//
// Flags (before the benchmark's own): --cli=PATH (the glanoir-cli to measure, the one
// built here by default), --gallery=N thumbnails in the gallery (200), --file=N thumbnails
// in the hunt file (47, about 45 MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench/benchpictures.h"
#include "engine/huntfile.h"
#include "support/fileuti.h"
#include "support/scramble.h"
#include "tests/common/rawhunt.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

std::string cli = GLANOIR_CLI;
int gallery_count = 200;
int file_count = 47;

void TakeFlags(int& argc, char** argv) {
  const auto take = [&](int i) {
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--cli=", 0) == 0) {
      cli = std::string(arg.substr(6));
    } else if (arg.rfind("--gallery=", 0) == 0) {
      gallery_count = std::max(1, std::atoi(argv[i] + 10));
    } else if (arg.rfind("--file=", 0) == 0) {
      file_count = std::max(1, std::atoi(argv[i] + 7));
    } else {
      continue;
    }
    take(i--);
  }
}

const std::string& HugeThumbnail() {
  static const std::string bytes = [] {
    const std::vector<uint8_t> jpeg = bench::OneGreyJpeg(8000, 8000, 128);
    return std::string(jpeg.begin(), jpeg.end());
  }();
  return bytes;
}

struct ChildRun {
  bool ok = false;
  double peak_mb = 0;
  std::string out;
};

// Runs the tool with its output in a file; ok when it exited with status 0.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& folder) {
  const std::string out_path = folder + "/child.out";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cli.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  std::ifstream in(out_path);
  std::ostringstream text;
  text << in.rdbuf();
  run.out = text.str();
  return run;
}

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "glanoir-thumbnails-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A gallery page linking `count` pictures through their huge thumbnails.
class Gallery {
 public:
  explicit Gallery(int count) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      page += "<a href=\"pic/" + n + ".jpg\"><img src=\"thumb/" + n + ".jpg\"></a>\n";
    }
    page += "</body></html>\n";
    server_.Get("/gallery.html", [page](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html");
    });
    server_.Get(R"(/thumb/\d+\.jpg)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(HugeThumbnail(), "image/jpeg");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound and listening already: requests wait in the backlog until the thread accepts.
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Gallery() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  Gallery(const Gallery&) = delete;
  Gallery& operator=(const Gallery&) = delete;
  [[nodiscard]] bool Ok() const { return port_ > 0; }
  [[nodiscard]] std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/gallery.html";
  }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
};

// A hunt file of one page whose `count` pictures store the huge thumbnail whole, as
// files written before thumbnails were reduced do.
bool WriteHugeHuntFile(const std::string& path, const std::string& destination, int count) {
  std::vector<testing::RawPicture> pictures;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    pictures.push_back({"http://127.0.0.1:9/pic/" + n + ".jpg",
                        "http://127.0.0.1:9/thumb/" + n + ".jpg", HugeThumbnail()});
  }
  return testing::WriteRawGalleryHunt(path, destination, "http://127.0.0.1:9/gallery.html",
                                      pictures);
}

void Report(benchmark::State& state, const ChildRun& run, double peak, const std::string& expect) {
  if (!run.ok) state.SkipWithError("glanoir-cli failed");
  if (!expect.empty() && run.out.find(expect) == std::string::npos) {
    state.SkipWithError(("unexpected output: " + run.out.substr(0, 200)).c_str());
  }
  state.counters["peak_MB"] = peak;
  state.counters["thumbnail_kB"] = static_cast<double>(HugeThumbnail().size()) / 1024.0;
}

void HuntThumbnails(benchmark::State& state) {
  const std::string& thumbnail = HugeThumbnail();
  (void)thumbnail;
  Gallery gallery(gallery_count);
  if (!gallery.Ok()) {
    state.SkipWithError("no loopback server");
    return;
  }
  ChildRun run;
  double peak = 0;
  for (auto _ : state) {
    Folder dest;
    run = RunChild({"hunt", gallery.Url(), "--dest", dest.Path(), "--thumbnails"}, dest.Path());
    peak = std::max(peak, run.peak_mb);
  }
  Report(state, run, peak, "thumbnails: " + std::to_string(gallery_count) + "\n");
  state.counters["thumbnails"] = gallery_count;
}
BENCHMARK(HuntThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// show (0), hunt --open (1) and hunt --open --save (2) of the same hunt file.
void OpenHuntFile(benchmark::State& state) {
  Folder folder;
  const std::string file = folder.Path() + "/huge.glane";
  const std::string saved = folder.Path() + "/saved.glane";
  if (!WriteHugeHuntFile(file, folder.Path(), file_count)) {
    state.SkipWithError("cannot write the hunt file");
    return;
  }
  const int64_t how = state.range(0);
  const char* const labels[] = {"show", "hunt --open", "hunt --open --save"};
  state.SetLabel(labels[how]);
  std::vector<std::string> args = {"show", file};
  if (how >= 1) args = {"hunt", "--open", file};
  if (how == 2) args.insert(args.end(), {"--save", saved});
  ChildRun run;
  double peak = 0;
  for (auto _ : state) {
    run = RunChild(args, folder.Path());
    peak = std::max(peak, run.peak_mb);
  }
  Report(state, run, peak, how == 0 ? "" : "thumbnails: " + std::to_string(file_count) + "\n");
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  if (how == 2) {
    std::error_code error;
    state.counters["saved_MB"] = static_cast<double>(fs::file_size(saved, error)) / (1 << 20);
  }
}
BENCHMARK(OpenHuntFile)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace glanoir

int main(int argc, char** argv) {
  glanoir::TakeFlags(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
