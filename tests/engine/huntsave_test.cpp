// Saving a hunt over its last save when anything can go wrong: each file call failing
// in turn, a file system that is full, and the program killed at any moment. The name
// must always hold a whole hunt file, the old one or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/huntfile.h"
#include "engine/huntsettings.h"
#include "engine/nodelist.h"
#include "engine/objhttp.h"
#include "support/atomicwrite.h"
#include "support/commandlock.h"
#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/consolecapture.h"
#include "tests/common/faultyio.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::EveryFailingCall;
using testing::FailingCall;
using testing::FaultyIo;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Console output in English, with its colours.
class ConsoleCapture : public testing::ConsoleCapture {
 public:
  ConsoleCapture() : testing::ConsoleCapture(Language::kEnglish) {}
  bool AllRed() const { return AllIn(kColourRed); }
};

// A hunt of `pages` pages, each with its text and the addresses of its images; saved
// under a given address, so that two saves differ in their header.
class Hunt {
 public:
  Hunt(const std::string& folder, int pages, size_t page_text_bytes) : tree_(settings_, lock_) {
    settings_.destination_folder = folder;
    TWinHTTP& root = tree_.MakeRoot();
    for (int p = 0; p < pages; ++p) {
      const std::string base = "http://gallery.test/" + std::to_string(p) + "/";
      TWinHTTP* page = TWinHTTP::Create(root, 1, "page", true, "", base + "index.html");
      page->PageText.assign(page_text_bytes, static_cast<char>('a' + p % 26));
      for (int i = 0; i < 20; ++i) {
        TWinHTTP::Create(*page, 1, "", false, base + "t" + std::to_string(i) + ".jpg",
                         base + "big" + std::to_string(i) + ".jpg");
      }
    }
  }

  bool Save(const std::string& path, const std::string& address) const {
    HuntFileHeader header;
    header.destination_folder = settings_.destination_folder;
    header.address = address;
    return WriteHuntFile(path, header, settings_.scramble_key,
                         [this](std::ostream& out) { return WriteNodeList(*tree_.Root(), out); });
  }

 private:
  HuntSettings settings_;
  CommandLock lock_;
  const CommandLockHold hold_{&lock_};  // one thread: the tree changes under its lock
  HuntTree tree_;
};

const std::vector<std::string> kSavedNames = {"hunt.glane", "hunt.glane.bak"};

TEST(HuntFileSave, EveryFailedCallKeepsTheOldFile) {
  TempDir scratch;
  // About 330 KB: several writes of the save's buffer.
  const Hunt hunt(scratch.Path(), 20, 16 * 1024);
  ASSERT_TRUE(hunt.Save(scratch.File("older"), "older"));
  ASSERT_TRUE(hunt.Save(scratch.File("old"), "old"));
  ASSERT_TRUE(hunt.Save(scratch.File("new"), "new"));
  const std::string older = ReadFile(scratch.File("older"));
  const std::string old = ReadFile(scratch.File("old"));
  const std::string fresh = ReadFile(scratch.File("new"));

  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    for (const FailingCall& failure : EveryFailingCall()) {
      SCOPED_TRACE(FaultyIo::Name(failure.call));
      const auto run = [&](FaultyIo& io, bool& saved, std::string& log, bool& red) {
        TempDir dir;
        WriteFile(dir.File("hunt.glane"), old);
        WriteFile(dir.File("hunt.glane.bak"), older);
        io.refuse_unnamed = !unnamed;
        {
          const ScopedFileIo scoped(io);
          const ConsoleCapture console;
          saved = hunt.Save(dir.File("hunt.glane"), "new");
          log = console.Text();
          red = console.AllRed();
        }
        const std::string backup = ReadFile(dir.File("hunt.glane.bak"));
        EXPECT_TRUE(backup == old || backup == older) << "the backup is a whole hunt file";
        EXPECT_EQ(dir.Names(), kSavedNames);
        return ReadFile(dir.File("hunt.glane"));
      };
      FaultyIo counting;
      bool saved = false;
      bool red = false;
      std::string log;
      ASSERT_EQ(run(counting, saved, log, red), fresh);
      ASSERT_TRUE(saved);
      const int calls = counting.Count(failure.call);
      EXPECT_GT(calls, 0);
      for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("call " + std::to_string(nth));
        FaultyIo io;
        io.FailAt(failure.call, nth, failure.error);
        const std::string content = run(io, saved, log, red);
        EXPECT_TRUE(io.Failed());
        if (unnamed && failure.call == FaultyIo::kOpen) {
          // The named temporary took over from the refused unnamed one.
          EXPECT_TRUE(saved);
          EXPECT_EQ(content, fresh);
          continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(content, old);
        EXPECT_TRUE(red);
        if (failure.call == FaultyIo::kWrite) {
          EXPECT_EQ(log, "writing errors\n");
        } else {
          EXPECT_EQ(log.rfind("writing error on file ", 0), 0u) << log;
        }
      }
    }
  }
}

TEST(HuntFileSave, LinksRefusedMakeTheBackupACopy) {
  TempDir dir;
  const Hunt hunt(dir.Path(), 3, 1000);
  const std::string path = dir.File("hunt.glane");
  ASSERT_TRUE(hunt.Save(path, "old"));
  const std::string old = ReadFile(path);
  FaultyIo io;
  io.refuse_links = EPERM;
  {
    const ScopedFileIo scoped(io);
    ASSERT_TRUE(hunt.Save(path, "new"));
  }
  EXPECT_EQ(ReadFile(path + ".bak"), old);
  EXPECT_NE(ReadFile(path), old);
  EXPECT_EQ(dir.Names(), kSavedNames);
}

