// A collection renames, moves and deletes nothing outside its root: set folders and files
// that are links leading out, names written by hand in an index, and two names of one file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/fileaccess.h"
#include "collections/setops.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::DigestBytes;
using collectiontest::Int32Le;
using collectiontest::Str;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every entry under `folder`, links not followed: a file's bytes, "-> target" for a link,
// "/" for a folder.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const std::string& folder) { return testing::TreeSnapshot(folder); }

TEST(IsWithinTest, ComparesWholeComponents) {
  struct Row {
    const char* folder;
    const char* path;
    bool within;
  };
  const Row rows[] = {
      {"/a/b", "/a/b", true}, {"/a/b", "/a/b/c", true},  {"/a/b", "/a/bc", false},
      {"/a/b", "/a", false},  {"/a/b", "/a/c/b", false}, {"/", "/a", true},
      {"/", "/", true},       {"", "/a", false},         {"/a/b", "/a/b/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.folder) + " " + row.path);
    EXPECT_EQ(IsWithin(row.folder, row.path), row.within);
  }
}

// root/ holds a file, a folder, links to files and folders inside and outside, a dangling
// link; outside/ and a folder whose name starts like the root's ("rootx") are beside it.
TEST(ResolvesUnderTest, LinksAreFollowedToWhereTheyLead) {
  TempDir dir;
  const std::string root = dir.File("root");
  fs::create_directories(root + "/sub");
  fs::create_directories(dir.File("outside"));
  fs::create_directories(dir.File("rootx"));
  WriteFile(root + "/in.jpg", "in");
  WriteFile(dir.File("outside/out.jpg"), "out");
  WriteFile(dir.File("rootx/x.jpg"), "x");
  fs::create_directory_symlink(dir.File("outside"), root + "/away");
  fs::create_directory_symlink("../rootx", root + "/sideways");
  fs::create_directory_symlink("sub", root + "/again");
  fs::create_symlink(dir.File("outside/out.jpg"), root + "/sub/far.jpg");
  fs::create_symlink("../in.jpg", root + "/sub/near.jpg");
  fs::create_symlink(root + "/gone.jpg", root + "/dangling.jpg");
  fs::create_directory_symlink(root, dir.File("root-link"));
  struct Row {
    std::string path;
    bool inside;
  };
  const Row rows[] = {
      {root, true},
      {root + "/in.jpg", true},
      {root + "/sub", true},
      {root + "/sub/near.jpg", true},
      {root + "/again/near.jpg", true},
      {root + "/missing.jpg", true},
      {root + "/sub/missing/deeper.jpg", true},
      {root + "//sub/x.jpg", true},
      {root + "/./in.jpg", true},
      {dir.File("root-link") + "/in.jpg", true},
      {root + "/away", false},
      {root + "/away/out.jpg", false},
      {root + "/away/new.jpg", false},
      {root + "/sideways/x.jpg", false},
      {root + "/sub/far.jpg", false},
      {root + "/dangling.jpg", false},
      {root + "/../outside/out.jpg", false},
      {root + "/../rootx/new.jpg", false},
      {root + "/missing/../../outside/new.jpg", false},
      {dir.File("rootx/x.jpg"), false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ResolvesUnder(root, row.path), row.inside);
    EXPECT_EQ(ResolvesUnder(dir.File("root-link"), row.path), row.inside)
        << "a root reached through a link is the same root";
  }
  EXPECT_FALSE(ResolvesUnder(dir.File("no-root"), root + "/in.jpg")) << "no root, no inside";
}

// root/a holds sea1.jpg and sea2.jpg; root/<link> is a link to outside/, which holds
// sea1.jpg (the same bytes as a/sea1.jpg) and sea7.jpg. The collection was built while
// <link> was a real folder of the root, then the folder was moved out and linked.
struct LinkedOutLayout {
  explicit LinkedOutLayout(const std::string& link_name) : link(link_name) {
    fs::create_directories(Root() + "/a");
    fs::create_directories(Root() + "/" + link);
    WriteFile(Root() + "/a/sea1.jpg", "picture one");
    WriteFile(Root() + "/a/sea2.jpg", "picture two");
    WriteFile(Root() + "/" + link + "/sea1.jpg", "picture one");
    WriteFile(Root() + "/" + link + "/sea7.jpg", "outside seven");
    Build(collec, Root(), "", 1);
    fs::rename(Root() + "/" + link, Outside());
    fs::create_directory_symlink(Outside(), Root() + "/" + link);
  }
  std::string Root() const { return dir.File("root"); }
  std::string Outside() const { return dir.File("outside"); }
  TSerie& Inside() const { return *FindSet(collec, "a", "sea"); }
  TSerie& Linked() const { return *FindSet(collec, link, "sea"); }
  TSerieItem& LinkedItem(const std::string& name) const {
    return *FindItemByPath(Root() + "/" + link + "/" + name);
  }

  TempDir dir;  // first: outlives the collection
  std::string link;
  TCollec collec;
};

TEST(OutsideRootTest, ASetFolderLinkedOutOfTheRootIsNeverActedOn) {
  struct Row {
    const char* what;
    std::function<bool(LinkedOutLayout&)> run;  // the operation's result; true for none
    bool result;
    const char* named;           // the file the refusal names, after the link
    std::optional<Tree> inside;  // what the root holds after; none: as before
  };
  const Tree renumbered = {
      {"a", "/"}, {"a/sea10.jpg", "picture one"}, {"a/sea20.jpg", "picture two"}};
  const Row rows[] = {
      {"renumber the collection",
       [](LinkedOutLayout& l) { return RenumberCollection(l.collec, 10); }, false, "sea1.jpg",
       renumbered},
      {"renumber the linked set", [](LinkedOutLayout& l) { return RenumberSet(l.Linked(), 10, 0); },
       false, "sea1.jpg", std::nullopt},
      {"verify the collection alone",
       [](LinkedOutLayout& l) { return VerifyCollection(l.collec, l.collec, 10, 0); }, false,
       "sea1.jpg", std::nullopt},
      {"merge the linked set into the inside one",
       [](LinkedOutLayout& l) { return MergeSet(l.Inside(), l.Linked(), 10); }, false, "sea1.jpg",
       std::nullopt},
      {"merge the inside set into the linked one",
       [](LinkedOutLayout& l) { return MergeSet(l.Linked(), l.Inside(), 10); }, false, "sea17.jpg",
       std::nullopt},
      {"move the inside set to the linked folder",
       [](LinkedOutLayout& l) {
         return MoveToDestination(l.Root() + "/" + l.Linked().SubFolder + "/sea.jpg", l.Inside(),
                                  10, nullptr) != nullptr;
       },
       true, "sea17.jpg", std::nullopt},
      {"move a picture to a new set of the linked folder",
       [](LinkedOutLayout& l) {
         return MoveToDestination(l.Root() + "/" + l.Linked().SubFolder + "/hill.jpg",
                                  {FindItemByPath(l.Root() + "/a/sea1.jpg")}, 10,
                                  nullptr) != nullptr;
       },
       true, "hill10.jpg", std::nullopt},
      {"explode the linked set",
       [](LinkedOutLayout& l) {
         ExplodeSet(l.Linked(), nullptr, 10);
         return true;
       },
       true, "sea1.jpg", std::nullopt},
      {"swap two pictures of the linked set",
       [](LinkedOutLayout& l) {
         SwapWithNeighbour(l.LinkedItem("sea1.jpg"), SwapDirection::kNext);
         return true;
       },
       true, "sea1.jpg", std::nullopt},
      {"delete the linked set",
       [](LinkedOutLayout& l) {
         DeleteSet(l.Linked());
         return true;
       },
       true, "sea1.jpg", std::nullopt},
      {"delete a picture of the linked set",
       [](LinkedOutLayout& l) {
         (void)DeleteImage(l.LinkedItem("sea7.jpg"));
         return true;
       },
       true, "sea7.jpg", std::nullopt},
  };
  // "out" is filed after the set "a", "Out" before it: a verification then meets the
  // outside file first, as the copy to keep.
  for (const std::string link : {"out", "Out"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + ", link " + link);
      LinkedOutLayout layout(link);
      const Tree outside_before = Snapshot(layout.Outside());
      Tree inside_before = Snapshot(layout.Root());
      ConsoleCapture console;
      EXPECT_EQ(row.run(layout), row.result);
      EXPECT_EQ(Snapshot(layout.Outside()), outside_before) << "outside files untouched";
      Tree inside_expected = row.inside.value_or(inside_before);
      inside_expected[link] = inside_before[link];
      EXPECT_EQ(Snapshot(layout.Root()), inside_expected);
      EXPECT_NE(console.Red().find("hors de la collection : " + layout.Root() + "/" + link + "/" +
                                   row.named + "\n"),
                std::string::npos)
          << console.Red();
    }
  }
}

