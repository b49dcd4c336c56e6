// Lookups, filing, the digest index, writability and similarity search of a collection.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "collections/collection.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::WriteJpeg;
using testing::TempDir;
using testing::WriteFile;

// The root must be followed by a slash, a backslash or the end of the path. Without that rule
// "/data/AB/x.jpg" could be given to "/data/A", since one root is the beginning of the other. Case
// counts, both in the root and in the index path.
TEST(CollectionLookupTest, CollectionOfPathNeedsASeparatorAfterTheRoot) {
  TCollec a("/data/A");
  a.IndexPath = "/idx/a.idx";
  TCollec ab("/data/AB");
  ab.IndexPath = "/idx/ab.idx";
  struct Row {
    const char* path;
    const TCollec* expected;
  };
  const Row rows[] = {{"/data/A/x.jpg", &a},   {"/data/A", &a},          {"/data/A\\x.jpg", &a},
                      {"/data/AB/x.jpg", &ab}, {"/data/ABC/x", nullptr}, {"/data/a/x.jpg", nullptr},
                      {"/data", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FindCollectionOfPath(row.path), row.expected);
  }
  EXPECT_EQ(FindCollectionByIndex("/idx/ab.idx"), &ab);
  EXPECT_EQ(FindCollectionByIndex("/idx/AB.idx"), nullptr);
}

TEST(CollectionLookupTest, CollectionsListsEveryCollectionUntilItGoes) {
  // Collections is shared by the whole program, so the test compares with the count it found
  // instead of assuming an empty list.
  const size_t before = Collections.Count();
  {
    auto first = std::make_unique<TCollec>("/r1");
    TCollec second("/r2");
    EXPECT_EQ(Collections.Count(), before + 2);
    EXPECT_EQ(Collections.Last(), &second);
    // Removes the older of the two first, so that leaving the list is tried on an entry that is
    // not the last one.
    first.reset();
    EXPECT_EQ(Collections.Count(), before + 1);
  }
  EXPECT_EQ(Collections.Count(), before);
}

// The lookups differ in how they treat case: FindSet ignores it in the prefix but not in the
// sub-folder, and FindItemByPath respects it in the file name. FindItemByPath also takes
// backslashes as separators, so "/r\a\b\x2.jpg" reaches the item stored under "a/b".
TEST(CollectionLookupTest, ItemAndSetLookups) {
  TCollec c("/r");
  TSerie* root_set = c.Adopt(std::make_unique<TSerie>("", "Photo"));
  TSerie* deep = c.Adopt(std::make_unique<TSerie>("a/b", "x"));
  // Stored last but second in set order: the sub-folders are compared first, and the empty one
  // comes before "a/b"; then "Photo" comes before "photo" because P is 0x50 and p is 0x70. NextSet
  // must therefore differ from the stored order.
  TSerie* second_photo = c.Adopt(std::make_unique<TSerie>("", "photo"));
  TSerieItem* p1 = root_set->Adopt(std::make_unique<TSerieItem>("photo1.jpg", 0, nullptr));
  TSerieItem* x2 = deep->Adopt(std::make_unique<TSerieItem>("x2.jpg", 0, nullptr));
  EXPECT_EQ(FindSet(c, "", "PHOTO"), root_set) << "the first of the sets equal ignoring case";
  EXPECT_EQ(FindSet(c, "A/b", "x"), nullptr) << "the sub-folder counts byte for byte";
  struct Row {
    const char* path;
    TSerieItem* expected;
  };
  const Row rows[] = {{"/r/photo1.jpg", p1},         {"/r/a/b/x2.jpg", x2},
                      {"/r\\a\\b\\x2.jpg", x2},      {"/r/Photo1.jpg", nullptr},
                      {"/r/a/x2.jpg", nullptr},      {"/r", nullptr},
                      {"/other/photo1.jpg", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FindItemByPath(row.path), row.expected);
  }
  // Set order: sub-folder, then prefix, bytes as unsigned values.
  EXPECT_EQ(NextSet(c, nullptr), root_set);
  EXPECT_EQ(NextSet(c, root_set), second_photo);
  EXPECT_EQ(NextSet(c, second_photo), deep);
  EXPECT_EQ(NextSet(c, deep), nullptr);
  // A null set means "start from the end" here, as it means "start from the beginning" for
  // NextSet, so both walks can begin and finish with null.
  EXPECT_EQ(PrevSet(c, nullptr), deep);
  EXPECT_EQ(PrevSet(c, root_set), nullptr);
}

