// "Trouver exacte" of the main window against `glanoir-cli collection match` on the same
// files: a hunt of 2 000 stored pictures (half of them copies of collection pictures)
// against a collection of 20 000 pictures indexed with signatures. Each run starts from a
// pristine copy of the fixture at the same paths (the index and the hunt file hold them).
// The window's figure is the command alone on a hunt and collection already read; the
// tool's is its whole process (reading the hunt and the index, writing them back).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "engine/huntfile.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "tests/collections/collections_testutil.h"
#include "window/collectioncommands.h"

// Runs the same exact-match job in this process, through the window's command object, and in a
// spawned command-line process. Both benchmarks share a fixture on disk, built by whichever runs
// first, and put the work folder back from its untouched copy with the timer stopped before each
// iteration. The in-process one also reads the index and the hunt untimed, while the spawned one
// has them in its figure. A failed copy or an incomplete read aborts the program, so no time is
// reported for it.
extern char** environ;

namespace glanoir {
namespace {

namespace fs = std::filesystem;
constexpr int kSets = 2000;
constexpr int kPerSet = 10;  // 20 000 collection pictures
constexpr int kHunt = 2000;  // half copies, half new

const std::string& Base() {
  static const std::string base = (fs::temp_directory_path() / "glanoir_findexact_bench").string();
  return base;
}
std::string Work() { return Base() + "/work"; }
std::string Pristine() { return Base() + "/pristine"; }

void RunShell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// The fixture, made once in the pristine folder's place, then copied aside.
void MakeFixture() {
  // The copy is made last, so its presence marks a finished fixture. It outlives the process:
  // delete it after changing the constants or the seeds, or the old pictures are used again.
  if (fs::exists(Pristine())) return;
  fs::remove_all(Work());
  for (int s = 0; s < kSets; ++s) {
    const std::string folder = Work() + "/coll/s" + std::to_string(s);
    fs::create_directories(folder);
    for (int k = 1; k <= kPerSet; ++k) {
      // Seeds run from 1 to 20000 without repeats: set 3, picture 4 gets 34.
      collectiontest::WriteJpeg(folder + "/p" + std::to_string(k) + ".jpg",
                                static_cast<uint32_t>(s * kPerSet + k));
    }
  }
  {
    TCollec collec;
    ComputeSignatures(collec, nullptr);
    Build(collec, Work() + "/coll", ".jpg,");
    if (!WriteIndexAs(collec, Work() + "/coll.idx")) std::abort();
  }
  HuntSettings settings;
  settings.destination_folder = Work() + "/hunt";
  CommandLock lock;
  // Declared before the tree, so the tree is destroyed first, with the lock still held.
  const CommandLockHold hold(&lock);
  HuntTree tree(settings, lock);
  TWinHTTP& root = tree.MakeRoot();
  TWinHTTP* page = nullptr;
  for (int i = 0; i < kHunt; ++i) {
    // Starts a page every 20 pictures, 100 in all; i = 0 makes the first, so page is set before
    // its first use.
    if (i % 20 == 0) {
      page = TWinHTTP::CreateStored(root, i / 20, "", true, "",
                                    "http://a.test/g" + std::to_string(i / 20) + ".html");
    }
    TWinHTTP* image = TWinHTTP::CreateStored(*page, i / 20, "", false, "",
                                             "http://a.test/h" + std::to_string(i) + ".jpg");
    image->Colour = 0x0000FF00;
    fs::create_directories(fs::path(image->LocalPath()).parent_path());
    // Even pictures are copies of collection pictures, odd ones are new.
    const uint32_t seed = i % 2 == 0 ? static_cast<uint32_t>(i * 7 + 1) : 1000000u + i;
    // Even seeds stay within the collection's: i = 2 gives 15, the seed of s1/p5.jpg, and i = 1998
    // gives 13987. Odd ones start at 1000001, far above 20000.
    collectiontest::WriteJpeg(image->LocalPath(), seed);
  }
  HuntFileHeader header;
  header.destination_folder = settings.destination_folder;
  if (!WriteHuntFile(Work() + "/hunt.glane", header, settings.scramble_key,
                     [&](std::ostream& out) { return WriteNodeList(root, out); })) {
    std::abort();
  }
  RunShell("cp -a '" + Work() + "' '" + Pristine() + "'");
}

// Without the rm, cp would put the copy inside the existing work folder, as work/pristine.
void Restore() { RunShell("rm -rf '" + Work() + "' && cp -a '" + Pristine() + "' '" + Work() + "'"); }

// Answers the command without a screen: one row holding the index path, fixed texts, and nothing
// chosen in the dialogs. A warning aborts the run.
class QuietWindow : public CollectionWindow {
 public:
  explicit QuietWindow(std::string index) : index_(std::move(index)) {}
  std::vector<CollectionRow> Rows() const override { return {{"", index_, ""}}; }
  int CurrentRow() const override { return -1; }
  void AppendRow(const CollectionRow&) override {}
  void RemoveRow(int) override {}
  void SetRowRoot(int, const std::string&) override {}
  std::string IntervalText() const override { return "10"; }
  std::string ExtensionsText() const override { return ".jpg,"; }
  double SimilarThreshold() const override { return 0.9; }
  void SetModified() override {}
  void ShowConsole() override {}
  void SetBusy(bool) override {}
  void ConversionError(const std::string&) override {}
  std::optional<std::string> ChooseFolder(const std::string&) override { return {}; }
  CollectionAnswer AskYesNoCancel(const std::string&, const std::string&) override {
    return CollectionAnswer::kCancel;
  }
  std::optional<std::string> ChooseIndexToSave() override { return {}; }
  std::optional<std::string> ChooseIndexToOpen() override { return {}; }
  std::optional<std::string> ChooseMergeDestination(const std::string&) override { return {}; }
  void Warn(const std::string&, const std::string&) override { std::abort(); }
  void Error(const std::string&, const std::string&) override {}
  void OpenSetBrowser(TSerieItem*, BrowserOpening) override {}
  void OpenCorrelation(TCollec&, TSerieItem*) override {}
  void JobChanged() override {}

