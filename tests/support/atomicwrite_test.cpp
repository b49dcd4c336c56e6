/*
 * Checks that replacing a file either succeeds completely or leaves the old one as it was, and
 * that backing one up does not alter it. The tests work in temporary folders and pass a FaultyIo
 * to the code, which counts its system calls and makes a chosen one fail. Afterwards they compare
 * bytes, permission bits and the names in the folder, so a temporary file left behind shows up.
 * Much of this runs twice, with an unnamed temporary file and with a named one, which FaultyIo
 * forces by refusing the unnamed kind.
 */
#include "support/atomicwrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Differs from 0644 and 0600, the bits that new files get under the umasks used here, so bits that
// were kept can be told from default ones.
constexpr mode_t kOldMode = 0640;

// The mask drops the file type and keeps the permission, set-id and sticky bits. A name that
// cannot be examined gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Two names with the same number are links of one file, provided both exist and lie on one file
// system. A failed call gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Bytes that no shifted or cut copy of themselves equals.
std::string Numbered(size_t count, char tag) {
  std::string bytes;
  // Counts up until there are enough bytes, then the last number may be cut: five bytes with tag
  // 'o' are "o0,o1".
  for (size_t i = 0; bytes.size() < count; ++i) bytes += tag + std::to_string(i) + ",";
  bytes.resize(count);
  return bytes;
}

const std::string kOldBytes = Numbered(5000, 'o');
// Several buffers' worth, so that a failure can strike any of several writes.
const std::string kNewBytes = Numbered(300 * 1024, 'n');

// Writes kNewBytes in small pieces through the stream and a large one directly, as the
// savers do, and commits.
bool WriteNew(AtomicFile& file) {
  // 102400 bytes go through the stream in 1024 pieces of 100, and the other 204800 in one direct
  // write. The streamed length must stay a multiple of the piece, or bytes at the seam would be
  // written twice.
  const size_t streamed = 100 * 1024;
  for (size_t at = 0; at < streamed; at += 100) file.Stream().write(kNewBytes.data() + at, 100);
  const bool written = file.Write(std::string_view(kNewBytes).substr(streamed));
  // Commit runs even after a failed write, so the tests also see that it refuses to put incomplete
  // content in place.
  return file.Commit() && written;
}

// umask for the life of the object.
class Umask {
 public:
  // The mask belongs to the whole process, so it has to be put back for the tests that follow. A
  // copy would put it back a second time, hence no copying.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// Every call a replacement makes, failed in turn at each of its occurrences, with both
// kinds of temporary file: the name keeps the old bytes and mode, nothing is left
// beside it, and the failure is reported.
TEST(AtomicFile, EveryFailedCallKeepsTheOldFileAndLeavesNothing) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    for (const FailingCall& failure : EveryFailingCall()) {
      SCOPED_TRACE(FaultyIo::Name(failure.call));
      // A first run without a fault counts how often the call occurs, and that count bounds the
      // loop below. A call that does not occur, such as the link of a named temporary, gives no
      // rounds.
      int calls = 0;
      {
        TempDir dir;
        WriteFile(dir.File("f"), kOldBytes);
        ::chmod(dir.File("f").c_str(), kOldMode);
        FaultyIo counting;
        counting.refuse_unnamed = !unnamed;
        AtomicFileOptions options;
        options.io = &counting;
        AtomicFile file(dir.File("f"), options);
        // The faultless run must succeed, or its count would cover just part of the calls.
        ASSERT_TRUE(WriteNew(file));
        EXPECT_EQ(ReadFile(dir.File("f")), kNewBytes);
        EXPECT_EQ(ModeOf(dir.File("f")), kOldMode);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
        calls = counting.Count(failure.call);
      }
      // Only an unnamed temporary is linked to its name.
      if (failure.call != FaultyIo::kLink || unnamed) {
        EXPECT_GT(calls, 0);
      }
      if (failure.call == FaultyIo::kWrite) {
        EXPECT_GT(calls, 3);
      }
      for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("call " + std::to_string(nth));
        TempDir dir;
        WriteFile(dir.File("f"), kOldBytes);
        ::chmod(dir.File("f").c_str(), kOldMode);
        FaultyIo io;
        io.refuse_unnamed = !unnamed;
        io.FailAt(failure.call, nth, failure.error);
        AtomicFileOptions options;
        options.io = &io;
        // Both results are declared outside the block because the file must be destroyed before
        // the folder is listed, while its error can be read only as long as it lives.
        bool committed = true;
        int error = 0;
        {
          AtomicFile file(dir.File("f"), options);
          committed = WriteNew(file);
          error = file.Error();
        }
        // Shows that the planned fault really struck; otherwise the round would prove nothing.
        EXPECT_TRUE(io.Failed());
        // A refused unnamed temporary gives way to a named one.
        if (unnamed && failure.call == FaultyIo::kOpen) {
          EXPECT_TRUE(committed);
          EXPECT_EQ(ReadFile(dir.File("f")), kNewBytes);
        } else {
          EXPECT_FALSE(committed);
          EXPECT_EQ(error, failure.error);
          EXPECT_EQ(ReadFile(dir.File("f")), kOldBytes);
        }
        EXPECT_EQ(ModeOf(dir.File("f")), kOldMode);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
      }
    }
  }
}

