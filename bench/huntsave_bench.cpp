// Saving a hunt of about 33 MB over the file of its last save, as Save does: the cost of
// the node list, of the backup and of forcing the new file to the disk. The file lives
// in a folder of the system's temporary folder (TMPDIR to choose the disk).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "engine/huntfile.h"
#include "engine/huntsettings.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 500;
constexpr int kImagesPerPage = 40;
constexpr size_t kPageTextBytes = 64 * 1024;

// Pages of one gallery each, with their text and their images' addresses.
void BuildHunt(TWinHTTP& root) {
  for (int p = 0; p < kPages; ++p) {
    const std::string base = "http://gallery.test/" + std::to_string(p) + "/";
    TWinHTTP* page =
        TWinHTTP::Create(root, 1, "page " + std::to_string(p), true, "", base + "index.html");
    page->PageText.assign(kPageTextBytes, static_cast<char>('a' + p % 26));
    for (int i = 0; i < kImagesPerPage; ++i) {
      TWinHTTP::Create(*page, 1, "", false, base + "t" + std::to_string(i) + ".jpg",
                       base + "big" + std::to_string(i) + ".jpg");
    }
  }
}

class HuntFixture {
 public:
  HuntFixture() : tree_(settings_, lock_) {
    std::string pattern = (fs::temp_directory_path() / "glanoir-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    settings_.destination_folder = folder_;
    BuildHunt(tree_.MakeRoot());
  }
  ~HuntFixture() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  HuntFixture(const HuntFixture&) = delete;
  HuntFixture& operator=(const HuntFixture&) = delete;

  bool Save(const std::string& name) {
    HuntFileHeader header;
    header.destination_folder = folder_;
    return WriteHuntFile(folder_ + "/" + name, header, settings_.scramble_key,
                         [this](std::ostream& out) { return WriteNodeList(*tree_.Root(), out); });
  }
  const TWinHTTP& Root() const { return *tree_.Root(); }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
  HuntSettings settings_;
  CommandLock lock_;
  const CommandLockHold hold_{&lock_};  // one thread: the tree changes under its lock
  HuntTree tree_;
};

// The node list alone, into memory: what no change to saving can take away.
void BM_NodeListToMemory(benchmark::State& state) {
  HuntFixture hunt;
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    if (!WriteNodeList(hunt.Root(), out)) state.SkipWithError("node list");
    bytes = out.str().size();
  }
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_NodeListToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save over the previous save, which becomes the backup.
void BM_SaveHuntFile(benchmark::State& state) {
  HuntFixture hunt;
  if (!hunt.Save("hunt.glane")) state.SkipWithError("first save");
  for (auto _ : state) {
    if (!hunt.Save("hunt.glane")) state.SkipWithError("save");
  }
  const auto bytes = static_cast<int64_t>(fs::file_size(hunt.File("hunt.glane")));
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveHuntFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace glanoir

BENCHMARK_MAIN();