// Runs `scenario` in a child process with mounts of its own, in which `folder` is a
// file system of `bytes` bytes. Returns the child's exit status, or kNoFileSystem when
// no file system could be mounted there (mounting needs privileges that tests may lack).
constexpr int kNoFileSystem = 77;
int RunOnSmallFileSystem(const std::string& folder, size_t bytes,
                         const std::function<int()>& scenario) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) _exit(kNoFileSystem);
    // Nothing mounted here may reach the parent's view of the files.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoFileSystem);
    const std::string size = "size=" + std::to_string(bytes);
    if (mount("glanoir-test", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      _exit(kNoFileSystem);
    }
    _exit(scenario());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The reported fault: a full disk used to leave a 0-byte file under the old name.
TEST(HuntFileSave, AFullFileSystemKeepsTheOldFile) {
  TempDir dir;
  const std::string folder = dir.File("small");
  fs::create_directory(folder);
  // The old file takes about 110 KB of the 256 KB; the new one does not fit beside it.
  const Hunt old_hunt(dir.Path(), 6, 16 * 1024);
  const Hunt big_hunt(dir.Path(), 12, 16 * 1024);
  const char* const kSteps[] = {"",
                                "the old file is not saved",
                                "a save that cannot fit succeeded",
                                "the old file changed",
                                "the backup is not the old file",
                                "something else is left in the folder",
                                "the failure is not reported"};
  const int status = RunOnSmallFileSystem(folder, 256 * 1024, [&] {
    const std::string path = folder + "/hunt.glane";
    if (!old_hunt.Save(path, "old")) return 1;
    const std::string old = ReadFile(path);
    const ConsoleCapture console;
    if (big_hunt.Save(path, "new")) return 2;
    if (ReadFile(path) != old) return 3;
    if (ReadFile(path + ".bak") != old) return 4;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names != kSavedNames) return 5;
    if (console.Text() != "writing errors\n" || !console.AllRed()) return 6;
    return 0;
  });
  if (status == kNoFileSystem) GTEST_SKIP() << "no file system can be mounted here";
  ASSERT_GE(status, 0) << "the child did not finish";
  ASSERT_LT(status, static_cast<int>(std::size(kSteps)));
  EXPECT_EQ(status, 0) << kSteps[status];
  EXPECT_TRUE(fs::is_empty(folder)) << "the small file system was the child's alone";
}

// A whole file in one read: the kill test reads tens of megabytes at each kill.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (!in) return bytes;
  in.seekg(0, std::ios::end);
  bytes.resize(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Whether the folder's file system makes unnamed files, which get their name only once
// they are whole.
bool MakesUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The reported fault: of 16 saves killed midway, 7 left no file under the name.
TEST(HuntFileSave, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  TempDir dir;
  // About 17 MB: a save lasts long enough to be killed at many moments.
  const Hunt hunt(dir.Path(), 250, 64 * 1024);
  const std::string path = dir.File("hunt.glane");
  const bool unnamed = MakesUnnamedFiles(dir.Path());
  ASSERT_TRUE(hunt.Save(path, "B"));
  const std::string b = ReadWhole(path);
  ASSERT_TRUE(hunt.Save(path, "A"));
  const std::string a = ReadWhole(path);
  ASSERT_NE(a, b);

  using Clock = std::chrono::steady_clock;
  // Starts a child that saves the other content over the file, and kills it after
  // `delay` unless negative; true when the child was killed before it ended.
  const auto save_in_child = [&](const std::string& address, Clock::duration delay) {
    const pid_t pid = fork();
    if (pid == 0) _exit(hunt.Save(path, address) ? 0 : 1);
    if (delay >= Clock::duration::zero()) {
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    return WIFSIGNALED(status);
  };

  // How long a whole save takes here, to spread the kills over it.
  const Clock::time_point start = Clock::now();
  ASSERT_FALSE(save_in_child("B", Clock::duration(-1)));
  const Clock::duration save_time = Clock::now() - start;
  ASSERT_EQ(ReadWhole(path), b);

  // Bounded in time whatever the machine: the kills together wait about 3 s at most.
  const auto per_kill_budget = std::chrono::milliseconds(100);
  const int kills = static_cast<int>(
      std::clamp<int64_t>(30 * per_kill_budget / std::max(save_time, Clock::duration(1)), 8, 30));
  int killed_midway = 0;
  std::string current = b;
  for (int i = 0; i < kills; ++i) {
    // From just after the start to a little past the end of a save.
    const auto delay = save_time * (i + 1) * 11 / (kills * 10);
    SCOPED_TRACE(
        "kill " + std::to_string(i) + " after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
        " us");
    const bool killed = save_in_child(current == a ? "B" : "A", delay);
    const std::string now = ReadWhole(path);
    ASSERT_TRUE(now == a || now == b) << "the name holds " << now.size() << " bytes, no whole file";
    const std::string backup = ReadWhole(path + ".bak");
    EXPECT_TRUE(backup == a || backup == b) << "the backup holds " << backup.size() << " bytes";
    // A kill leaves at most a whole copy of the new content beside the name, when the
    // temporary file was unnamed until it was whole.
    for (const std::string& name : dir.Names()) {
      if (name == "hunt.glane" || name == "hunt.glane.bak") continue;
      const std::string leftover = ReadWhole(dir.File(name));
      if (unnamed) {
        EXPECT_TRUE(leftover == a || leftover == b) << name << ": " << leftover.size();
      }
      fs::remove(dir.File(name));
    }
    if (killed && now == current) ++killed_midway;
    current = now;
  }
  RecordProperty(
      "save_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(save_time).count()));
  RecordProperty("kills", std::to_string(kills));
  RecordProperty("killed_midway", std::to_string(killed_midway));
  EXPECT_GT(killed_midway, 0) << "no kill struck during a save";
}

}  // namespace
}  // namespace glanoir