// root/a/sea1.jpg is a file; root/a/sea3.jpg a link to outside/far.jpg, whose bytes
// root/b/hill1.jpg holds too. Links to files are filed like files, but they lead out.
TEST(OutsideRootTest, AFileLinkedOutOfTheRootIsNeverActedOn) {
  struct Row {
    const char* what;
    std::function<bool(TCollec&, const std::string& root)> run;
    bool result;
    Tree inside_changes;  // entries of the root that change; the others stay
  };
  const Row rows[] = {
      {"renumber the collection",
       [](TCollec& c, const std::string&) { return RenumberCollection(c, 10); },
       false,
       {{"a/sea1.jpg", ""},
        {"a/sea10.jpg", "picture one"},
        {"b/hill1.jpg", ""},
        {"b/hill10.jpg", "far picture"}}},
      {"delete the linked picture",
       [](TCollec&, const std::string& root) {
         (void)DeleteImage(*FindItemByPath(root + "/a/sea3.jpg"));
         return true;
       },
       true,
       {}},
      // The set is merged as ever, the real copy moving into the link's set.
      {"verify: the real copy stays, the link is no copy to keep",
       [](TCollec& c, const std::string&) { return VerifyCollection(c, c, 10, 0); },
       true,
       {{"b/hill1.jpg", ""}, {"a/sea13.jpg", "far picture"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string root = dir.File("root");
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/b");
    fs::create_directories(dir.File("outside"));
    WriteFile(root + "/a/sea1.jpg", "picture one");
    WriteFile(dir.File("outside/far.jpg"), "far picture");
    WriteFile(root + "/b/hill1.jpg", "far picture");
    fs::create_symlink(dir.File("outside/far.jpg"), root + "/a/sea3.jpg");
    TCollec collec;
    Build(collec, root, "", 1);
    ASSERT_NE(FindItemByPath(root + "/a/sea3.jpg"), nullptr);
    const Tree outside_before = Snapshot(dir.File("outside"));
    Tree inside_expected = Snapshot(root);
    for (const auto& [name, bytes] : row.inside_changes) {
      if (bytes.empty()) {
        inside_expected.erase(name);
      } else {
        inside_expected[name] = bytes;
      }
    }
    ConsoleCapture console;
    EXPECT_EQ(row.run(collec, root), row.result);
    EXPECT_EQ(Snapshot(dir.File("outside")), outside_before);
    EXPECT_EQ(Snapshot(root), inside_expected);
    EXPECT_NE(console.Red().find("hors de la collection : " + root + "/a/sea3.jpg\n"),
              std::string::npos)
        << console.Red();
  }
}

// The files of `folder` (recursively, links not followed) that are names of the inode of
// `path`.
size_t NamesOf(const std::string& folder, const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return 0;
  size_t names = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_ino == target.st_ino && info.st_dev == target.st_dev) {
      ++names;
    }
  }
  return names;
}

// Two names of one file are never a copy of each other: a hard link in another set, and
// the same set reached twice through a link to its folder inside the root.
TEST(OutsideRootTest, TwoNamesOfOneFileAreNeverACopyToDelete) {
  struct Row {
    const char* what;
    bool hard_link;  // false: root/c is a link to root/a, its sets filed as c's
  };
  for (const Row& row :
       {Row{"a hard link in another set", true}, Row{"a set reached twice", false}}) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string root = dir.File("root");
    fs::create_directories(root + "/a");
    fs::create_directories(root + "/c");
    WriteFile(root + "/a/sea1.jpg", "picture one");
    WriteFile(root + "/a/sea2.jpg", "picture two");
    if (row.hard_link) fs::create_hard_link(root + "/a/sea1.jpg", root + "/c/hill1.jpg");
    if (!row.hard_link) {
      WriteFile(root + "/c/sea1.jpg", "picture one");
      WriteFile(root + "/c/sea2.jpg", "picture two");
    }
    TCollec collec;
    Build(collec, root, "", 1);
    if (!row.hard_link) {
      fs::remove_all(root + "/c");
      fs::create_directory_symlink("a", root + "/c");
    }
    ConsoleCapture console;
    EXPECT_TRUE(VerifyCollection(collec, collec, 10, 0)) << console.Red();
    // Whatever was merged and renamed, both pictures are still in a/ and nothing left it.
    std::map<std::string, size_t> pictures;
    for (const auto& [name, bytes] : Snapshot(root + "/a")) ++pictures[bytes];
    // A hard link is two names in a/ now; a set reached twice had one name all along.
    EXPECT_EQ(pictures, (std::map<std::string, size_t>{{"picture one", row.hard_link ? 2U : 1U},
                                                       {"picture two", 1U}}));
    if (row.hard_link) {
      struct stat info {};
      ASSERT_EQ(::stat((root + "/a/sea1.jpg").c_str(), &info), 0);
      EXPECT_EQ(info.st_nlink, 2U) << "both names kept";
      EXPECT_EQ(NamesOf(root, root + "/a/sea1.jpg"), 2U);
    }
    EXPECT_NE(console.Red().find("n'en est pas une copie sûre"), std::string::npos);
  }
}