class FilingTest : public ::testing::Test {
 protected:
  // The root is assigned before each test, because AddFile gets only a sub-folder and a name and
  // finds the file below it.
  void SetUp() override { collec.Root = dir.Path(); }
  TempDir dir;
  TCollec collec;
};

// Prefixes are compared ignoring case, so PIC4.jpg joins the set that pic3.jpg opened, and its
// number 4 comes from the digits of the name. Filing a known name again returns null and leaves
// the set at two items.
TEST_F(FilingTest, AddFileFilesIntoSetsAndIgnoresKnownNames) {
  WriteFile(dir.File("pic3.jpg"), "three");
  WriteFile(dir.File("PIC4.jpg"), "four");
  ConsoleCapture console;
  TSerieItem* three = AddFile(collec, "", "pic3.jpg", 1, nullptr);
  // The listed size passed here is 1, while the file holds the four bytes of "four"; the item must
  // end up with 4.
  TSerieItem* four = AddFile(collec, "", "PIC4.jpg", 1, nullptr);
  EXPECT_EQ(AddFile(collec, "", "pic3.jpg", 1, nullptr), nullptr);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(collec.Count(), 1u);
  EXPECT_EQ(three->Set(), four->Set());
  EXPECT_EQ(three->Set()->Count(), 2u);
  EXPECT_EQ(four->Number, 4);
  EXPECT_EQ(four->FileSize, 4) << "the size read replaces the size listed";
  EXPECT_TRUE(three->InTree);
  // The whole text is compared: one line for the set that was created, and nothing for the second
  // file or the repeated one.
  EXPECT_EQ(console.Text(), "+ serie \\pic\n");
}

// One item per digest carries InTree, and FindExact returns that item whichever of the duplicates
// it is given. So b leads to a, and a leads to itself.
TEST_F(FilingTest, FirstInsertedOfADigestIsTheIndexNode) {
  WriteFile(dir.File("a1.jpg"), "same");
  WriteFile(dir.File("b1.jpg"), "same");
  WriteFile(dir.File("c1.jpg"), "other");
  ConsoleCapture console;
  TSerieItem* a = AddFile(collec, "", "a1.jpg", 0, nullptr);
  TSerieItem* b = AddFile(collec, "", "b1.jpg", 0, nullptr);
  TSerieItem* c = AddFile(collec, "", "c1.jpg", 0, nullptr);
  // Unreadable files share the zero digest.
  TSerieItem* gone1 = AddFile(collec, "", "gone1.jpg", 0, nullptr);
  TSerieItem* gone2 = AddFile(collec, "", "gone2.jpg", 0, nullptr);
  EXPECT_TRUE(a->InTree);
  EXPECT_FALSE(b->InTree);
  EXPECT_TRUE(c->InTree);
  EXPECT_TRUE(gone1->InTree);
  EXPECT_FALSE(gone2->InTree);
  EXPECT_EQ(FindExact(collec, *b), a);
  EXPECT_EQ(FindExact(collec, *a), a);
  EXPECT_EQ(FindExact(collec, *c), c);
  EXPECT_EQ(FindExact(collec, *gone2), gone1);
  TSerieItem stranger("s.jpg", 0, nullptr);
  // A digest that none of the filed items has, to show that the search answers null instead of a
  // neighbour.
  stranger.Digest.fill(0xAB);
  EXPECT_EQ(FindExact(collec, stranger), nullptr);
  // Rebuilding keeps the same nodes (stored order decides).
  collec.TreeValid = false;
  EXPECT_EQ(FindExact(collec, *b), a);
  EXPECT_TRUE(a->InTree);
  EXPECT_FALSE(b->InTree);
}

