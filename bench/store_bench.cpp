// Storing a gallery's images: 2 000 small JPEGs (10-30 KB) served by nginx on 127.0.0.1,
// stored by LoadImagesWalk with 1 and with 4 workers, side by side with wget -i over the
// same list (one process, and four processes on quarters of the list).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/downloader.h"
#include "engine/growth.h"
#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "platform/curlglobal.h"
#include "platform/picturecodec.h"
#include "support/commandlock.h"

// Compares two ways of storing the same pictures from one local nginx. Both benchmarks take their
// addresses from one Site, built at the first call of TheSite, before a timing loop starts, and
// kept until the process ends. Store builds a fresh hunt tree per iteration and lets threads walk
// it; Wget starts one child process per list file. Each empties its own destination folder with
// the clock stopped, so no iteration finds the files of the one before.
extern char** environ;

namespace glanoir {
namespace {

namespace fs = std::filesystem;
constexpr int kImages = 2000;

// Port 0, left by the zeroed address, makes the system pick a free port, and getsockname reads
// back which one. The socket is closed here because nginx must bind the port itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Returns without waiting, so the caller must reap the pid with waitpid; -1 means the child did
// not start. argv only borrows the strings of args, which outlive the call.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The served folder, the nginx that serves it and the list of addresses.
class Site {
 public:
  Site() {
    std::string pattern = (fs::temp_directory_path() / "glanoir-store-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ + "/www/img");
    std::mt19937 random(42);
    std::vector<std::string> jpegs;
    // A handful of pictures of 10 to 30 KB, reused under 2 000 names.
    for (int i = 0; i < 16; ++i) {
      // Sides run from 120 to 199 pixels; the noise in the first channel compresses badly and
      // keeps the files large.
      const int side = 120 + static_cast<int>(random() % 80);
      Bitmap24 picture = *Bitmap24::Create(side, side);
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
          picture.SetPixel(x, y, {static_cast<uint8_t>(random()), static_cast<uint8_t>(x * y),
                                  static_cast<uint8_t>(y)});
      EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
      jpegs.emplace_back(encoded.bytes.begin(), encoded.bytes.end());
    }
    port_ = FreePort();
    for (int i = 0; i < kImages; ++i) {
      const std::string name = "img/p" + std::to_string(i) + ".jpg";
      // Names cycle through the 16 pictures: p0, p16 and p32 get the same bytes.
      std::ofstream(root_ + "/www/" + name, std::ios::binary) << jpegs[i % jpegs.size()];
      bytes_ += jpegs[i % jpegs.size()].size();
      urls_.push_back("http://127.0.0.1:" + std::to_string(port_) + "/" + name);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it. With no daemon and no separate master, the pid from Spawn is the server
    // itself, which the destructor can stop and reap. The keepalive limit lies above the 2000
    // pictures, so one connection can fetch them all.
    std::ofstream(root_ + "/nginx.conf")
        << "daemon off; master_process off; worker_processes 1; pid " << root_ << "/nginx.pid;\n"
        << "error_log " << root_ << "/error.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http { access_log off; keepalive_requests 100000; sendfile on; tcp_nopush on;\n"
        << "  client_body_temp_path " << root_ << "/tmp; proxy_temp_path " << root_ << "/tmp;\n"
        << "  fastcgi_temp_path " << root_ << "/tmp; uwsgi_temp_path " << root_ << "/tmp;\n"
        << "  scgi_temp_path " << root_ << "/tmp;\n"
        << "  server { listen 127.0.0.1:" << port_ << "; root " << root_ << "/www; } }\n";
    nginx_ = Spawn({"nginx", "-p", root_, "-c", root_ + "/nginx.conf", "-e", root_ + "/error.log"});
    // Wait until it answers.
    for (int i = 0; i < 100; ++i) {
      // Each try takes a new socket, since one whose connect failed cannot be reliably reused. The
      // pauses add up to about 5 seconds at most.
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Site() {
    if (nginx_ > 0) {
      kill(nginx_, SIGTERM);
      // Nginx must be gone before its folder is removed, or it could still write there.
      waitpid(nginx_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::vector<std::string>& Urls() const { return urls_; }
  const std::string& Root() const { return root_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  std::string root_;
  int port_ = 0;
  // Stays -1 unless Spawn succeeds; kill with -1 would signal every process it may reach, hence
  // the destructor's test.
  pid_t nginx_ = -1;
  std::vector<std::string> urls_;
  uint64_t bytes_ = 0;
};

Site& TheSite() {
  static Site site;
  return site;
}

void Store(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  Site& site = TheSite();
  CurlGlobal curl;
  Downloader downloader;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dest = site.Root() + "/dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    HuntSettings settings;
    settings.destination_folder = dest;
    settings.user_agent = DefaultUserAgent();
    CommandLock lock;
    HuntTree tree(settings, lock);
    tree.downloader = &downloader;
    TWinHTTP& root = tree.MakeRoot();
    TWinHTTP* page = AddPageChild(root, "http://127.0.0.1/gallery.html", "", "");
    AddImageChildren(*page, site.Urls(), std::vector<std::string>(site.Urls().size()));
    state.ResumeTiming();

    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i) {
      // The workers are not dealt shares: each walks the same tree from the root, with its own
      // hold on the lock.
      workers.emplace_back([&] {
        CommandLockHold hold(&lock);
        (void)LoadImagesWalk(root);
      });
    }
    for (std::thread& worker : workers) worker.join();

    state.PauseTiming();
    // Checking the state of each image catches a run that was fast only because downloads failed.
    // Download is released while the clock is stopped.
    int stored = 0;
    for (TWinHTTP* image = page->FirstChild(); image != nullptr; image = image->NextSibling()) {
      if (image->Colour == kStateLoaded) ++stored;
      image->Download.reset();
    }
    if (stored != kImages) state.SkipWithError("not every image was stored");
    state.ResumeTiming();
  }
  // The rate multiplies 2000 by the iterations and divides by the time: 3 iterations in 1.5 s give
  // 4000 files/s.
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is used because other threads do the work, and the main thread's processor time would
// not show it.
BENCHMARK(Store)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same list with wget -i: one process per quarter when asked for four.
void Wget(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  Site& site = TheSite();
  std::vector<std::string> lists;
  for (int p = 0; p < processes; ++p) {
    const std::string list = site.Root() + "/list" + std::to_string(p);
    std::ofstream out(list);
    // Addresses are dealt in turn, not in blocks: of four lists, the second gets pictures 1, 5, 9
    // and so on, 500 in all.
    for (size_t i = static_cast<size_t>(p); i < site.Urls().size(); i += static_cast<size_t>(processes)) {
      out << site.Urls()[i] << "\n";
    }
    lists.push_back(list);
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dest = site.Root() + "/wget";
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    // All processes start before the first is waited for, so they run side by side.
    std::vector<pid_t> pids;
    for (const std::string& list : lists) {
      pids.push_back(Spawn({"wget", "-q", "-i", list, "-P", dest}));
    }
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("wget failed");
    }
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kImages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Wget)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace glanoir

BENCHMARK_MAIN();
