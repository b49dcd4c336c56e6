// The set model: names, number order, digests, deletion and the rename primitive, on
// real files in a temporary folder.
#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "collections/serie.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using testing::TempDir;
using testing::WriteFile;

// A name splits at the last dot, which drops the extension. The last run of digits before it gives
// the number, and the text before that run gives the prefix. So "a1b22.jpeg" becomes "a1b" and 22,
// and the "x" in "img12x.jpg" is lost. Digits after the last dot do not count: "photo.jpg2" gives
// 0.
TEST(SplitFileNameTest, NameTable) {
  struct Row {
    const char* name;
    const char* prefix;
    int32_t number;
  };
  // With no digits the whole stem is the prefix and the number is 0, so number 0 alone cannot tell
  // "cover.jpg" from "a0.jpg"; the prefix can. A number too big for int32_t stops at the maximum
  // instead of wrapping. The "x\xe9" literal is split in two because a hex escape would otherwise
  // swallow the following 5.
  const Row rows[] = {
      {"photo007.jpg", "photo", 7},
      {"a1b22.jpeg", "a1b", 22},
      {"img12x.jpg", "img", 12},
      {"2009_sea.jpg", "", 2009},
      {"p1.2.jpg", "p1.", 2},
      {"cover.jpg", "cover", 0},
      {"photo.jpg2", "photo", 0},
      {"readme", "readme", 0},
      {"12", "", 12},
      {"", "", 0},
      {".jpg", "", 0},
      {"x\xe9"
       "5.jpg",
       "x\xe9", 5},
      {"big99999999999.jpg", "big", std::numeric_limits<int32_t>::max()},
      {"a0.jpg", "a", 0},
      {"a000012.jpg", "a", 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SplitName split = SplitFileName(row.name);
    EXPECT_EQ(split.prefix, row.prefix);
    EXPECT_EQ(split.number, row.number);
  }
}

// Parsing starts right after the given number of characters and stops at the first non-digit. In
// "photo007.jpg" a length of 5 reads "007" and 6 reads "07", both 7, while 4 lands on the "o" and
// gives 0. A length past the end of the name, as 9 for "ab", must also give 0 and not read out of
// bounds.
TEST(ParseNumberTest, DigitsAfterThePrefix) {
  struct Row {
    const char* name;
    size_t length;
    int32_t number;
  };
  const Row rows[] = {{"photo007.jpg", 5, 7}, {"photo007.jpg", 6, 7}, {"photo007.jpg", 4, 0},
                      {"ab", 2, 0},           {"ab", 9, 0},           {"Photo12b3", 5, 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.length));
    EXPECT_EQ(ParseNumber(row.name, row.length), row.number);
  }
}

// A null item asks NextItem for the first item and PrevItem for the last, and both return null
// past the end, so one loop serves both directions.
std::vector<std::string> Walk(const TSerie& set, bool backwards) {
  std::vector<std::string> names;
  for (const TSerieItem* q = backwards ? PrevItem(set, nullptr) : NextItem(set, nullptr);
       q != nullptr; q = backwards ? PrevItem(set, q) : NextItem(set, q)) {
    names.push_back(q->FileName);
  }
  return names;
}