TEST(AtomicFile, WritesTheWholeContentThroughShortWrites) {
  TempDir dir;
  FaultyIo io;
  // 307200 bytes at no more than 1000 a write take at least 308 writes, so the rest after a short
  // write has to be written again from the right place.
  io.write_limit = 1000;
  AtomicFileOptions options;
  options.io = &io;
  AtomicFile file(dir.File("f"), options);
  ASSERT_TRUE(WriteNew(file));
  EXPECT_EQ(ReadFile(dir.File("f")), kNewBytes);
}

// Once the rename is done the new file holds the name, whether or not the folder can
// be forced to the disk.
TEST(AtomicFile, AFolderThatCannotBeSyncedStillHasTheNewFile) {
  TempDir dir;
  WriteFile(dir.File("f"), kOldBytes);
  FaultyIo io;
  io.FailAt(FaultyIo::kFsyncFolder, 1, EINVAL);
  AtomicFileOptions options;
  options.io = &io;
  AtomicFile file(dir.File("f"), options);
  // The failed sync is not reported as a failed commit, since a caller would then take the old
  // content to be still in place.
  EXPECT_TRUE(WriteNew(file));
  EXPECT_TRUE(io.Failed());
  EXPECT_EQ(ReadFile(dir.File("f")), kNewBytes);
}

TEST(AtomicFile, AFileNotCommittedLeavesNoTrace) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    TempDir dir;
    WriteFile(dir.File("f"), kOldBytes);
    FaultyIo io;
    io.refuse_unnamed = !unnamed;
    AtomicFileOptions options;
    options.io = &io;
    {
      // The block ends without a commit, so the destructor has to discard the temporary file,
      // though its bytes were already flushed.
      AtomicFile file(dir.File("f"), options);
      ASSERT_TRUE(file.IsOpen());
      ASSERT_TRUE(file.Write(kNewBytes));
      ASSERT_TRUE(file.Flush());
    }
    EXPECT_EQ(ReadFile(dir.File("f")), kOldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"f"});
  }
}

TEST(AtomicFile, AFailedWriteFailsEveryLaterOne) {
  TempDir dir;
  FaultyIo io;
  io.FailAt(FaultyIo::kWrite, 1, ENOSPC);
  AtomicFileOptions options;
  options.io = &io;
  AtomicFile file(dir.File("f"), options);
  // The first failure sticks. Later writes through either way fail without a system call, and the
  // error stays that of the first, so a file with a gap cannot be committed.
  EXPECT_FALSE(file.Write(kNewBytes));
  EXPECT_FALSE(file.Write("x"));
  file.Stream() << "more";
  EXPECT_FALSE(file.Stream().flush());
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.Error(), ENOSPC);
  EXPECT_EQ(io.Count(FaultyIo::kWrite), 1) << "nothing more reached the disk";
  EXPECT_FALSE(fs::exists(dir.File("f")));
}

// The refusal comes from opening, before any content is offered, and each later operation fails as
// well. A rename onto the pipe would put a plain file in its place, so the end of the test checks
// that all three things still have their kind.
TEST(AtomicFile, NamesThatCannotBeWrittenAreRefusedUpFront) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  WriteFile(dir.File("plain"), "x");
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {"a folder", dir.File("folder"), EISDIR},
      {"a missing folder", dir.File("missing/f"), ENOENT},
      {"under a plain file", dir.File("plain/f"), ENOTDIR},
      {"a pipe", dir.File("pipe"), EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtomicFile file(c.path);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Stream() << "x");
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_EQ(ReadFile(dir.File("plain")), "x");
  EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "pipe", "plain"}));
}

// Bits given outright win, then those of the file being replaced, then the new-file bits, and last
// 0666 less the umask: 0666 without 022 is 0644. The second case shows that new-file bits do not
// touch a file that exists.
TEST(AtomicFile, PermissionBits) {
  struct Case {
    const char* name;
    bool existing;
    mode_t umask;
    std::optional<mode_t> mode;
    std::optional<mode_t> new_file_mode;
    mode_t expected;
  };
  const std::vector<Case> cases = {
      {"replaced: its own bits", true, 022, std::nullopt, std::nullopt, kOldMode},
      {"replaced, new-file bits given: its own", true, 022, std::nullopt, 0600, kOldMode},
      {"replaced, bits given", true, 022, 0604, std::nullopt, 0604},
      {"new: 0666 less umask 022", false, 022, std::nullopt, std::nullopt, 0644},
      {"new: 0666 less umask 077", false, 077, std::nullopt, std::nullopt, 0600},
      {"new, new-file bits given", false, 022, std::nullopt, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
      TempDir dir;
      if (c.existing) {
        WriteFile(dir.File("f"), kOldBytes);
        ::chmod(dir.File("f").c_str(), kOldMode);
      }
      FaultyIo io;
      io.refuse_unnamed = !unnamed;
      AtomicFileOptions options;
      options.io = &io;
      options.mode = c.mode;
      options.new_file_mode = c.new_file_mode;
      // Set after the folder and the old file are made, so that it affects the replacement alone.
      const Umask mask(c.umask);
      ASSERT_TRUE(ReplaceFileWith(dir.File("f"), "new", options));
      EXPECT_EQ(ModeOf(dir.File("f")), c.expected);
    }
  }
}

