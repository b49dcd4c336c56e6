/*
 * Checks the reading and writing of length-prefixed strings, the loading of an HTML page with a
 * diagnostic text in place of bad content, and renames that refuse to overwrite. The record tests
 * feed one table of sound and damaged records to both the stream and the file reader, then compare
 * what the two writers produce. The rename tests give a file an old date first, which shows
 * whether an operation touched it.
 */
#include "support/fileuti.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

#include "support/console.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;
using testing::WriteFile;

std::string Record(uint32_t length, const std::string& body) {
  std::string bytes(4, '\0');
  // Writes the length as four bytes, lowest first, so 3 becomes 03 00 00 00. It is passed
  // separately from the body so that a case can give a length that does not match.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return bytes + body;
}

struct RecordCase {
  const char* name;
  std::string bytes;
  bool ok;
  std::string text;
};

std::vector<RecordCase> RecordCases() {
  // A zero byte ends the text even inside the length: five bytes "ab\0cd" read as "ab". A length
  // larger than the remaining bytes, or negative as a signed number, must fail with an empty text.
  return {
      {"plain", Record(3, "abc"), true, "abc"},
      {"empty record", Record(0, ""), true, ""},
      {"ends at the first zero", Record(5, std::string("ab\0cd", 5)), true, "ab"},
      {"length 10, only 4 bytes", Record(10, "abcd"), false, ""},
      {"huge length, few bytes", Record(0x7FFFFFF0, "abcd"), false, ""},
      {"negative length", Record(0xFFFFFFFF, "abcd"), false, ""},
      {"short length field", std::string("\x03\x00", 2), false, ""},
      {"nothing at all", "", false, ""},
  };
}

TEST(StringRecords, StreamReaderNeverTrustsTheLength) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.bytes);
    // Filled beforehand to show that a failed read empties the string and does not leave old
    // content.
    std::string text = "left over";
    EXPECT_EQ(ReadStreamString(in, text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

TEST(StringRecords, FileReaderNeverTrustsTheLength) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    // One byte larger than the content because a size of zero may be refused, and the last case
    // has no bytes.
    std::FILE* file = fmemopen(nullptr, c.bytes.size() + 1, "w+b");
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    // A stream opened for both needs repositioning between writing and reading.
    std::rewind(file);
    std::string text = "left over";
    EXPECT_EQ(ReadFileString(file, text), c.ok);
    EXPECT_EQ(text, c.text);
    std::fclose(file);
  }
}

TEST(StringRecords, WrittenRecordsReadBack) {
  // The 70000 characters need more than a 16-bit length, and the last text has bytes above 0x7F
  // that must come back unchanged.
  const std::vector<std::string> texts = {"", "a", std::string(70000, 'z'), "\xE9t\xE9"};
  std::stringstream stream;
  for (const std::string& text : texts) ASSERT_TRUE(WriteStreamString(stream, text));
  EXPECT_EQ(stream.str().substr(0, 4), std::string(4, '\0')) << "little-endian length, no terminator";
  for (const std::string& text : texts) {
    std::string back;
    ASSERT_TRUE(ReadStreamString(stream, back));
    EXPECT_EQ(back, text);
  }
  std::string none;
  // At the end of the data the read must fail, which keeps it distinct from the empty record read
  // first.
  EXPECT_FALSE(ReadStreamString(stream, none));

  TempDir dir;
  const std::string path = dir.File("records.bin");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  for (const std::string& text : texts) ASSERT_TRUE(WriteFileString(out, text));
  std::fclose(out);
  EXPECT_EQ(testing::ReadFile(path), stream.str());
}

TEST(StringRecords, WriterReportsAFullDevice) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Without a buffer the write fails inside WriteFileString; otherwise the error might not appear
  // until the file is closed.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_FALSE(WriteFileString(full, "abc"));
  std::fclose(full);
}

