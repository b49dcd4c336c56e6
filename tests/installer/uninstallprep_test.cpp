/*
 * Exercises CopyFileChunked, PrepareUninstall and RemovePreparedCopy on real files in temporary
 * folders. The environment reaches PrepareUninstall as a lookup built from a table, so the tests
 * never alter the process environment. The fixture lays out a program with its install.ini; a test
 * then prepares a copy under a temporary base and compares the returned UninstallStart with what
 * is on disk. RemovePreparedCopy takes the program path a successful preparation returned, so it
 * can only run after one.
 */
#include "installer/uninstallprep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <random>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A name absent from the table gives nullopt, while a name stored with an empty value gives that
// empty string; the order test needs both. The table is moved into the lambda, so the lookup owns
// its data.
EnvironmentLookup TableEnvironment(std::map<std::string, std::string> table) {
  return [table = std::move(table)](const std::string& name) -> std::optional<std::string> {
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes
// 0755. A failed stat gives 0, which no test expects, so a missing file fails the comparison.
mode_t Permissions(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The size is the seed, so a given size yields the same bytes on every run and a failure can be
// repeated.
std::string RandomBytes(size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(CopyFileChunked, CopiesEveryByteAndThePermissionBits) {
  // Size 0 covers a copy with nothing to read, and 100000 bytes make three full chunks plus 1696
  // bytes.
  struct Case {
    size_t size;
    mode_t mode;
  };
  // Around the 32768-byte chunk: a full last chunk must not lose or repeat anything.
  const Case cases[] = {{0, 0644},     {1, 0600},     {32767, 0755},
                        {32768, 0700}, {32769, 0750}, {100000, 0755}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string from = dir.File("from-" + std::to_string(c.size));
    const std::string to = dir.File("to-" + std::to_string(c.size));
    const std::string bytes = RandomBytes(c.size);
    WriteFile(from, bytes);
    // The mode is set after the file is written because the umask can remove bits from a creation
    // mode, but not from chmod.
    ASSERT_EQ(chmod(from.c_str(), c.mode), 0);
    ASSERT_TRUE(CopyFileChunked(from, to));
    EXPECT_EQ(ReadFile(to), bytes);
    EXPECT_EQ(Permissions(to), c.mode);
  }
}

TEST(CopyFileChunked, AnExistingTargetIsReplacedWhole) {
  TempDir dir;
  WriteFile(dir.File("from"), "short");
  // The old target is much longer than the source: without truncation, 99995 old bytes would
  // remain after "short".
  WriteFile(dir.File("to"), std::string(100000, 'x'));
  ASSERT_TRUE(CopyFileChunked(dir.File("from"), dir.File("to")));
  EXPECT_EQ(ReadFile(dir.File("to")), "short");
}

TEST(CopyFileChunked, FailuresAreRefusedAndReportedInBothLanguages) {
  TempDir dir;
  WriteFile(dir.File("from"), "bytes");
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    const char* french;
    const char* english;
  };
  // The last two cases have a readable source, so the refusal must come from the writing side.
  const Case cases[] = {
      {"no source", dir.File("missing"), dir.File("to"), "impossible d'ouvrir ",
       "Unable to open for reading "},
      {"no target folder", dir.File("from"), dir.File("no/such/folder"), "impossible d'ouvrir ",
       "unable to open for writing "},
      {"onto itself", dir.File("from"), dir.File("from"), "en ecriture",
       "unable to open for writing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh views for each case keep a message of an earlier case from satisfying this one.
    MemoryRichView french_view;
    MemoryRichView english_view;
    TConsole english;
    MainConsole.AttachRichEdit(&french_view);
    english.AttachRichEdit(&english_view);
    const bool copied = CopyFileChunked(c.from, c.to, &english);
    // MainConsole outlives this iteration but its view does not, so it must let go of the view
    // here. The local console is declared after its view and is therefore destroyed before it.
    MainConsole.Detach();
    EXPECT_FALSE(copied);
    EXPECT_NE(french_view.Text().find(c.french), std::string::npos) << french_view.Text();
    EXPECT_NE(english_view.Text().find(c.english), std::string::npos) << english_view.Text();
  }
  EXPECT_EQ(ReadFile(dir.File("from")), "bytes");  // the copy onto itself emptied nothing
}

// A program folder with the program and its install file, and a temporary base folder.
class PrepareUninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Program(), "#!/bin/sh\necho uninstall\n");
    ASSERT_EQ(chmod(Program().c_str(), 0755), 0);
    // The explicit length of 12 is needed because the text holds zero bytes; without it the string
    // would end after the first byte.
    WriteFile(install_.File("install.ini"), std::string("\x01\0\0\0bonjour\n", 12));
  }
  std::string Program() const { return install_.File("glanoir"); }

  TempDir install_;
  TempDir temp_;
};

TEST_F(PrepareUninstallTest, CopiesIntoAPrivateFolderAndStartsTheCopyWithUninstall2) {
  const UninstallStart start =
      PrepareUninstall(Program(), TableEnvironment({{"TMPDIR", temp_.Path()}}));
  ASSERT_TRUE(start.Ok()) << start.error_text;
  EXPECT_EQ(fs::path(start.folder).parent_path(), fs::path(temp_.Path()));
  EXPECT_EQ(Permissions(start.folder), 0700u);
  EXPECT_EQ(start.program, start.folder + "/glanoir");
  // The first argument is the program path itself, as argv[0] expects.
  EXPECT_EQ(start.arguments, (std::vector<std::string>{start.program, "-uninstall2"}));
  EXPECT_EQ(ReadFile(start.program), ReadFile(Program()));
  EXPECT_EQ(Permissions(start.program), 0755u);
  EXPECT_EQ(ReadFile(start.folder + "/install.ini"), ReadFile(install_.File("install.ini")));

  // A second run gets a folder of its own: nothing is taken over from a known name.
  const UninstallStart again =
      PrepareUninstall(Program(), TableEnvironment({{"TMPDIR", temp_.Path()}}));
  ASSERT_TRUE(again.Ok());
  EXPECT_NE(again.folder, start.folder);

  // At the end of the uninstallation the copy and its folder go; nothing else is touched.
  EXPECT_TRUE(RemovePreparedCopy(start.program));
  EXPECT_FALSE(fs::exists(start.folder));
  // A file that the preparation did not create must make the removal report failure and must
  // survive it.
  WriteFile(again.folder + "/a file of someone else", "x");
  EXPECT_FALSE(RemovePreparedCopy(again.program));
  EXPECT_TRUE(fs::exists(again.folder + "/a file of someone else"));
  EXPECT_FALSE(RemovePreparedCopy(Program()));  // not a prepared folder
  EXPECT_TRUE(fs::exists(Program()));
}

TEST_F(PrepareUninstallTest, TakesTmpdirThenTempThenTmp) {
  TempDir second;
  TempDir third;
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string base;
  };
  // An empty TMPDIR counts as unset and the search moves on to TEMP. A trailing slash on the base
  // leads to the same parent folder.
  const Case cases[] = {
      {"TMPDIR first",
       {{"TMPDIR", temp_.Path()}, {"TEMP", second.Path()}, {"TMP", third.Path()}},
       temp_.Path()},
      {"then TEMP",
       {{"TMPDIR", ""}, {"TEMP", second.Path()}, {"TMP", third.Path()}},
       second.Path()},
      {"then TMP", {{"TMP", third.Path() + "/"}}, third.Path()},
      // Relative to the current folder, made absolute: the copy starts after a change of
      // folder.
      {"a relative base",
       {{"TMPDIR", fs::relative(second.Path(), fs::current_path()).string()}},
       second.Path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UninstallStart start = PrepareUninstall(Program(), TableEnvironment(c.env));
    ASSERT_TRUE(start.Ok()) << start.error_text;
    EXPECT_EQ(fs::path(start.folder).parent_path(), fs::path(c.base));
  }
  const UninstallStart fallback = PrepareUninstall(Program(), TableEnvironment({}));
  ASSERT_TRUE(fallback.Ok()) << fallback.error_text;
  EXPECT_EQ(fs::path(fallback.folder).parent_path(), fs::path("/tmp"));
  // This folder lies directly in /tmp, outside the fixture's temporary folders, so the test has to
  // delete it itself.
  fs::remove_all(fallback.folder);
}

TEST_F(PrepareUninstallTest, AMissingInstallFileIsAnErrorYetTheProgramIsCopied) {
  fs::remove(install_.File("install.ini"));
  const UninstallStart start =
      PrepareUninstall(Program(), TableEnvironment({{"TMPDIR", temp_.Path()}}));
  ASSERT_FALSE(start.Ok());
  const std::string copy = start.folder + "/glanoir";
  EXPECT_EQ(start.error_text,
            "Unable to copy/Impossible de copier " + Program() + "\n vers/to " + copy + "\n");
  EXPECT_EQ(start.error_caption, "Erreur Pré-desinstallation");
  EXPECT_EQ(ReadFile(copy), ReadFile(Program()));
  EXPECT_EQ(Permissions(copy), 0755u);
  // With no program and no arguments there is nothing to start, yet the folder stays filled in, so
  // the partial copy can still be found.
  EXPECT_TRUE(start.program.empty());
  EXPECT_TRUE(start.arguments.empty());
}

TEST_F(PrepareUninstallTest, AMissingTemporaryFolderIsAnError) {
  // The only variable names a folder that does not exist. That is an error rather than a reason to
  // use /tmp, and the empty listing below shows that the folder is not created either.
  const UninstallStart start =
      PrepareUninstall(Program(), TableEnvironment({{"TMPDIR", temp_.File("gone")}}));
  EXPECT_FALSE(start.Ok());
  EXPECT_TRUE(start.folder.empty());
  EXPECT_NE(start.error_text.find("Unable to copy/Impossible de copier " + Program()),
            std::string::npos);
  EXPECT_TRUE(temp_.Names().empty());
}

}  // namespace
}  // namespace glanoir
