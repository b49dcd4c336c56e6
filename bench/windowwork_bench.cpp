// The window's model at scale, against real servers on 127.0.0.1:
//   WindowAnalysis: the longest stretch the window's thread goes without processing events
//     while a page of 200 000 links is loaded, analysed and grown from the window;
//   WindowStore / ToolStore: 55 pictures from a server that takes 0.5 s per picture, stored
//     by the window's store command with 4 simultaneous downloads, and by
//     `glanoir-cli hunt --store --jobs 4`.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/window_testutil.h"

// Runs the window's commands in this process, with a new Window per iteration, and the command
// line tool as a child process for comparison. WindowAnalysis delivers its result as a counter,
// the longest gap between two event pumps, rather than as its time. The two store benchmarks fetch
// from a SlowGallery and time themselves by hand: WindowStore leaves out loading the page, while
// ToolStore includes starting the tool and fetching the page.
extern char** environ;

namespace glanoir::window_testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinks = 200000;
constexpr int kPictures = 55;
// Sets the floor of the store times: 55 pictures, 4 at a time, take 14 rounds of 0.5 s, so about 7
// s; one by one they would take 27.5 s.
constexpr std::chrono::milliseconds kPictureDelay{500};

std::string BigGallery() {
  std::string text = "<html><body>\n";
  for (int n = 0; n < kLinks; ++n) {
    const std::string number = std::to_string(n);
    text += "<a href=\"/p/" + number + ".jpg\"><img src=\"/t/" + number + ".jpg\"></a>\n";
  }
  return text + "</body></html>\n";
}

// The window's model with no test around it: the fixture of the window tests.
class Window : public WindowTest {
 public:
  // The test base class leaves this pure virtual; without a body, Window could not be created as a
  // plain variable.
  void TestBody() override {}
  // Must be called on the thread that will run the commands, since it records the caller's id as
  // the window's thread. The second hook captures this object, so the Window must stay in place
  // while the tree can call it.
  void ActAsWindowThread() {
    const std::thread::id ui = std::this_thread::get_id();
    tree.ui.is_ui_thread = [ui] { return std::this_thread::get_id() == ui; };
    tree.ui.process_pending_events = [this] { window.ProcessPendingEvents(); };
  }
  using WindowTest::commands;
  using WindowTest::window;
  using WindowTest::WaitNone;
  using WindowTest::LoadedPage;
  using WindowTest::Image;
  using WindowTest::dir;
};

void WindowAnalysis(benchmark::State& state) {
  // Declared before the server, whose handlers refer to it, so that it outlives them.
  const std::string page = BigGallery();
  TestServer server([&page](httplib::Server& s) {
    s.Get("/big.html", [&page](const httplib::Request&, httplib::Response& response) {
      response.set_content(page, "text/html");
    });
  });
  double longest_ms = 0;
  for (auto _ : state) {
    Window w;
    w.ActAsWindowThread();
    w.window.address = server.Url("/big.html");
    w.window.hunt_buttons[HuntButton::kPlay] = true;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    // Each pump closes one gap and opens the next: pumps 12 ms and 50 ms after the start give gaps
    // of 12 and 38 ms, and 38 is kept.
    w.window.on_pump = [&] {
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, now - last);
      last = now;
    };
    w.commands.SpeedButtonPlayClick();
    // Closes the last gap by hand, from the final pump to the return of the click. Without it, a
    // long stretch at the end would go unseen, and a click that never pumped would report zero.
    w.window.on_pump();
    longest_ms = std::max(
        longest_ms, std::chrono::duration<double, std::milli>(longest).count());
  }
  state.counters["longest_gap_ms"] = longest_ms;
}

// A gallery page of kPictures pictures, each answered after kPictureDelay.
class SlowGallery {
 public:
  SlowGallery()
      : server_([](httplib::Server& s) {
          s.Get("/gallery.html", [](const httplib::Request&, httplib::Response& response) {
            std::string text = "<html>";
            for (int n = 0; n < kPictures; ++n) {
              text += "<img src=\"/slow/" + std::to_string(n) + ".jpg\">";
            }
            response.set_content(text + "</html>", "text/html");
          });
          // The delay is spent inside the handler, so the waiting dominates and the 4096 bytes
          // cost little. The body is just the letter j repeated, not a picture that can be
          // decoded.
          s.Get(R"(/slow/(\d+)\.jpg)", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(kPictureDelay);
            response.set_content(std::string(4096, 'j'), "image/jpeg");
          });
        }) {}
  [[nodiscard]] std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  TestServer server_;
};

void WindowStore(benchmark::State& state) {
  SlowGallery gallery;
  for (auto _ : state) {
    Window w;
    TWinHTTP* page = w.LoadedPage(gallery.Url("/gallery.html"), "");
    for (int n = 0; n < kPictures; ++n) {
      w.Image(*page, gallery.Url("/slow/" + std::to_string(n) + ".jpg"));
    }
    w.window.simultaneous = 4;
    // The page and its images are already in the tree, so only the store is timed. The clock is
    // read again after WaitNone, to cover the downloads and not just the click.
    const Clock::time_point start = Clock::now();
    w.commands.SpeedButtonRecordClick();
    if (!w.WaitNone(WorkerKind::kImages)) state.SkipWithError("the store did not end");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["pictures"] = kPictures;
}

void ToolStore(benchmark::State& state) {
  SlowGallery gallery;
  for (auto _ : state) {
    testing::TempDir dest;
    std::vector<std::string> args = {GLANOIR_CLI, "hunt", "--kind", "images",
                                     gallery.Url("/gallery.html"), "--dest", dest.Path(),
                                     "--store", "--jobs", "4"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Sends the tool's output and errors to /dev/null, so that they do not mix with the
    // benchmark's report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, GLANOIR_CLI, &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start glanoir-cli");
    } else {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the hunt failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["pictures"] = kPictures;
}

BENCHMARK(WindowAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time makes the report use the values given to SetIterationTime, which leave out the
// set-up of each iteration.
BENCHMARK(WindowStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(ToolStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace glanoir::window_testing

BENCHMARK_MAIN();