 private:
  std::string index_;
};

void BM_WindowFindExact(benchmark::State& state) {
  MakeFixture();
  for (auto _ : state) {
    state.PauseTiming();
    Restore();
    auto collec = std::make_unique<TCollec>();
    if (!ReadIndexFrom(*collec, Work() + "/coll.idx")) std::abort();
    // The command is never handed the collection; the window's only row carries this same path.
    collec->IndexPath = Work() + "/coll.idx";
    // Keeps the default scramble key, as the fixture's settings did when the hunt was written; the
    // two must change together.
    HuntSettings settings;
    CommandLock lock;
    HuntTree tree(settings, lock);
    TWinHTTP& root = tree.MakeRoot();
    {
      // Held for the read only, and released before the command, which is given the same lock.
      const CommandLockHold hold(&lock);
      HuntFileHeader header;
      HuntReadOptions options;
      // Accepts the folder stored in the hunt file as it stands and records it in settings, which
      // has no destination yet.
      options.resolve_destination = [&](const std::string& stored, const std::string&) {
        settings.destination_folder = stored;
        return stored;
      };
      const HuntFileReadResult read = ReadHuntFile(
          Work() + "/hunt.glane", header, settings.scramble_key,
          [&](std::istream& in, int version) { return ReadNodeList(root, in, version); }, options);
      if (!read.Complete()) std::abort();
    }
    QuietWindow window(collec->IndexPath);
    CollectionCommands commands(window, lock, {});
    state.ResumeTiming();
    commands.Collectionner1Click(&root, false);
    state.PauseTiming();
    // Freed while the timer is stopped; left to the end of the scope, it would be counted.
    collec.reset();
    // The timer must be running when the next iteration pauses it.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowFindExact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CliMatch(benchmark::State& state) {
  MakeFixture();
  const std::string hunt = Work() + "/hunt.glane";
  const std::string index = Work() + "/coll.idx";
  for (auto _ : state) {
    state.PauseTiming();
    Restore();
    state.ResumeTiming();
    char* argv[] = {const_cast<char*>(GLANOIR_CLI), const_cast<char*>("collection"),
                    const_cast<char*>("match"),     const_cast<char*>(hunt.c_str()),
                    const_cast<char*>(index.c_str()), const_cast<char*>("-q"), nullptr};
    pid_t pid = 0;
    // Does not search PATH, and returns the error number itself rather than setting errno.
    if (posix_spawn(&pid, GLANOIR_CLI, nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    // The wait puts the child's whole run in the figure and keeps the next Restore from deleting
    // files still in use.
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, hence the WIFEXITED test first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("match failed");
  }
}
// Real time is needed here, as the work is done in the child and not on this process's CPU clock.
BENCHMARK(BM_CliMatch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace glanoir

BENCHMARK_MAIN();