// An index written by hand: its sub-folders name folders outside the root, by climbing or
// by an absolute path. The reader refuses the first; the second is a folder of the root.
TEST(OutsideRootTest, HandWrittenSubFoldersNeverReachOutside) {
  struct Row {
    const char* what;
    std::string sub_folder;  // "@" stands for the outside folder's absolute path
    bool read;
  };
  const Row rows[] = {
      {"climbing", "../outside", false},
      {"climbing from a folder", "a/../../outside", false},
      {"climbing, Windows separators", "a\\..\\..\\outside", false},
      {"absolute", "@", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string root = dir.File("root");
    fs::create_directories(root + "/a");
    fs::create_directories(dir.File("outside"));
    WriteFile(root + "/a/sea1.jpg", "picture one");
    WriteFile(dir.File("outside/sea1.jpg"), "picture one");
    WriteFile(dir.File("outside/sea7.jpg"), "outside seven");
    const std::string sub_folder = row.sub_folder == "@" ? dir.File("outside") : row.sub_folder;
    // Version 3, no signatures; the inside set first, then the hand-written one with the
    // inside file's digest, so that a verification takes the outside files for copies.
    const Digest20 sha1 = DigestFile(root + "/a/sea1.jpg")->digest;
    const std::string digest(sha1.begin(), sha1.end());
    const std::string bytes = Int32Le(3) + Int32Le(0) + Str(root) + Int32Le(2) + Str("a") +
                              Str("sea") + Int32Le(1) + Str("sea1.jpg") + Int32Le(11) + digest +
                              Str(sub_folder) + Str("sea") + Int32Le(2) + Str("sea1.jpg") +
                              Int32Le(11) + digest + Str("sea7.jpg") + Int32Le(13) + DigestBytes(7);
    const Tree outside_before = Snapshot(dir.File("outside"));
    const Tree inside_before = Snapshot(root);
    ConsoleCapture console;
    TCollec collec;
    EXPECT_EQ(ReadIndexBytes(collec, bytes, "hand.idx"), row.read);
    // Even what was read before a refusal is acted on without harm.
    (void)RenumberCollection(collec, 10);
    (void)VerifyCollection(collec, collec, 10, 0);
    for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s))
      DeleteSetFiles(*s);
    EXPECT_EQ(Snapshot(dir.File("outside")), outside_before) << console.Red();
    if (!row.read) {
      EXPECT_NE(console.Red().find("sort de la collection"), std::string::npos) << console.Red();
    }
    // The inside file went by the deletion of its set, and by nothing else.
    Tree inside_after = inside_before;
    inside_after.erase("a/sea1.jpg");
    EXPECT_EQ(Snapshot(root), inside_after);
  }
}

}  // namespace
}  // namespace glanoir
