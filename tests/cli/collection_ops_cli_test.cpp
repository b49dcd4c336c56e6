// The collection sub-commands that change files: renumber, verify, match.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/picturecodec.h"
#include "tests/cli/clirun.h"
#include "tests/common/tempdir.h"
#include "tests/platform/testserver.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// The same seed must give the same bytes each time, because the tests recognise a moved or renamed
// picture by comparing it with a fresh Jpeg(seed). The casts wrap large values: seed 1 at x = 47
// gives 265, stored as 9.
std::string Jpeg(int seed) {
  Bitmap24 picture = *Bitmap24::Create(48, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      picture.SetPixel(x, y,
                       {static_cast<uint8_t>(x * 5 + seed * 30), static_cast<uint8_t>(y * 7),
                        static_cast<uint8_t>((x * y + seed * 50) % 256)});
  EncodeResult encoded = EncodePicture(PictureFormat::kJpeg, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

std::set<std::string> Files(const std::string& folder) {
  std::set<std::string> names;
  // Paths come out relative to `folder`, such as "sea/sea001.jpg". The iterator does not descend
  // into linked folders by default.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

// Maps each relative path to the file's content, so comparing two snapshots shows renames,
// deletions and changed bytes at once.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  return testing::TreeSnapshot(folder);
}

TEST(CollectionOpsCli, RenumberSpacesTheNumbersAndRefusesABadInterval) {
  TempDir dir;
  const std::string root = dir.File("c");
  fs::create_directories(root);
  WriteFile(root + "/sea3.jpg", Jpeg(1));
  WriteFile(root + "/sea7.jpg", Jpeg(2));
  // Sorted as text, sea12 would come before sea3. Its picture must end up as sea30.jpg, which
  // shows that the order follows the numbers.
  WriteFile(root + "/sea12.jpg", Jpeg(3));
  const std::string index = dir.File("c.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);

  const auto refused = RunCli({"collection", "renumber", index, "--interval", "0"});
  EXPECT_EQ(refused.status, 2);
  // The refused interval must be caught before the first rename, so the three old names are still
  // there.
  EXPECT_EQ(Files(root), (std::set<std::string>{"sea3.jpg", "sea7.jpg", "sea12.jpg"}));

  const auto renumbered = RunCli({"collection", "renumber", index, "--interval", "10"});
  ASSERT_EQ(renumbered.status, 0) << renumbered.err;
  EXPECT_EQ(Files(root), (std::set<std::string>{"sea10.jpg", "sea20.jpg", "sea30.jpg"}));
  EXPECT_EQ(ReadFile(root + "/sea30.jpg"), Jpeg(3)) << "the order of the numbers is kept";
}

TEST(CollectionOpsCli, VerifyAloneDeletesExtraCopies) {
  TempDir dir;
  const std::string root = dir.File("c");
  fs::create_directories(root);
  WriteFile(root + "/sea1.jpg", Jpeg(1));
  WriteFile(root + "/sea2.jpg", Jpeg(2));
  WriteFile(root + "/hill1.jpg", Jpeg(1));  // the same file as sea1.jpg
  const std::string index = dir.File("c.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);
  const auto verified = RunCli({"collection", "verify", index});
  ASSERT_EQ(verified.status, 0) << verified.err;
  // Which of sea1 and hill1 goes is left open. Two files must remain, and exactly one of them must
  // have the shared content.
  const std::set<std::string> left = Files(root);
  EXPECT_EQ(left.size(), 2u);
  int copies = 0;
  for (const std::string& name : left) copies += ReadFile(root + "/" + name) == Jpeg(1);
  EXPECT_EQ(copies, 1) << "one copy of the shared file stays";
}

// The length-prefixed string the index stores.
std::string IndexString(const std::string& text) {
  // The length goes first in four bytes, lowest byte first, so "out" is stored as 03 00 00 00
  // followed by its three letters.
  std::string bytes;
  const auto length = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  return bytes + text;
}

// root/a holds sea1.jpg and sea2.jpg; outside/ beside it holds a copy of sea1.jpg and
// sea7.jpg, and the index names outside/ as a set of the root: the index was built while
// outside/ was the root's folder `linked`, which then went out and became a link to it, or
// the index was edited by hand to name it by climbing or by its absolute path.
TEST(CollectionOpsCli, NothingOutsideTheRootIsRenamedMovedOrDeleted) {
  // How the index comes to lead outside: through a symbolic link in the root, a "../" path, or an
  // absolute path.
  enum class Reach { kLink, kClimb, kAbsolute };
  struct Row {
    const char* what;
    Reach reach;
    const char* linked;  // the folder's name in the root; "Out" is filed before "a"
    const char* command;
    const char* message;  // in what the tool prints; "@" stands for the root
    bool renumbered;      // the inside set was renumbered
  };
  // A climbing path stops renumber before it touches anything, so the inside set keeps its names.
  // In the other renumber rows the inside set is still renumbered, even when the outside folder is
  // filed first, and the exit status is 1 all the same.
  const Row rows[] = {
      {"renumber, linked folder", Reach::kLink, "out", "renumber",
       "outside the collection: @/out/sea1.jpg", true},
      {"verify, linked folder", Reach::kLink, "out", "verify",
       "outside the collection: @/out/sea1.jpg", false},
      {"renumber, linked folder filed first", Reach::kLink, "Out", "renumber",
       "outside the collection: @/Out/sea1.jpg", true},
      {"verify, linked folder filed first", Reach::kLink, "Out", "verify",
       "outside the collection: @/Out/sea1.jpg", false},
      {"renumber, index climbing out", Reach::kClimb, "out", "renumber",
       "\"../outside\" leads outside the collection", false},
      {"verify, index climbing out", Reach::kClimb, "out", "verify",
       "\"../outside\" leads outside the collection", false},
      {"renumber, index naming an absolute folder", Reach::kAbsolute, "out", "renumber",
       "Can't rename @/", true},
      {"verify, index naming an absolute folder", Reach::kAbsolute, "out", "verify",
       "is not a sure copy of it", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string root = dir.File("root");
    const std::string outside = dir.File("outside");
    const std::string linked = root + "/" + row.linked;
    fs::create_directories(root + "/a");
    fs::create_directories(linked);
    WriteFile(root + "/a/sea1.jpg", Jpeg(1));
    WriteFile(root + "/a/sea2.jpg", Jpeg(2));
    WriteFile(linked + "/sea1.jpg", Jpeg(1));
    WriteFile(linked + "/sea7.jpg", Jpeg(7));
    const std::string index = dir.File("c.idx");
    // Built while `linked` is still a real folder, so the index takes it in as an ordinary set.
    // The rename afterwards moves the files out under an index that still names them.
    ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);
    fs::rename(linked, outside);
    if (row.reach == Reach::kLink) {
      fs::create_directory_symlink(outside, linked);
    } else {
      std::string bytes = ReadFile(index);
      // Searching for the length together with the name avoids a hit on the same letters inside a
      // longer text.
      const std::string stored = IndexString(row.linked);
      const size_t at = bytes.find(stored);
      ASSERT_NE(at, std::string::npos);
      // Length and text are replaced together, so the rest of the index can still be read although
      // the new path is longer.
      bytes.replace(at, stored.size(),
                    IndexString(row.reach == Reach::kClimb ? "../outside" : outside));
      WriteFile(index, bytes);
    }
    // Taken after the folder is moved and the link or edit is in place, so a later difference can
    // only come from the command.
    const auto outside_before = Snapshot(outside);
    auto inside_expected = Snapshot(root);
    if (row.renumbered) {
      inside_expected.erase("a/sea1.jpg");
      inside_expected.erase("a/sea2.jpg");
      // No interval is given, and the two pictures are expected at 10 and 20, in their old order.
      inside_expected["a/sea10.jpg"] = Jpeg(1);
      inside_expected["a/sea20.jpg"] = Jpeg(2);
    }

    const auto result = RunCli({"collection", row.command, index}, "", {"GLANOIR_LANGUAGE=en"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Snapshot(outside), outside_before) << "outside files untouched";
    EXPECT_EQ(Snapshot(root), inside_expected);
    std::string message = row.message;
    // The temporary folder differs on each run, so the rows write "@" and the real root is put in
    // here.
    if (const size_t at = message.find('@'); at != std::string::npos) {
      message.replace(at, 1, root);
    }
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
}

// a/sea1.jpg and b/hill1.jpg are two names of one file: no copy of each other to delete.
TEST(CollectionOpsCli, VerifyKeepsBothNamesOfAHardLinkedFile) {
  TempDir dir;
  const std::string root = dir.File("c");
  fs::create_directories(root + "/a");
  fs::create_directories(root + "/b");
  WriteFile(root + "/a/sea1.jpg", Jpeg(1));
  WriteFile(root + "/a/sea2.jpg", Jpeg(2));
  // Equal content, but one file on disk: deleting either name would free no copy, so verify has to
  // tell this apart from a true duplicate.
  fs::create_hard_link(root + "/a/sea1.jpg", root + "/b/hill1.jpg");
  const std::string index = dir.File("c.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index}).status, 0);
  const auto verified = RunCli({"collection", "verify", index}, "", {"GLANOIR_LANGUAGE=en"});
  ASSERT_EQ(verified.status, 0) << verified.err;
  EXPECT_NE(verified.err.find("is not a sure copy of it"), std::string::npos) << verified.err;
  struct stat first {};
  ASSERT_EQ(::stat((root + "/a/sea1.jpg").c_str(), &first), 0);
  EXPECT_EQ(first.st_nlink, 2U);
  // A link count of 2 says that two names exist, not where. Counting the names with this inode in
  // the collection's tree shows that both are still inside it.
  size_t names = 0;
  for (const auto& [name, bytes] : Snapshot(root)) {
    struct stat info {};
    if (::lstat((root + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_ino == first.st_ino) {
      ++names;
    }
  }
  EXPECT_EQ(names, 2U) << "both names stay in the collection";
  EXPECT_EQ(Files(root).size(), 3U);
}

// A hunt stored two pictures of one set; the collection already holds the first one.
TEST(CollectionOpsCli, MatchFilesAHuntIntoACollection) {
  // The page links two pictures behind thumbnails. Each route answers for both the p and the t
  // folder, so a thumbnail and its picture have the same bytes.
  TestServer server([](httplib::Server& s) {
    s.Get("/g.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<html><a href=\"p/sea1.jpg\"><img src=\"t/sea1.jpg\"></a>"
          "<a href=\"p/sea2.jpg\"><img src=\"t/sea2.jpg\"></a></html>",
          "text/html");
    });
    s.Get(R"(/(p|t)/sea1\.jpg)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Jpeg(1), "image/jpeg");
    });
    s.Get(R"(/(p|t)/sea2\.jpg)", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Jpeg(2), "image/jpeg");
    });
  });
  TempDir dir;
  const std::string dest = dir.File("hunt");
  const std::string hunt_file = dir.File("hunt.glane");
  ASSERT_EQ(RunCli({"hunt", server.Url("/g.html"), "--dest", dest, "--store", "--save", hunt_file})
                .status,
            0);
  const std::string root = dir.File("coll");
  fs::create_directories(root + "/sea");
  // The name differs from the hunted sea1.jpg while the bytes are the same, so the match has to be
  // found by content.
  WriteFile(root + "/sea/sea001.jpg", Jpeg(1));
  const std::string index = dir.File("coll.idx");
  ASSERT_EQ(RunCli({"collection", "build", root, index, "--signatures"}).status, 0);

  const auto matched = RunCli({"collection", "match", hunt_file, index});
  ASSERT_EQ(matched.status, 0) << matched.err;
  EXPECT_FALSE(fs::exists(dest + "/000/sea1.jpg")) << "the copy already held is deleted";
  EXPECT_FALSE(fs::exists(dest + "/000/sea2.jpg")) << "the rest of its set moved";
  // The new file's name is left open: two files in total, one of them the old sea001.jpg, mean
  // that exactly one was added.
  const std::set<std::string> filed = Files(root);
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_TRUE(filed.count("sea/sea001.jpg"));
  // The hunt file is rewritten with the new places, and its former state is kept beside it.
  EXPECT_TRUE(fs::exists(hunt_file + ".bak"));

  // The saved hunt shows where the pictures went.
  const std::vector<std::string> nodes = Lines(RunCli({"show", hunt_file}).out);
  // The colour column tells the two outcomes apart: grey for the picture already held, yellow for
  // the one moved in. If no line has the colour, the string stays empty and the checks below fail.
  std::string grey, yellow;
  for (const std::string& line : nodes) {
    if (line.find("\t00808080\t") != std::string::npos) grey = line;
    if (line.find("\t0000FFFF\t") != std::string::npos) yellow = line;
  }
  // The deleted download now points to the copy the collection already had.
  EXPECT_NE(grey.find("\t" + root + "/sea/sea001.jpg\t"), std::string::npos) << grey;
  ASSERT_NE(yellow, "");
  EXPECT_NE(yellow.find("\t" + root + "/sea/"), std::string::npos) << yellow;

  // The collection's index knows the new file.
  const std::vector<std::string> shown = Lines(RunCli({"collection", "show", index}).out);
  int items = 0;
  // rfind from position 0 can match at the start alone, so this counts the lines that begin with
  // "item" and a tab.
  for (const std::string& line : shown) items += line.rfind("item\t", 0) == 0;
  EXPECT_EQ(items, 2);
}

}  // namespace
}  // namespace glanoir