// Items sort by number first, then by the bytes of the name when numbers tie. Three items share
// number 1 here: "x1.jpg" is a prefix of "x1.jpgx" and comes before it, and byte 0xE9 (233) comes
// after "1" (49). Comparing as signed chars would make 0xE9 negative and put it first.
TEST(NumberOrderTest, WalksFollowNumberThenBytes) {
  TSerie set("", "x");
  for (const auto& [name, number] : std::vector<std::pair<std::string, int32_t>>{
           {"x9.jpg", 9}, {"x1.jpgx", 1}, {"x\xe9.jpg", 1}, {"x1.jpg", 1}, {"x02.jpg", 2}}) {
    // The number is set by hand, so an item's place follows its Number field even where the name
    // holds no digits, as in "x\xe9.jpg".
    set.Adopt(std::make_unique<TSerieItem>(name, 0, nullptr))->Number = number;
  }
  const std::vector<std::string> order = {"x1.jpg", "x1.jpgx", "x\xe9.jpg", "x02.jpg", "x9.jpg"};
  EXPECT_EQ(Walk(set, false), order);
  EXPECT_EQ(Walk(set, true), std::vector<std::string>(order.rbegin(), order.rend()));
  // Positions count from 0 in walk order: 3 is the fourth item, and 5, equal to the item count, is
  // already out of range.
  ASSERT_NE(ItemAt(set, 3), nullptr);
  EXPECT_EQ(ItemAt(set, 3)->FileName, "x02.jpg");
  EXPECT_EQ(ItemAt(set, 5), nullptr);
  EXPECT_EQ(MaxNumber(set), 9);
  // FirstItem follows the order of adoption, where "x9.jpg" came first, and not the number order.
  EXPECT_EQ(set.FirstItem()->FileName, "x9.jpg") << "walks never sort the stored order";

  const TSerie empty("", "y");
  EXPECT_EQ(MaxNumber(empty), 0);
  EXPECT_EQ(NextItem(empty, nullptr), nullptr);
  EXPECT_EQ(ItemAt(empty, 0), nullptr);
}

class FilesTest : public ::testing::Test {
 protected:
  // A writable collection rooted in the temporary folder.
  void SetUp() override {
    collec.Root = dir.Path();
    collec.Writable = true;
  }
  // Makes the file on disk and the matching item in the set, so both agree at the start of a test.
  // The number is read after the set's prefix: "a4.jpg" in set "a" gets 4. The set owns the item;
  // the reference lasts only while the item exists.
  TSerieItem& Item(TSerie& set, const std::string& name, const std::string& bytes = "data") {
    const std::string folder = SetFolder(set);
    fs::create_directories(folder);
    WriteFile(folder + "/" + name, bytes);
    TSerieItem* item = set.Adopt(std::make_unique<TSerieItem>(name, 0, nullptr));
    item->Number = ParseNumber(name, set.Prefix.size());
    return *item;
  }
  TSerie& Set(TCollec& c, const std::string& sub, const std::string& prefix) {
    return *c.Adopt(std::make_unique<TSerie>(sub, prefix));
  }

  // Members are destroyed in reverse order, so the collection goes before the folder it is rooted
  // in.
  TempDir dir;
  TCollec collec;
};

