// Verification of sets against a collection: copies deleted only when the files prove
// it, sets that share images merged, on real files in a temporary folder.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "collections/setops.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::WriteJpeg;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Collects file names in the order NextItem yields them; null starts the walk, and the item just
// returned is the cursor for the next step.
std::vector<std::string> SetNames(const TSerie& set) {
  std::vector<std::string> names;
  for (const TSerieItem* q = NextItem(set, nullptr); q != nullptr; q = NextItem(set, q)) {
    names.push_back(q->FileName);
  }
  return names;
}

// Indexes the files below root as they are now. The result owns its sets and items, so the raw
// pointers the tests take from it are valid only while it lives, and changes made to the files
// afterwards are not in the index.
std::unique_ptr<TCollec> BuildAt(const std::string& root) {
  auto collec = std::make_unique<TCollec>();
  Build(*collec, root, "", 1);
  return collec;
}

// Twelve sets take part: eleven of one image each, and z with twelve. Merging is limited to ten
// sets, but deletion is judged image by image, so the two limits are checked separately below.
TEST(VerifyTest, CopiesInMoreThanTenSetsMergeOnlyTheFirstTen) {
  TempDir dir;
  // Eleven sets "oa".."ok", filed before "z", each holding one copy of an image of z.
  const std::string letters = "abcdefghijk";
  for (size_t i = 0; i < letters.size(); ++i) {
    // Both files of a round get the same bytes: round 0 writes oa1.jpg and z1.jpg, round 8 writes
    // oi1.jpg and z9.jpg. The set name is the file name without its number.
    const std::string bytes = "image " + std::to_string(i);
    WriteFile(dir.File(std::string("o") + letters[i] + "1.jpg"), bytes);
    WriteFile(dir.File("z" + std::to_string(i + 1) + ".jpg"), bytes);
  }
  // No other file has these bytes, so z99.jpg must be moved and never deleted.
  WriteFile(dir.File("z99.jpg"), "only here");
  std::unique_ptr<TCollec> collec = BuildAt(dir.Path());
  ConsoleCapture console;
  // The collection is checked against itself, so z finds its copies in sibling sets. The final 0
  // asks for exact copies; SimilarModeTable passes a score there instead.
  EXPECT_TRUE(VerifyCollection(*collec, *collec, 10, 0));
  EXPECT_NE(console.Red().find("saturation du tableau des séries à fusionner\n"),
            std::string::npos);
  // z's items are visited in stored order (z1, z10, z11, z2, ...): z1 finds oa, z10 oj,
  // z11 ok, z2 ob, ... z8 oh; z9's set oi is the eleventh and is not taken.
  EXPECT_EQ(FindSet(*collec, "", "z"), nullptr);
  TSerie* first = FindSet(*collec, "", "oa");
  ASSERT_NE(first, nullptr);
  // Ten merged sets bring one image each, and z99 makes eleven.
  EXPECT_EQ(first->Count(), 11U);  // oa..ok but oi, and z99
  ASSERT_NE(FindSet(*collec, "", "oi"), nullptr);
  EXPECT_EQ(FindSet(*collec, "", "oi")->Count(), 1U);
  EXPECT_EQ(FindSet(*collec, "", "ob"), nullptr);
  // This includes z9.jpg: its copy in oi proves it redundant although oi itself was left out of
  // the merge.
  for (size_t i = 1; i <= 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(fs::exists(dir.File("z" + std::to_string(i) + ".jpg")));
  }
  // The image that had no copy survives, moved into the first listed set.
  size_t survivors = 0;
  // The survivor is looked for by content because the move gives it a new name.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
    if (ReadFile(entry.path().string()) == "only here") ++survivors;
  }
  EXPECT_EQ(survivors, 1U);
  // Of 23 files, the eleven copies in z are gone: eleven images are left in oa and one in oi.
  EXPECT_EQ(collec->ItemCount(), 12U);
}