// Only s1.jpg decides. A read-only s2.jpg changes nothing, the empty set stored in front is passed
// over, and a collection without items counts as writable.
TEST_F(FilingTest, WritableFollowsTheFirstFileOfTheFirstNonEmptySet) {
  struct Row {
    const char* label;
    bool first_read_only;
    bool other_read_only;
    bool empty;
    bool writable;
  };
  const Row rows[] = {{"all writable", false, false, false, true},
                      {"first read-only", true, false, false, false},
                      {"other read-only", false, true, false, true},
                      {"no item", false, false, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir root;
    TCollec c(root.Path());
    c.Adopt(std::make_unique<TSerie>("", "empty"));
    if (!row.empty) {
      TSerie* set = c.Adopt(std::make_unique<TSerie>("", "s"));
      for (const char* name : {"s1.jpg", "s2.jpg"}) {
        WriteFile(root.File(name), "x");
        set->Adopt(std::make_unique<TSerieItem>(name, 1, nullptr));
      }
      if (row.first_read_only) ::chmod(root.File("s1.jpg").c_str(), 0444);
      if (row.other_read_only) ::chmod(root.File("s2.jpg").c_str(), 0444);
    }
    // Starts from the opposite of the expected value, so a ComputeWritable that left the field
    // alone would fail in every row.
    c.Writable = !row.writable;
    ComputeWritable(c);
    EXPECT_EQ(c.Writable, row.writable);
  }
}

// The probe is drawn from seed 1 like a1.jpg, which is written but never filed. The best match
// left in the collection is therefore c1.jpg, the lighter variant, while b1.jpg comes from another
// seed.
TEST_F(FilingTest, FindSimilarTakesTheBestAboveTheThresholdAndNeverAUniformSignature) {
  WriteJpeg(dir.File("a1.jpg"), 1);
  WriteJpeg(dir.File("b1.jpg"), 2);
  WriteJpeg(dir.File("c1.jpg"), 1, 12);  // a1 a little lighter
  WriteFile(dir.File("d1.jpg"), "not a picture");
  ConsoleCapture console;
  collec.SignatureSize = 10;
  // An undecodable file still gets an item, with a uniform signature. It is filed first, so the
  // search meets it and has to pass over it.
  TSerieItem* broken = AddFile(collec, "", "d1.jpg", 0, nullptr);
  AddFile(collec, "", "b1.jpg", 0, nullptr);
  TSerieItem* lighter = AddFile(collec, "", "c1.jpg", 0, nullptr);
  ASSERT_TRUE(broken->Signature.IsUniform());

  TempDir probe_dir;
  TCollec probes(probe_dir.Path());
  WriteJpeg(probe_dir.File("p1.jpg"), 1);
  WriteFile(probe_dir.File("q1.jpg"), "");
  TSerieItem* probe = AddFile(probes, "", "p1.jpg", 0, nullptr);
  TSerieItem* empty = AddFile(probes, "", "q1.jpg", 0, nullptr);

  const SimilarMatch match = FindSimilar(collec, *probe, 0.9);
  EXPECT_EQ(match.item, lighter);
  EXPECT_GT(match.correlation, 0.9);
  // Taking the score just found as the threshold excludes that same item, which shows that an
  // equal score is not enough.
  EXPECT_EQ(FindSimilar(collec, *probe, match.correlation).item, nullptr) << "strictly above";
  EXPECT_EQ(FindSimilar(collec, *empty, 0.0).item, nullptr) << "a uniform probe matches nothing";
}

}  // namespace
}  // namespace glanoir