TEST_F(FilesTest, ComputeDigestIsSha1OfTheWholeFile) {
  struct Row {
    const char* label;
    std::string bytes;
    const char* sha1;
  };
  // The digests are the known SHA-1 values of these inputs. The empty file must give the digest of
  // no bytes, not a zero digest, and the million bytes check that a long file is read to its end.
  const Row rows[] = {
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  TSerie& set = Set(collec, "", "f");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TSerieItem& item = Item(set, std::string("f_") + row.label, row.bytes);
    ComputeDigest(item);
    // Twenty bytes make 40 hex digits plus the terminator. Each snprintf writes two digits and a
    // terminator, which the next round overwrites; the last one lands at index 40.
    char hex[41] = {};
    for (size_t i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", item.Digest[i]);
    EXPECT_STREQ(hex, row.sha1);
    // ComputeDigest also sets the size, which Item left at what the constructor was given.
    EXPECT_EQ(item.FileSize, static_cast<int32_t>(row.bytes.size()));
  }
}

TEST_F(FilesTest, UnreadableFileKeepsDigestAndSize) {
  TSerie& set = Set(collec, "", "g");
  TSerieItem& item = Item(set, "g1.jpg");
  fs::remove(ItemPath(item));
  // Arbitrary marks: a failed read must leave both fields alone, so a partial reset to 0 would
  // show up.
  item.FileSize = 77;
  item.Digest[3] = 9;
  ConsoleCapture console;
  ComputeDigest(item);
  EXPECT_EQ(item.FileSize, 77);
  EXPECT_EQ(item.Digest[3], 9);
  EXPECT_EQ(console.Red(), "Impossible de lire " + dir.Path() + "/g1.jpg\n");
}

// On POSIX, removing a file depends on the rights of its folder, not on the file's own mode.
// Refusing a 0444 file therefore needs a check of its own before the removal.
TEST_F(FilesTest, DeleteItemFileRefusesReadOnlyAndMissingFiles) {
  TSerie& set = Set(collec, "d", "d");
  TSerieItem& writable = Item(set, "d1.jpg");
  TSerieItem& read_only = Item(set, "d2.jpg");
  TSerieItem& missing = Item(set, "d3.jpg");
  ::chmod(ItemPath(read_only).c_str(), 0444);
  fs::remove(ItemPath(missing));
  struct Row {
    TSerieItem* item;
    bool deleted;
  };
  for (const Row& row : {Row{&writable, true}, Row{&read_only, false}, Row{&missing, false}}) {
    const std::string path = ItemPath(*row.item);
    SCOPED_TRACE(path);
    // A new capture for each row lets the exact comparison below see the output of one deletion
    // only.
    ConsoleCapture console;
    EXPECT_EQ(DeleteItemFile(*row.item), row.deleted);
    if (row.deleted) {
      EXPECT_EQ(console.Text(), "- " + path + "\n");
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_EQ(console.Red(), "impossible de supprimer " + path + "\n");
    }
  }
  EXPECT_TRUE(fs::exists(ItemPath(read_only))) << "a read-only file is kept";
  EXPECT_EQ(set.Count(), 3u) << "items stay; removing them is the caller's business";
}

TEST_F(FilesTest, DeleteItemFileNeverRemovesAFolder) {
  TSerie& set = Set(collec, "", "h");
  fs::create_directories(dir.File("h1"));
  WriteFile(dir.File("h1/inside.jpg"), "x");
  // Adopted directly because the Item helper would try to write a file where the folder already
  // stands.
  TSerieItem* item = set.Adopt(std::make_unique<TSerieItem>("h1", 0, nullptr));
  ConsoleCapture console;
  EXPECT_FALSE(DeleteItemFile(*item));
  EXPECT_TRUE(fs::exists(dir.File("h1/inside.jpg")));
}

// The new name is the target's prefix, the number padded with zeros to the width, and the old
// extension. While that name exists, the number goes up by one: with x05.jpg and x06.jpg taken, 5
// becomes 7. The clash is on the full name, so x05.png does not block x05.jpg.
TEST_F(FilesTest, MoveItemClashRule) {
  struct Row {
    const char* label;
    std::vector<std::string> taken;  // names already in the target folder
    std::string name;                // the item's file, in the root
    int32_t number;
    int width;
    int32_t result;
    std::string new_name;
  };
  const Row rows[] = {
      {"free name", {}, "a.jpg", 5, 2, 5, "x05.jpg"},
      {"taken name moves on", {"x05.jpg"}, "a.jpg", 5, 2, 6, "x06.jpg"},
      {"two taken", {"x05.jpg", "x06.jpg"}, "a.jpg", 5, 2, 7, "x07.jpg"},
      {"width 3", {}, "a.jpg", 7, 3, 7, "x007.jpg"},
      {"width never cuts", {}, "a.jpg", 1234, 3, 1234, "x1234.jpg"},
      {"no extension", {}, "readme", 7, 2, 7, "x07"},
      {"extension is after the last dot", {}, "a.b.JPG", 3, 1, 3, "x3.JPG"},
      {"another extension frees the name", {"x05.png"}, "a.jpg", 5, 2, 5, "x05.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row needs its own root, since files left by an earlier row would count as taken names.
    TempDir root;
    TCollec c;
    c.Root = root.Path();
    c.Writable = true;
    TSerie& source = Set(c, "", "a");
    TSerie& target = Set(c, "t", "x");
    fs::create_directories(root.File("t"));
    for (const std::string& name : row.taken) WriteFile(root.File("t/" + name), "taken");
    WriteFile(root.File(row.name), "moved");
    TSerieItem* item = source.Adopt(std::make_unique<TSerieItem>(row.name, 5, nullptr));
    ConsoleCapture console;
    // The number actually used is returned, and the item's name and number must agree with it, as
    // callers cannot assume they got the number they asked for.
    EXPECT_EQ(MoveItem(*item, target, row.number, row.width), row.result);
    EXPECT_EQ(item->FileName, row.new_name);
    EXPECT_EQ(item->Number, row.result);
    EXPECT_EQ(testing::ReadFile(root.File("t/" + row.new_name)), "moved");
    EXPECT_FALSE(fs::exists(root.File(row.name)));
    for (const std::string& name : row.taken) {
      EXPECT_EQ(testing::ReadFile(root.File("t/" + name)), "taken") << "never replaced";
    }
    // Exactly one line is printed, with the final name; the taken names tried on the way are not
    // reported.
    EXPECT_EQ(console.Text(), root.File(row.name) + "->" + root.File("t/" + row.new_name) + "\n");
  }
}

// The wanted name exists on disk, but it is the item's own. Treated as a clash, it would push the
// file on to x06.jpg.
TEST_F(FilesTest, MoveItemToItsOwnNameRenamesNothing) {
  TSerie& set = Set(collec, "", "x");
  TSerieItem& item = Item(set, "x05.jpg");
  ConsoleCapture console;
  EXPECT_EQ(MoveItem(item, set, 5, 2), 5);
  EXPECT_EQ(console.Text(), "");
  EXPECT_TRUE(fs::exists(dir.File("x05.jpg")));
}

// When the target collection is not writable, the file takes the target's prefix and number but
// stays in its own folder: s/a1.jpg becomes s/y03.jpg. The item has not left its collection, so
// that collection's index remains valid.
TEST_F(FilesTest, MoveItemIntoReadOnlyCollectionStaysInItsFolder) {
  TempDir other;
  TCollec read_only;
  read_only.Root = other.Path();
  read_only.Writable = false;
  TSerie& target = Set(read_only, "far", "y");
  TSerie& source = Set(collec, "s", "a");
  TSerieItem& item = Item(source, "a1.jpg");
  TreeInsert(collec, item);
  ConsoleCapture console;
  EXPECT_EQ(MoveItem(item, target, 3, 2), 3);
  EXPECT_TRUE(fs::exists(dir.File("s/y03.jpg")));
  EXPECT_FALSE(fs::exists(other.File("far/y03.jpg")));
  EXPECT_TRUE(collec.TreeValid);
  EXPECT_TRUE(item.InTree);
}

TEST_F(FilesTest, MoveItemAcrossWritableCollectionsInvalidatesBothIndexes) {
  TempDir other;
  TCollec to;
  to.Root = other.Path();
  to.Writable = true;
  TSerie& target = Set(to, "", "z");
  TSerie& source = Set(collec, "", "a");
  TSerieItem& item = Item(source, "a1.jpg");
  TreeInsert(collec, item);
  ASSERT_TRUE(item.InTree);
  ConsoleCapture console;
  EXPECT_EQ(MoveItem(item, target, 1, 1), 1);
  EXPECT_TRUE(fs::exists(other.File("z1.jpg")));
  EXPECT_FALSE(item.InTree);
  EXPECT_FALSE(collec.TreeValid);
  EXPECT_FALSE(to.TreeValid);
  // The caller then moves the item object: each index is rebuilt from what it holds.
  target.Adopt(DblCollection2::Detach(&item));
  // These lookups rebuild the stale indexes on demand: the item is out of the tree after the move
  // and back in one after the second call.
  EXPECT_EQ(FindExact(collec, item), nullptr);
  EXPECT_EQ(FindExact(to, item), &item);
  EXPECT_TRUE(item.InTree);
}

TEST_F(FilesTest, FailedMoveLeavesTheItemAsItWas) {
  TSerie& source = Set(collec, "", "a");
  TSerie& target = Set(collec, "", "b");
  TSerieItem& item = Item(source, "a4.jpg");
  // The item stays in the model without its file, which makes the rename fail.
  fs::remove(ItemPath(item));
  ConsoleCapture console;
  // A failure returns -1, and the name and number are changed only after a successful rename.
  EXPECT_EQ(MoveItem(item, target, 1, 1), -1);
  EXPECT_EQ(item.FileName, "a4.jpg");
  EXPECT_EQ(item.Number, 4);
  EXPECT_EQ(console.Red(), "Je ne peux renommer " + dir.File("a4.jpg") + "\n");
}

// Records what the hunt tree is told.
class RecordingNodes : public WebNodePort {
 public:
  void ShowFiled(WebNode& node, uint32_t colour, const std::string& path) override {
    calls.push_back({&node, colour, path});
  }
  struct Call {
    WebNode* node;
    uint32_t colour;
    std::string path;
  };
  std::vector<Call> calls;
};

// An item tied to a node reports once and then drops the link, which is why the second
// MarkDuplicate is silent. MoveItem reports the new path, a7.jpg, whereas MarkDuplicate passes on
// the path it was given.
TEST_F(FilesTest, WebNodesTurnYellowWhenMovedAndGreyWhenDuplicate) {
  RecordingNodes nodes;
  collec.WebNodes = &nodes;
  struct StandIn : WebNode {};  // the port only compares the handles
  StandIn stand_in[2];
  WebNode* moved_node = &stand_in[0];
  WebNode* copy_node = &stand_in[1];
  TSerie& set = Set(collec, "", "a");
  TSerieItem& moved = Item(set, "a1.jpg");
  TSerieItem& copy = Item(set, "a2.jpg");
  moved.WebNode = moved_node;
  copy.WebNode = copy_node;
  ConsoleCapture console;
  ASSERT_EQ(MoveItem(moved, set, 7, 1), 7);
  MarkDuplicate(copy, 0x808080, "/kept/one.jpg");
  MarkDuplicate(copy, 0x808080, "/again.jpg");  // no node left: nothing more
  ASSERT_EQ(nodes.calls.size(), 2u);
  EXPECT_EQ(nodes.calls[0].node, moved_node);
  // Yellow with red in the low byte and blue in the high one; read as RRGGBB the same value would
  // be cyan.
  EXPECT_EQ(nodes.calls[0].colour, 0x00FFFFu);
  EXPECT_EQ(nodes.calls[0].path, dir.File("a7.jpg"));
  EXPECT_EQ(nodes.calls[1].node, copy_node);
  EXPECT_EQ(nodes.calls[1].colour, 0x808080u);
  EXPECT_EQ(nodes.calls[1].path, "/kept/one.jpg");
  EXPECT_EQ(moved.WebNode, nullptr);
  EXPECT_EQ(copy.WebNode, nullptr);
}

TEST_F(FilesTest, DestroyingTheIndexRootInvalidatesTheIndex) {
  TSerie& set = Set(collec, "", "a");
  // Equal bytes give equal digests, so only the first item enters the tree itself and the second
  // counts as its copy. A pointer is used because this item dies before the test ends; it must not
  // be followed after the Detach below.
  TSerieItem* first = &Item(set, "a1.jpg", "same");
  TSerieItem& second = Item(set, "a2.jpg", "same");
  ComputeDigest(*first);
  ComputeDigest(second);
  TreeInsert(collec, *first);
  TreeInsert(collec, second);
  ASSERT_TRUE(first->InTree);
  ASSERT_FALSE(second.InTree);
  (void)DblCollection2::Detach(first);  // destroyed at once, out of its set
  EXPECT_FALSE(collec.TreeValid);
  EXPECT_EQ(FindExact(collec, second), &second) << "the copy takes the place of the one gone";
  EXPECT_TRUE(second.InTree);
}

}  // namespace
}  // namespace glanoir