// A rename onto the link's own name would replace the link and leave the real file old. The target
// is therefore resolved first, and the temporary file must not remain in either folder.
TEST(AtomicFile, ANameThatIsALinkStaysOne) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  WriteFile(dir.File("real/f"), kOldBytes);
  fs::create_symlink("real/f", dir.File("link"));
  AtomicFile file(dir.File("link"));
  EXPECT_EQ(file.Target(), fs::canonical(dir.File("real/f")).string());
  ASSERT_TRUE(WriteNew(file));
  EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  EXPECT_EQ(ReadFile(dir.File("real/f")), kNewBytes);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link", "real"}));
  EXPECT_EQ(fs::directory_iterator(dir.File("real"))->path().filename(), "f");
}

// A hard link is tried first. Where links are refused with EPERM or EXDEV a copy is made instead,
// but another link error fails the backup.
TEST(BackUpFile, MakesASecondNameOrACopyAndNeverTouchesTheFile) {
  struct Case {
    const char* name;
    bool file_exists;
    int refuse_links;                            // 0: links work
    FaultyIo::Call fail_call = FaultyIo::kOpen;  // with fail_nth
    int fail_nth = 0;                            // 0: nothing else fails
    BackupOutcome expected;
    bool same_file = false;  // the backup is a link of the file
  };
  const std::vector<Case> cases = {
      {"a link", true, 0, FaultyIo::kOpen, 0, BackupOutcome::kMade, true},
      {"links refused: a copy", true, EPERM, FaultyIo::kOpen, 0, BackupOutcome::kMade},
      {"links across file systems: a copy", true, EXDEV, FaultyIo::kOpen, 0, BackupOutcome::kMade},
      {"a link that fails", true, 0, FaultyIo::kLink, 1, BackupOutcome::kFailed},
      {"a link that cannot take the name", true, 0, FaultyIo::kRename, 1, BackupOutcome::kFailed},
      {"links refused, copy cannot read", true, EPERM, FaultyIo::kRead, 1, BackupOutcome::kFailed},
      {"links refused, copy cannot write", true, EPERM, FaultyIo::kWrite, 1,
       BackupOutcome::kFailed},
      {"no file", false, 0, FaultyIo::kOpen, 0, BackupOutcome::kNoFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("f");
    const std::string backup = dir.File("f.bak");
    // An older backup is there from the start, so the cases show both that a new one replaces it
    // and that a failed attempt keeps it.
    WriteFile(backup, "older backup");
    if (c.file_exists) {
      WriteFile(file, kOldBytes);
      ::chmod(file.c_str(), kOldMode);
    }
    FaultyIo io;
    io.refuse_links = c.refuse_links;
    // With fail_nth at 0 no call is made to fail, and the call named beside it has no effect.
    io.FailAt(c.fail_call, c.fail_nth, EIO);
    EXPECT_EQ(BackUpFile(file, backup, &io), c.expected);
    if (c.file_exists) {
      EXPECT_EQ(ReadFile(file), kOldBytes);
      EXPECT_EQ(ModeOf(file), kOldMode);
    }
    if (c.expected == BackupOutcome::kMade) {
      EXPECT_EQ(ReadFile(backup), kOldBytes);
      EXPECT_EQ(ModeOf(backup), kOldMode);
      // A link shares the inode of the file and a copy has its own, which tells the two ways apart
      // although bytes and mode agree.
      EXPECT_EQ(InodeOf(backup) == InodeOf(file), c.same_file);
    } else {
      EXPECT_EQ(ReadFile(backup), "older backup");
    }
    const std::vector<std::string> names =
        c.file_exists ? std::vector<std::string>{"f", "f.bak"} : std::vector<std::string>{"f.bak"};
    EXPECT_EQ(dir.Names(), names);
  }
}

// A backup that already is the file (a save that failed after making it) stays as it is.
TEST(BackUpFile, ABackupThatIsTheFileAlreadyStays) {
  TempDir dir;
  WriteFile(dir.File("f"), kOldBytes);
  ASSERT_EQ(BackUpFile(dir.File("f"), dir.File("f.bak")), BackupOutcome::kMade);
  // Renaming one link of a file onto another does nothing and leaves both names. A temporary link
  // made for the second backup could thus stay behind, and the list of names shows that none does.
  EXPECT_EQ(BackUpFile(dir.File("f"), dir.File("f.bak")), BackupOutcome::kMade);
  EXPECT_EQ(InodeOf(dir.File("f.bak")), InodeOf(dir.File("f")));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"f", "f.bak"}));
}

}  // namespace
}  // namespace glanoir