TEST(ReadHtmlFile, DiagnosticTextsInBothLanguages) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* content;  // null: no file
    // Given explicitly because one content holds a zero byte: "<html>ab", the zero and "cd" make
    // 11 bytes, of which the diagnostic quotes only those before the zero.
    size_t size;
    const char* french;
    const char* english;
  };
  const Case cases[] = {
      {"missing", nullptr, 0, "Lecture de fichier impossible", "Unable to read the file"},
      {"empty", "", 0, "Fichier vide", "Empty file"},
      {"zero byte", "<html>ab\0cd", 11, "0 dans fichier:<html>ab", "0 in file:<html>ab"},
      {"no tag", "<!doctype html>", 15, "tag html absent:<!doctype html>",
       "tag html absent:<!doctype html>"},
      {"tag in capitals", "<HTML><body>", 12, "<HTML><body>", "<HTML><body>"},
      {"short text", "<htm", 4, "tag html absent:<htm", "tag html absent:<htm"},
  };
  MemoryRichView view;
  // ReadHtmlFile reports to the shared console, so the view is detached again before it goes out
  // of scope.
  MainConsole.AttachRichEdit(&view);
  const bool saved = LanguageFrench;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    if (c.content != nullptr) WriteFile(path, std::string(c.content, c.size));
    LanguageFrench = true;
    EXPECT_EQ(ReadHtmlFile(path), c.french);
    LanguageFrench = false;
    EXPECT_EQ(ReadHtmlFile(path), c.english);
  }
  LanguageFrench = saved;
  MainConsole.Detach();
  const std::string missing = dir.File("missing");
  // Only the missing file is reported on the console, once per language; the other diagnostics are
  // just returned.
  EXPECT_EQ(view.Text(),
            "impossible de lire " + missing + "\nunable to read " + missing + "\n");
  ASSERT_FALSE(view.Runs().empty());
  EXPECT_EQ(view.Runs()[0].colour, kColourRed);
}

TEST(RenameAndTouch, RenamesAndTouchesButNeverReplaces) {
  TempDir dir;
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg"), c = dir.File("c.jpg");
  WriteFile(a, "A");
  WriteFile(b, "B");
  // An old time, so that the touch is visible.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), old_times, 0), 0);

  EXPECT_FALSE(RenameAndTouch(a, b)) << "b exists and must survive";
  EXPECT_EQ(testing::ReadFile(b), "B");
  EXPECT_TRUE(fs::exists(a));

  EXPECT_TRUE(RenameAndTouch(a, c));
  EXPECT_FALSE(fs::exists(a));
  struct stat info {};
  ASSERT_EQ(stat(c.c_str(), &info), 0);
  EXPECT_GT(info.st_mtim.tv_sec, 1000000000);

  EXPECT_FALSE(RenameAndTouch(dir.File("none.jpg"), dir.File("d.jpg")));
}

TEST(RenameNoReplace, SaysWhyAndLeavesTheDateAlone) {
  TempDir dir;
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg"), c = dir.File("c.jpg");
  WriteFile(a, "A");
  WriteFile(b, "B");
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), old_times, 0), 0);

  struct Row {
    const char* what;
    std::string from, to;
    int error;
  };
  const std::vector<Row> rows = {
      {"onto an existing file", a, b, EEXIST},
      {"onto itself", a, a, EEXIST},
      {"from a missing file", dir.File("none.jpg"), dir.File("d.jpg"), ENOENT},
      {"into a folder under a regular file", a, b + "/x.jpg", ENOTDIR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(RenameNoReplace(row.from, row.to), row.error);
    EXPECT_EQ(testing::ReadFile(b), "B");
    EXPECT_TRUE(fs::exists(a));
  }

  // Runs after the refused cases, because it moves the file a that they rely on.
  ASSERT_EQ(RenameNoReplace(a, c), 0);
  EXPECT_FALSE(fs::exists(a));
  struct stat info {};
  ASSERT_EQ(stat(c.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << "the date is not touched";
  EXPECT_EQ(TouchNow(c), 0);
  ASSERT_EQ(stat(c.c_str(), &info), 0);
  EXPECT_GT(info.st_mtim.tv_sec, 1000000000);
  // The rename took a away, and touching must report that and not create a new file.
  EXPECT_EQ(TouchNow(a), ENOENT);
}

}  // namespace
}  // namespace glanoir