// Each row spoils the copy in one way after the index was made; x must survive.
TEST(VerifyTest, DeletesOnlyAProvenCopy) {
  // spoil runs between indexing and verification, so the index still describes the files as they
  // were. deleted tells whether b1.jpg may disappear.
  struct Row {
    const char* what;
    std::function<void(TempDir&, TCollec&)> spoil;
    bool deleted;
  };
  const Row rows[] = {
      {"a real copy goes", [](TempDir&, TCollec&) {}, true},
      {"the copy changed since the index was made",
       [](TempDir& dir, TCollec&) { WriteFile(dir.File("a1.jpg"), "changed"); }, false},
      {"the copy vanished", [](TempDir& dir, TCollec&) { fs::remove(dir.File("a1.jpg")); }, false},
      {"x changed since the index was made",
       [](TempDir& dir, TCollec&) { WriteFile(dir.File("b1.jpg"), "changed"); }, false},
      {"both unreadable, zero digests",
       [](TempDir& dir, TCollec& collec) {
         // Both paths become directories: they still exist, but there are no file bytes left to
         // compare.
         for (const char* name : {"a1.jpg", "b1.jpg"}) {
           fs::remove(dir.File(name));
           fs::create_directory(dir.File(name));
         }
         // All items get the same digest, so by the index alone the two still look like copies.
         for (TSerie* s = collec.FirstSet(); s != nullptr; s = TCollec::NextStored(s)) {
           for (TSerieItem* q = s->FirstItem(); q != nullptr; q = TSerie::NextStored(q)) {
             q->Digest = Digest20{};
           }
         }
         // The digests were overwritten in place, so the tree has to be rebuilt before a lookup
         // can rely on it.
         RebuildTree(collec);
       },
       false},
      {"the copy is a link to x",
       [](TempDir& dir, TCollec&) {
         // Reading either name now gives the same bytes, yet deleting b1.jpg would destroy the
         // only real file and leave a dangling link.
         fs::remove(dir.File("a1.jpg"));
         fs::create_symlink(dir.File("b1.jpg"), dir.File("a1.jpg"));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WriteFile(dir.File("a1.jpg"), "same bytes");
    WriteFile(dir.File("b1.jpg"), "same bytes");
    std::unique_ptr<TCollec> collec = BuildAt(dir.Path());
    row.spoil(dir, *collec);
    // VerifySet empties the set but leaves it in the collection, so this reference can still be
    // read after the call.
    TSerie& b = *FindSet(*collec, "", "b");
    ConsoleCapture console;
    // Refusing to delete an unproven copy is not a failure, so the result is true in all rows.
    EXPECT_TRUE(VerifySet(b, *collec, 10, 0));
    // A kept image may be under its old name or, once moved into set a, under a11.jpg; either
    // counts as survival.
    const bool b_on_disk = fs::exists(dir.File("b1.jpg")) || fs::exists(dir.File("a11.jpg"));
    EXPECT_EQ(!b_on_disk, row.deleted);
    // Kept or not, the set is merged into the copy's set.
    EXPECT_EQ(b.Count(), 0U);
    // After a deletion only a1.jpg is left in the set; otherwise the moved image makes two.
    EXPECT_EQ(FindSet(*collec, "", "a")->Count(), row.deleted ? 1U : 2U);
    // The warning must appear exactly when the image was kept: finding no such text has to
    // coincide with a deletion.
    EXPECT_EQ(console.Red().find("n'en est pas une copie sûre") == std::string::npos, row.deleted);
  }
}

// Both collections index the same file, one from the parent folder and one from inner itself. The
// digests agree because the file is compared with itself, so deleting it as a copy would lose the
// picture.
TEST(VerifyTest, OwnFileSeenThroughAnOverlappingCollectionSurvives) {
  TempDir dir;
  fs::create_directories(dir.File("inner"));
  WriteFile(dir.File("inner/p1.jpg"), "the only copy");
  std::unique_ptr<TCollec> outer = BuildAt(dir.Path());
  std::unique_ptr<TCollec> inner = BuildAt(dir.File("inner"));
  ConsoleCapture console;
  EXPECT_TRUE(VerifyCollection(*inner, *outer, 10, 0));
  size_t copies = 0;
  // The file may have been renamed by the merge, so its content is counted, not its name.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.File("inner"))) {
    if (ReadFile(entry.path().string()) == "the only copy") ++copies;
  }
  EXPECT_EQ(copies, 1U);
  EXPECT_NE(console.Red().find("n'en est pas une copie sûre"), std::string::npos);
}

// One known image is enough to link the hunted set to the cat set: dl1.jpg is deleted as a copy,
// and dl2.jpg follows into that set under a new name.
TEST(VerifyTest, HuntImagesAlreadyInTheReferenceGoTheRestIsFiledThere) {
  TempDir dir;
  fs::create_directories(dir.File("hunt"));
  fs::create_directories(dir.File("ref/cats"));
  WriteFile(dir.File("ref/cats/cat1.jpg"), "known cat");
  WriteFile(dir.File("hunt/dl1.jpg"), "known cat");
  WriteFile(dir.File("hunt/dl2.jpg"), "new cat");
  std::unique_ptr<TCollec> reference = BuildAt(dir.File("ref"));
  std::unique_ptr<TCollec> hunt = BuildAt(dir.File("hunt"));
  ConsoleCapture console;
  EXPECT_TRUE(VerifyCollection(*hunt, *reference, 10, 0));
  // Unlike VerifySet, the check of a whole collection also removes the set it has emptied.
  EXPECT_EQ(hunt->FirstSet(), nullptr);
  TSerie& cats = *FindSet(*reference, "cats", "cat");
  EXPECT_EQ(SetNames(cats), (std::vector<std::string>{"cat1.jpg", "cat11.jpg"}));
  EXPECT_EQ(ReadFile(dir.File("ref/cats/cat11.jpg")), "new cat");
  EXPECT_FALSE(fs::exists(dir.File("hunt/dl1.jpg")));
  EXPECT_FALSE(fs::exists(dir.File("hunt/dl2.jpg")));
  // The moved image is found in its new collection's index.
  TSerieItem& moved = *PrevItem(cats, nullptr);
  // The lookup must return the moved item itself, not merely an equal one, which shows that the
  // reference took it into its index.
  EXPECT_EQ(FindExact(*reference, moved), &moved);
}

// b1.jpg is a true copy but read-only. On POSIX, unlink depends on the folder's permissions and
// not on the file's mode, so the refusal has to come from a check of the file itself.
TEST(VerifyTest, ACopyThatMayNotBeDeletedStopsTheSet) {
  TempDir dir;
  WriteFile(dir.File("a1.jpg"), "same bytes");
  WriteFile(dir.File("b1.jpg"), "same bytes");
  ::chmod(dir.File("b1.jpg").c_str(), 0444);
  std::unique_ptr<TCollec> collec = BuildAt(dir.Path());
  TSerie& b = *FindSet(*collec, "", "b");
  ConsoleCapture console;
  EXPECT_FALSE(VerifySet(b, *collec, 10, 0));
  EXPECT_TRUE(fs::exists(dir.File("b1.jpg")));
  // The set keeps its item, so the index still agrees with the disk after the failure.
  EXPECT_EQ(SetNames(b), (std::vector<std::string>{"b1.jpg"}));
  EXPECT_NE(console.Red().find("impossible de supprimer"), std::string::npos);
}

// With a score as the last argument, a likeness is enough to merge two sets, but only equal files
// allow a deletion.
TEST(VerifyTest, SimilarModeTable) {
  struct Row {
    const char* what;
    std::function<void(TempDir&)> make_b;  // a1.jpg is a picture; b1.jpg is made here
    bool merged;
    bool deleted;
  };
  const Row rows[] = {
      {"identical picture is a copy",
       [](TempDir& dir) { fs::copy_file(dir.File("a1.jpg"), dir.File("b1.jpg")); }, true, true},
      {"a picture with shifted colours is merged, not deleted",
       [](TempDir& dir) { WriteJpeg(dir.File("b1.jpg"), 7, 9); }, true, false},
      {"another picture is neither", [](TempDir& dir) { WriteJpeg(dir.File("b1.jpg"), 99); }, false,
       false},
      {"an undecodable file is never similar",
       [](TempDir& dir) { WriteFile(dir.File("b1.jpg"), "not a picture"); }, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    WriteJpeg(dir.File("a1.jpg"), 7);
    row.make_b(dir);
    // A second undecodable file in the reference: uniform against uniform scores 1.0.
    WriteFile(dir.File("c1.jpg"), "not a picture either");
    std::unique_ptr<TCollec> collec = BuildAt(dir.Path());
    // The likeness is judged on signatures, so they are computed before the set is verified.
    ComputeSignatures(*collec, nullptr);
    TSerie& b = *FindSet(*collec, "", "b");
    // Finding nothing similar is also a success, so the result is true whether or not the set was
    // merged.
    EXPECT_TRUE(VerifySet(b, *collec, 10, 0.9));
    EXPECT_EQ(b.Count() == 0, row.merged);
    EXPECT_EQ(!fs::exists(dir.File("b1.jpg")) && !fs::exists(dir.File("a11.jpg")), row.deleted);
    // Set c must stay alone. In the undecodable row, b would join it if two uniform signatures
    // counted as a match.
    EXPECT_EQ(FindSet(*collec, "", "c")->Count(), 1U);
    EXPECT_TRUE(fs::exists(dir.File("c1.jpg")));
  }
}

}  // namespace
}  // namespace glanoir
