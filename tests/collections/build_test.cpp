// Building a collection from a real folder tree, and refreshing it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::WriteJpeg;
using testing::TempDir;
using testing::WriteFile;

// Reading stops at the first empty piece. A trailing comma is therefore harmless, ".jpg,,.gif"
// loses its ".gif", and ",.jpg" yields nothing at all. The wholly empty list is the exception: it
// becomes ".*", which takes every name.
TEST(ExtensionListTest, Pieces) {
  struct Row {
    const char* list;
    std::vector<std::string> pieces;
  };
  const Row rows[] = {{".jpg,.jpeg,", {".jpg", ".jpeg"}},
                      {"", {".*"}},
                      {",.jpg", {}},
                      {".jpg", {".jpg"}},
                      {".jpg,,.gif", {".jpg"}},
                      {".a,.b,.c", {".a", ".b", ".c"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(ExtensionPieces(row.list), row.pieces);
  }
}

// A piece without wildcards must be the end of the name, so "a.jpg.txt" does not match ".jpg". A
// question mark stands for exactly one character: ".?" takes "a.b" but not "a.bc". ".*" also takes
// "readme", which has no dot, and bytes outside ASCII before the ending do no harm.
TEST(ExtensionListTest, PiecesMatchTheEndOfTheNameIgnoringCase) {
  struct Row {
    const char* name;
    const char* piece;
    bool match;
  };
  const Row rows[] = {
      {"a.jpg", ".jpg", true}, {"A.JPG", ".jpg", true},    {"a.jpg", ".JpG", true},
      {".jpg", ".jpg", true},  {"a.jpeg", ".jpg", false},  {"a.jpg.txt", ".jpg", false},
      {"ajpg", ".jpg", false}, {"readme", ".*", true},     {"a.b", ".?", true},
      {"a.bc", ".?", false},   {"x.tar.gz", ".t*z", true}, {"\xc9T\xc9.JPG", ".jpg", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.piece);
    EXPECT_EQ(MatchesPiece(row.name, row.piece), row.match);
  }
}

// Every item as "sub-folder|prefix|file name", sets and items in stored order.
std::vector<std::string> Listing(const TCollec& c) {
  std::vector<std::string> lines;
  for (const TSerie* s = c.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
    // A set without items adds no line, so a listing cannot show that an empty set was left
    // behind.
    for (const TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
      lines.push_back(s->SubFolder + "|" + s->Prefix + "|" + q->FileName);
    }
  }
  return lines;
}

// A tree in which many entries must be left out: the _vti_cnf folders at both depths, the hidden
// file .a3.jpg, links to folders, a dangling link and a pipe. The hidden folder is entered all the
// same, and a link to a regular file counts as a file.
class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.File("root/sub/deeper"));
    fs::create_directories(dir.File("root/_vti_cnf"));
    fs::create_directories(dir.File("root/sub/_vti_cnf"));
    fs::create_directories(dir.File("root/.hiddenfolder"));
    fs::create_directories(dir.File("outside"));
    for (const char* name :
         {"root/a1.jpg", "root/A2.JPG", "root/.a3.jpg", "root/b1.txt", "root/c1.jpeg",
          "root/sub/s1.jpg", "root/sub/deeper/s2.Jpeg", "root/_vti_cnf/v1.jpg",
          "root/sub/_vti_cnf/v2.jpg", "root/.hiddenfolder/h1.jpg", "outside/o1.jpg"}) {
      // Each file holds its own relative name, so contents and digests differ from file to file,
      // except for l1.jpg, which reads the content of a1.jpg through its link.
      WriteFile(dir.File(name), name);
    }
    fs::create_directory_symlink(dir.File("outside"), dir.File("root/linked"));
    // Points back to an ancestor: a walk that followed folder links would go round through
    // root/sub/loop again and again.
    fs::create_directory_symlink(dir.File("root"), dir.File("root/sub/loop"));
    fs::create_symlink(dir.File("root/a1.jpg"), dir.File("root/l1.jpg"));
    fs::create_symlink(dir.File("nowhere.jpg"), dir.File("root/broken1.jpg"));
    // Opening a pipe for reading blocks until a writer comes, so a build that took it for a
    // picture would hang.
    ASSERT_EQ(::mkfifo(dir.File("root/fifo1.jpg").c_str(), 0644), 0);
  }
  TempDir dir;
};

// Within a folder the pieces are taken in turn, so c1.jpeg comes after l1.jpg for ".jpg,.jpeg,"
// but before it for the empty list, which has a single piece. Upper case sorts before lower case,
// so A2.JPG comes first and gives set A its name, and a1.jpg joins it. With ".JPG,.jpg" both
// pieces match the same files, yet each is filed once.
TEST_F(BuildTest, FilesMatchingFilesFolderByFolderInByteOrder) {
  struct Row {
    const char* extensions;
    std::vector<std::string> listing;
  };
  const Row rows[] = {
      {".jpg,.jpeg,",
       {"|A|A2.JPG", "|A|a1.jpg", "|l|l1.jpg", "|c|c1.jpeg", ".hiddenfolder|h|h1.jpg",
        "sub|s|s1.jpg", "sub/deeper|s|s2.Jpeg"}},
      {"",
       {"|A|A2.JPG", "|A|a1.jpg", "|b|b1.txt", "|c|c1.jpeg", "|l|l1.jpg", ".hiddenfolder|h|h1.jpg",
        "sub|s|s1.jpg", "sub/deeper|s|s2.Jpeg"}},
      {",.jpg", {}},
      {".JPG,.jpg",
       {"|A|A2.JPG", "|A|a1.jpg", "|l|l1.jpg", ".hiddenfolder|h|h1.jpg", "sub|s|s1.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extensions);
    for (unsigned workers : {1u, 4u}) {
      SCOPED_TRACE(workers);
      ConsoleCapture console;
      TCollec c;
      // The slash added here must be gone from Root and from the closing message, while the
      // opening message repeats the path as given.
      Build(c, dir.File("root") + "/", row.extensions, workers);
      EXPECT_EQ(c.Root, dir.File("root"));
      EXPECT_EQ(Listing(c), row.listing);
      EXPECT_TRUE(c.Writable);
      const std::string text = console.Text();
      EXPECT_EQ(text.rfind("Construction " + dir.File("root") + "/\n", 0), 0u) << text;
      EXPECT_NE(text.find("Fin de construction " + dir.File("root") + "\n"), std::string::npos);
    }
  }
}

// With more than one worker the files may be read in any order, but sets, items and index nodes
// must come out as in a run with one.
TEST_F(BuildTest, ParallelBuildWritesTheSameIndexAsASequentialOne) {
  TempDir images;
  for (int i = 0; i < 60; ++i) {
    const std::string folder = images.File("f" + std::to_string(i % 3));
    fs::create_directories(folder);
    // Only 17 seeds for 60 files, so pictures repeat: img0 and img17 have the same content. Which
    // of them becomes the index node depends on filing order, so a change of order has more ways
    // to show.
    WriteJpeg(folder + "/img" + std::to_string(i) + ".jpg", static_cast<uint32_t>(i % 17));
  }
  WriteFile(images.File("f1/broken7.jpg"), "not a picture");
  for (bool signatures : {false, true}) {
    SCOPED_TRACE(signatures);
    std::string bytes[2];
    std::string messages[2];
    for (unsigned workers : {1u, 8u}) {
      ConsoleCapture console;
      TCollec c;
      c.SignatureSize = signatures ? 10 : 0;
      Build(c, images.Path(), ".jpg,", workers);
      // Slot 0 holds the run with one worker, slot 1 the run with eight; they are compared once
      // both are done.
      bytes[workers == 1 ? 0 : 1] = IndexBytes(c);
      messages[workers == 1 ? 0 : 1] = console.Text();
      EXPECT_EQ(c.ItemCount(), 61u);
    }
    EXPECT_EQ(bytes[0], bytes[1]);
    // Decoders may report a broken picture from a worker, in their own time.
    if (!signatures) {
      EXPECT_EQ(messages[0], messages[1]);
    }
  }
}

// Set A keeps A2.JPG, so the changed a1.jpg returns to it, behind A2.JPG. The sets of c1.jpeg and
// l1.jpg lose their only item and go, which is why l1.jpg comes back in a set stored after the
// older ones.
TEST_F(BuildTest, RefreshDropsChangedAndVanishedFilesAndFilesNewOnes) {
  ConsoleCapture console;
  TCollec c;
  Build(c, dir.File("root"), ".jpg,.jpeg,", 1);
  fs::remove(dir.File("root/c1.jpeg"));                            // vanished: its set goes
  WriteFile(dir.File("root/a1.jpg"), "grown larger than before");  // changed size
  WriteFile(dir.File("root/sub/n1.jpg"), "new");
  Refresh(c, ".jpg,.jpeg,", 4);
  // l1.jpg links to a1.jpg: it changed size too, and comes back in a new set.
  EXPECT_EQ(Listing(c), (std::vector<std::string>{
                            "|A|A2.JPG", "|A|a1.jpg", ".hiddenfolder|h|h1.jpg", "sub|s|s1.jpg",
                            "sub/deeper|s|s2.Jpeg", "|l|l1.jpg", "sub|n|n1.jpg"}));
  const std::string text = console.Text();
  EXPECT_NE(text.find("-" + dir.File("root/c1.jpeg") + "\n"), std::string::npos);
  // The set lies in the root folder, so its message is the root path alone. The newline in the
  // search text keeps the longer file paths from matching.
  EXPECT_NE(text.find("-" + dir.File("root") + "\n"), std::string::npos) << "the empty set";
  EXPECT_NE(text.find("-" + dir.File("root/a1.jpg") + "\n"), std::string::npos);
  // The refiled a1 carries the digest of its new content and is the index node again.
  TSerieItem* a1 = FindItemByPath(dir.File("root/a1.jpg"));
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->FileSize, 24);
  // l1.jpg has the same digest through its link, so this also shows that a1.jpg was filed before
  // it.
  EXPECT_EQ(FindExact(c, *a1), a1);
}

}  // namespace
}  // namespace glanoir
