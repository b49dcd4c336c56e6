// Renumbering, merging, exploding, swapping, placing, deleting, rebuilding and moving
// sets, on real files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The file names of a folder, sorted (folders and links included).
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted before being compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Lists what the model holds, in number order, whereas FolderNames lists what is on disk.
// Comparing both catches an item and its file drifting apart.
std::vector<std::string> SetNames(const TSerie& set) {
  std::vector<std::string> names;
  for (const TSerieItem* q = NextItem(set, nullptr); q != nullptr; q = NextItem(set, q)) {
    names.push_back(q->FileName);
  }
  return names;
}

using Names = std::vector<std::string>;

// A collection built from a temporary folder whose files hold their own names (so every
// file is distinct and can be followed by its content).
class SetOpsTest : public ::testing::Test {
 protected:
  // Call it before BuildHere for files the collection should know. Files made afterwards exist
  // only on disk until a set is rebuilt, which the RebuildSet test uses.
  void MakeFiles(const Names& names, const std::string& sub = "") {
    const std::string folder = sub.empty() ? dir_->Path() : dir_->File(sub);
    fs::create_directories(folder);
    for (const std::string& name : names) WriteFile(folder + "/" + name, "content of " + name);
  }
  // Replaces any earlier collection, so references to its sets and items end here.
  TCollec& BuildHere() {
    collec_ = std::make_unique<TCollec>();
    Build(*collec_, dir_->Path(), "", 1);
    return *collec_;
  }
  // Throws where FindSet returns null, so a mistake in a test's setup ends that test with a
  // message instead of a null dereference. Tests that expect a set to be gone call FindSet
  // directly.
  TSerie& Set(const std::string& sub, const std::string& prefix) {
    TSerie* set = FindSet(*collec_, sub, prefix);
    if (set == nullptr) throw std::runtime_error("no set " + prefix);
    return *set;
  }
  // Looks the item up by its full path under the current folder, so it must be asked for by the
  // name it has now, not the one it had before a rename.
  TSerieItem& Item(const std::string& sub, const std::string& name) {
    const std::string path = sub.empty() ? dir_->File(name) : dir_->File(sub + "/" + name);
    TSerieItem* item = FindItemByPath(path);
    if (item == nullptr) throw std::runtime_error("no item " + name);
    return *item;
  }
  std::string Content(const std::string& relative) const { return ReadFile(dir_->File(relative)); }

  // A new empty folder for the next row of a table.
  void Fresh() {
    // The collection goes first so that it never outlives the folder it was built from. References
    // taken from Set, Item or BuildHere are dead after this call.
    collec_.reset();
    dir_ = std::make_unique<TempDir>();
  }

  // Declared before the collection, and so destroyed after it.
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
  std::unique_ptr<TCollec> collec_;
};

// The item at place k, counted from 1, gets start + k * step: with start 5 and step 3 the two
// files become 8 and 11. Numbers are padded to one common width that fits the largest, so twelve
// items by 10 end at 120 and begin at 010.
TEST_F(SetOpsTest, RenumberSetTable) {
  struct Row {
    const char* what;
    Names files;
    int32_t step;
    int32_t start;
    Names expected;
  };
  // In the second row a2.jpg wants a20.jpg, which belongs to a later file that is itself due to
  // become a30.jpg. Moving on to the next free number, as MoveItem does on a clash, would give
  // a21.jpg; the renumbering has to clear the old names out of the way.
  const Row rows[] = {
      {"3 7 12 by 10", {"a3.jpg", "a7.jpg", "a12.jpg"}, 10, 0, {"a10.jpg", "a20.jpg", "a30.jpg"}},
      {"wanted name taken by a later file",
       {"a1.jpg", "a2.jpg", "a20.jpg"},
       10,
       0,
       {"a10.jpg", "a20.jpg", "a30.jpg"}},
      {"start and odd step", {"b1.jpg", "b2.jpg"}, 3, 5, {"b08.jpg", "b11.jpg"}},
      {"twelve items get three digits",
       {"c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg", "c5.jpg", "c6.jpg", "c7.jpg", "c8.jpg", "c9.jpg",
        "c10.jpg", "c11.jpg", "c12.jpg"},
       10,
       0,
       {"c010.jpg", "c020.jpg", "c030.jpg", "c040.jpg", "c050.jpg", "c060.jpg", "c070.jpg",
        "c080.jpg", "c090.jpg", "c100.jpg", "c110.jpg", "c120.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles(row.files);
    TCollec& collec = BuildHere();
    TSerie& set = *collec.FirstSet();
    // Contents in number order before: they must keep their order.
    std::vector<std::string> before;
    // Read before the renumbering, while the items still have their old paths; afterwards only the
    // content tells which file is which.
    for (const TSerieItem* q = NextItem(set, nullptr); q != nullptr; q = NextItem(set, q)) {
      before.push_back(ReadFile(ItemPath(*q)));
    }
    EXPECT_TRUE(RenumberSet(set, row.step, row.start));
    // The common width makes byte order and number order agree, so one expected list serves for
    // both the set and the folder.
    EXPECT_EQ(SetNames(set), row.expected);
    EXPECT_EQ(FolderNames(dir_->Path()), row.expected);
    for (size_t i = 0; i < row.expected.size() && i < before.size(); ++i) {
      EXPECT_EQ(Content(row.expected[i]), before[i]) << row.expected[i];
    }
  }
}

TEST_F(SetOpsTest, RenumberGoesOnAfterAFailedRename) {
  MakeFiles({"a1.jpg", "a2.jpg", "a3.jpg"});
  TCollec& collec = BuildHere();
  // Removed after the build, so the set still holds an item whose file is gone and whose rename
  // must fail.
  fs::remove(dir_->File("a1.jpg"));
  ConsoleCapture console;
  // One failure makes the result false but does not stop the others, unlike MergeSet, which stops
  // at its first failure.
  EXPECT_FALSE(RenumberCollection(collec, 10));
  // The vanished file keeps its name and uses up 10.
  EXPECT_EQ(FolderNames(dir_->Path()), (Names{"a20.jpg", "a30.jpg"}));
  EXPECT_NE(console.Red().find("Je ne peux renommer"), std::string::npos);
}

// Source items are appended in number order, from the target's highest number plus the interval:
// after t20 come t30 and t40, and an empty target starts from 0 and gives t10. In a collection
// that is not writable the files take the target's names but stay in folder "s", and the items
// stay in the source set; the result is still true.
TEST_F(SetOpsTest, MergeTable) {
  struct Row {
    const char* what;
    bool writable;
    bool empty_target;
    Names target_folder;  // files of "t" after the merge
    Names source_folder;  // files of "s" after the merge
    size_t target_items;
    size_t source_items;
    const char* message;
  };
  const Row rows[] = {
      {"writable", true, false, {"t10.jpg", "t20.jpg", "t30.jpg", "t40.jpg"}, {}, 4, 0, "fusion "},
      {"empty target numbers from the interval",
       true,
       true,
       {"t10.jpg", "t20.jpg"},
       {},
       2,
       0,
       "fusion "},
      {"not writable: renamed in place",
       false,
       false,
       {"t10.jpg", "t20.jpg"},
       {"t30.jpg", "t40.jpg"},
       2,
       2,
       "pas de collection modifiable\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    if (!row.empty_target) MakeFiles({"t10.jpg", "t20.jpg"}, "t");
    fs::create_directories(dir_->File("t"));
    // s5 is listed before s1 so that the outcome cannot be right merely because the files were
    // created in order.
    MakeFiles({"s5.jpg", "s1.jpg"}, "s");
    TCollec& collec = BuildHere();
    // Changed after the build; source and target are in the same collection, so the flag holds for
    // both.
    collec.Writable = row.writable;
    TSerie* target = FindSet(collec, "t", "t");
    // A folder without files yields no set, so the empty target has to be added by hand.
    if (target == nullptr) target = collec.Adopt(std::make_unique<TSerie>("t", "t"));
    TSerie& source = Set("s", "s");
    // The name s/s1.jpg is gone after the merge, so its content is kept now to recognise the file
    // later.
    const std::string s1 = Content("s/s1.jpg");
    ConsoleCapture console;
    EXPECT_TRUE(MergeSet(*target, source, 10));
    EXPECT_EQ(FolderNames(dir_->File("t")), row.target_folder);
    EXPECT_EQ(FolderNames(dir_->File("s")), row.source_folder);
    EXPECT_EQ(target->Count(), row.target_items);
    EXPECT_EQ(source.Count(), row.source_items);
    EXPECT_NE(console.Text().find(row.message), std::string::npos);
    // The smallest number goes first.
    const std::string first_moved =
        row.writable ? (row.empty_target ? "t/t10.jpg" : "t/t30.jpg") : "s/t30.jpg";
    EXPECT_EQ(Content(first_moved), s1);
  }
}

// Without a check for this case the set would append its items to itself and then be treated as an
// emptied source.
TEST_F(SetOpsTest, MergeIntoItselfChangesNothing) {
  MakeFiles({"a1.jpg", "a2.jpg"});
  TSerie& set = *BuildHere().FirstSet();
  EXPECT_FALSE(MergeSet(set, set, 10));
  EXPECT_EQ(FolderNames(dir_->Path()), (Names{"a1.jpg", "a2.jpg"}));
}

// s1 becomes t20 before the failure on s2. What was moved stays moved, and s3, which comes after
// the failure, keeps both its name and its set. The set "s" still lists s2 although its file is
// gone.
TEST_F(SetOpsTest, MergeStopsAtTheFirstFailedRename) {
  MakeFiles({"t10.jpg"}, "t");
  MakeFiles({"s1.jpg", "s2.jpg", "s3.jpg"}, "s");
  BuildHere();
  fs::remove(dir_->File("s/s2.jpg"));
  ConsoleCapture console;
  EXPECT_FALSE(MergeSet(Set("t", "t"), Set("s", "s"), 10));
  EXPECT_EQ(SetNames(Set("t", "t")), (Names{"t10.jpg", "t20.jpg"}));
  EXPECT_EQ(SetNames(Set("s", "s")), (Names{"s2.jpg", "s3.jpg"}));
  EXPECT_EQ(FolderNames(dir_->File("s")), (Names{"s3.jpg"}));
}

// Plain base 26 with A as the digit zero, so a leading A never appears beyond one letter. 26 is 1
// * 26 + 0, hence "BA" and not "AA"; 675 is 25 * 26 + 25, hence "ZZ"; 676 needs a third letter.
TEST(ExplodeLettersTest, BaseTwentySix) {
  const std::pair<uint32_t, const char*> rows[] = {{0, "A"},   {1, "B"},    {25, "Z"},   {26, "BA"},
                                                   {27, "BB"}, {675, "ZZ"}, {676, "BAA"}};
  for (const auto& [k, letters] : rows) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ExplodeLetters(k), letters);
  }
}

// Each item after the given one gets a set of its own, named by the old prefix plus letters, and
// is numbered from the interval. The prefix xA already exists, so x2 goes to xB and x3 to xC
// rather than joining the files of xA.
TEST_F(SetOpsTest, ExplodeSkipsTakenPrefixes) {
  MakeFiles({"x1.jpg", "x2.jpg", "x3.jpg", "xA5.jpg"});
  TCollec& collec = BuildHere();
  TSerie& set = Set("", "x");
  ConsoleCapture console;
  ExplodeSet(set, &Item("", "x1.jpg"), 10);
  EXPECT_EQ(SetNames(set), (Names{"x1.jpg"}));
  EXPECT_EQ(SetNames(Set("", "xB")), (Names{"xB10.jpg"}));
  EXPECT_EQ(SetNames(Set("", "xC")), (Names{"xC10.jpg"}));
  EXPECT_EQ(SetNames(Set("", "xA")), (Names{"xA5.jpg"}));
  EXPECT_EQ(Content("xB10.jpg"), "content of x2.jpg");
  EXPECT_EQ(Content("xC10.jpg"), "content of x3.jpg");
  // The doubled backslash is a real backslash in the output, which reads "+\xB"; it is not a hex
  // escape.
  EXPECT_NE(console.Text().find("+\\xB\n"), std::string::npos);
  // Items only change sets, so the total in the collection is the same as before.
  EXPECT_EQ(collec.ItemCount(), 4U);
}

// A swap exchanges the two files under their names, so the list of names stays the same and only
// the contents show it. At either end there is no neighbour in that direction and nothing happens;
// the order does not wrap round.
TEST_F(SetOpsTest, SwapTable) {
  struct Row {
    const char* item;
    SwapDirection direction;
    Names after;  // contents' original names, in file-name order a10 a20 a30
  };
  const Row rows[] = {
      {"a10.jpg", SwapDirection::kNext, {"a20.jpg", "a10.jpg", "a30.jpg"}},
      {"a20.jpg", SwapDirection::kPrevious, {"a20.jpg", "a10.jpg", "a30.jpg"}},
      {"a30.jpg", SwapDirection::kNext, {"a10.jpg", "a20.jpg", "a30.jpg"}},
      {"a10.jpg", SwapDirection::kPrevious, {"a10.jpg", "a20.jpg", "a30.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.item) +
                 (row.direction == SwapDirection::kNext ? " next" : " prev"));
    Fresh();
    MakeFiles({"a10.jpg", "a20.jpg", "a30.jpg"});
    BuildHere();
    SwapWithNeighbour(Item("", row.item), SwapDirection(row.direction));
    EXPECT_EQ(FolderNames(dir_->Path()), (Names{"a10.jpg", "a20.jpg", "a30.jpg"}));
    const Names names{"a10.jpg", "a20.jpg", "a30.jpg"};
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(Content(names[i]), "content of " + row.after[i]) << names[i];
    }
  }
}

// The item takes the number halfway between its neighbours: 20 and 40 give 30. With nothing
// before, 0 stands in, so 0 and 10 give 5; with nothing after, the interval is added to the last
// number, so 40 gives 50.
TEST_F(SetOpsTest, PlaceBetweenTable) {
  struct Row {
    const char* what;
    Names files;
    const char* item;
    const char* before;  // "" for none
    const char* after;
    int32_t step;
    Names expected;  // file names, then the one that holds the moved item's content
    const char* moved_to;
  };
  // In the first row no whole number lies between 10 and 11, so the set is first renumbered by 10:
  // a11 becomes a20 and the moved a20 becomes a30. The gap is then 10 to 20, and the item ends as
  // a15.
  const Row rows[] = {
      {"neighbours 10 and 11 renumber first",
       {"a10.jpg", "a11.jpg", "a20.jpg"},
       "a20.jpg",
       "a10.jpg",
       "a11.jpg",
       10,
       {"a10.jpg", "a15.jpg", "a20.jpg"},
       "a15.jpg"},
      {"at the start",
       {"a10.jpg", "a20.jpg"},
       "a20.jpg",
       "",
       "a10.jpg",
       10,
       {"a05.jpg", "a10.jpg"},
       "a05.jpg"},
      {"at the end",
       {"a10.jpg", "a30.jpg", "a40.jpg"},
       "a10.jpg",
       "a40.jpg",
       "",
       10,
       {"a30.jpg", "a40.jpg", "a50.jpg"},
       "a50.jpg"},
      {"plain gap",
       {"a10.jpg", "a20.jpg", "a40.jpg"},
       "a10.jpg",
       "a20.jpg",
       "a40.jpg",
       10,
       {"a20.jpg", "a30.jpg", "a40.jpg"},
       "a30.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles(row.files);
    BuildHere();
    // The pointers have to hold through a renumbering inside PlaceBetween, which changes the
    // neighbours' names and numbers but keeps the item objects.
    const TSerieItem* before = *row.before != '\0' ? &Item("", row.before) : nullptr;
    const TSerieItem* after = *row.after != '\0' ? &Item("", row.after) : nullptr;
    PlaceBetween(Item("", row.item), before, after, row.step);
    EXPECT_EQ(FolderNames(dir_->Path()), row.expected);
    EXPECT_EQ(Content(row.moved_to), std::string("content of ") + row.item);
  }
}

// Renumbering 1, 2, 3 by 1 gives 1, 2, 3 again, so trying once more could never open a gap. With
// a1.jpg gone the renumbering itself fails. Both cases must end with a message and not go on
// trying.
TEST_F(SetOpsTest, PlaceBetweenStopsWhenTheGapCannotWiden) {
  struct Row {
    const char* what;
    int32_t step;
    bool lose_a_file;
  };
  const Row rows[] = {{"interval 1 never widens", 1, false},
                      {"a renumbering that fails", 10, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles({"a1.jpg", "a2.jpg", "a3.jpg"});
    BuildHere();
    if (row.lose_a_file) fs::remove(dir_->File("a1.jpg"));
    ConsoleCapture console;
    // Held by reference because the renumbering may rename the item before placing is given up;
    // the checks below compare the object and its current path, not the name a3.jpg.
    TSerieItem& moved = Item("", "a3.jpg");
    PlaceBetween(moved, &Item("", "a1.jpg"), &Item("", "a2.jpg"), row.step);
    EXPECT_NE(console.Red().find("Je ne peux renommer"), std::string::npos);
    // The item was not placed: it is still after both neighbours, and its file is there.
    EXPECT_EQ(PrevItem(Set("", "a"), nullptr), &moved);
    EXPECT_TRUE(fs::exists(ItemPath(moved)));
  }
}

// The result is the item to show next: the following one, or the previous one when the last was
// deleted, or null when the set became empty and was removed with it. A read-only file stays on
// disk, but its item leaves the set all the same.
TEST_F(SetOpsTest, DeleteImageTable) {
  struct Row {
    const char* what;
    Names files;
    const char* item;
    const char* next;  // "" for none
    bool read_only;
  };
  const Row rows[] = {
      {"middle shows the next", {"a1.jpg", "a2.jpg", "a3.jpg"}, "a2.jpg", "a3.jpg", false},
      {"last shows the previous", {"a1.jpg", "a2.jpg"}, "a2.jpg", "a1.jpg", false},
      {"only item takes its set along", {"a1.jpg"}, "a1.jpg", "", false},
      {"read-only file stays on disk", {"a1.jpg", "a2.jpg"}, "a1.jpg", "a2.jpg", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles(row.files);
    TCollec& collec = BuildHere();
    if (row.read_only) ::chmod(dir_->File(row.item).c_str(), 0444);
    ConsoleCapture console;
    // The deleted item is gone after this call, so the checks below go by the path and not by the
    // item.
    const TSerieItem* next = DeleteImage(Item("", row.item));
    if (*row.next == '\0') {
      EXPECT_EQ(next, nullptr);
      EXPECT_EQ(collec.FirstSet(), nullptr);
    } else {
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->FileName, row.next);
    }
    EXPECT_EQ(fs::exists(dir_->File(row.item)), row.read_only);
    EXPECT_EQ(FindItemByPath(dir_->File(row.item)), nullptr);
    EXPECT_EQ(collec.ItemCount(), row.files.size() - 1);
    // The message must appear for the read-only row and be absent in the others, so both
    // directions are checked at once.
    EXPECT_EQ(console.Red().find("impossible de supprimer") != std::string::npos, row.read_only);
  }
}

class RecordingObserver : public SetReplacedObserver {
 public:
  // Records the call first and only then drops the other observer, so the list of subscribers
  // changes while a notification is running.
  void SetReplaced(TSerie& set, TSerie* replacement) override {
    calls.push_back({&set, replacement});
    if (drop != nullptr) UnsubscribeSetReplaced(*drop);
  }
  std::vector<std::pair<TSerie*, TSerie*>> calls;
  // The observer to unsubscribe from inside the callback; when null, the calls are only recorded.
  SetReplacedObserver* drop = nullptr;
};

// Subscribes for the length of a test.
class Subscription {
 public:
  // Keeps a reference, so the observer must outlive the subscription. Declaring the observer first
  // ensures this, as locals are destroyed in reverse order.
  explicit Subscription(SetReplacedObserver& observer) : observer_(observer) {
    SubscribeSetReplaced(observer_);
  }
  // May run for an observer that was already dropped during a notification, so unsubscribing twice
  // has to be harmless.
  ~Subscription() { UnsubscribeSetReplaced(observer_); }
  // A copy would unsubscribe the observer when it was destroyed, while the original still counted
  // on the subscription.
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  SetReplacedObserver& observer_;
};

// The set leaves the collection even though a2.jpg is read-only and stays on disk. Observers are
// told once, with a null replacement because no other set takes over.
TEST_F(SetOpsTest, DeleteSetDeletesWritableFilesAndTellsTheWindows) {
  MakeFiles({"a1.jpg", "a2.jpg", "b1.jpg"});
  TCollec& collec = BuildHere();
  ::chmod(dir_->File("a2.jpg").c_str(), 0444);
  RecordingObserver observer;
  Subscription subscription(observer);
  // Kept as a pointer for its address only: the set no longer exists after DeleteSet, so it may be
  // compared but not followed.
  TSerie* set = &Set("", "a");
  ConsoleCapture console;
  DeleteSet(*set);
  EXPECT_EQ(FolderNames(dir_->Path()), (Names{"a2.jpg", "b1.jpg"}));
  ASSERT_EQ(observer.calls.size(), 1U);
  EXPECT_EQ(observer.calls[0].first, set);
  EXPECT_EQ(observer.calls[0].second, nullptr);
  EXPECT_EQ(FindSet(collec, "", "a"), nullptr);
  EXPECT_EQ(collec.ItemCount(), 1U);
}

TEST(NotifySetReplacedTest, AnObserverUnsubscribedDuringTheCallIsNotCalled) {
  TSerie set("", "a");
  TSerie replacement("", "b");
  RecordingObserver first;
  RecordingObserver second;
  first.drop = &second;
  // The order of subscription matters: the first observer has to be called while the second is
  // still waiting, or the drop would come too late to show anything.
  Subscription one(first);
  Subscription two(second);
  NotifySetReplaced(set, &replacement);
  ASSERT_EQ(first.calls.size(), 1U);
  EXPECT_EQ(first.calls[0].second, &replacement);
  EXPECT_TRUE(second.calls.empty());
  // A second round checks that the drop lasts, and that the first observer, which did the
  // dropping, is still subscribed.
  NotifySetReplaced(set, nullptr);
  EXPECT_EQ(first.calls.size(), 2U);
  EXPECT_TRUE(second.calls.empty());
}

// The folder decides what the set holds: photo2 has vanished and drops out, and photo9 is new and
// comes in. A file belongs only if its split prefix is exactly "photo", which leaves out
// ".photo4.jpg", "photoa7.jpg" and "Photo1.jpg". A missing extension does not matter, so "photo3"
// stays.
TEST_F(SetOpsTest, RebuildSetReadsItsFolderAgain) {
  MakeFiles({"photo2.jpg", "photo3", "photo6.JPG", ".photo4.jpg", "photoa7.jpg", "other1.jpg"});
  TCollec& collec = BuildHere();
  TSerie& set = Set("", "photo");
  // Listed in any letter case, kept only with the exact prefix.
  MakeFiles({"Photo1.jpg"});
  // Files that appear after the build, a folder and a link to a folder with the prefix.
  MakeFiles({"photo9.jpg"});
  // Its name splits into the prefix "photo" and the number 8, so only a check of the file type
  // keeps it out. The file inside must not appear either, as a set covers a single folder.
  fs::create_directories(dir_->File("photo8.d"));
  WriteFile(dir_->File("photo8.d/photo10.jpg"), "inside");
  // The link leads back to the folder that contains it, so it must be neither listed as a file nor
  // followed.
  fs::create_directory_symlink(dir_->Path(), dir_->File("photo11"));
  fs::remove(dir_->File("photo2.jpg"));
  RebuildSet(set);
  EXPECT_EQ(SetNames(set), (Names{"photo3", "photo6.JPG", "photo9.jpg"}));
  // Digests were computed and the index knows the new items.
  TSerieItem& fresh = *PrevItem(set, nullptr);
  // A value-initialised digest is all zeros, the state of an item whose content was not read.
  EXPECT_NE(fresh.Digest, Digest20{});
  EXPECT_EQ(FindExact(collec, fresh), &fresh);
  EXPECT_EQ(fresh.Number, 9);
}

class RecordingBoxes : public MessageBoxPort {
 public:
  void ShowError(const std::string& text, const std::string& caption) override {
    // Text and caption are joined so that one comparison checks both.
    shown.push_back(text + "|" + caption);
  }
  std::vector<std::string> shown;
};

// The destination path only supplies a folder and a prefix; its number is ignored. "d/t10.jpg"
// names set "t", whose highest number is 10, so the two files become t20 and t30. A prefix without
// a set gets a new one, numbered from the interval.
TEST_F(SetOpsTest, MoveWholeSetToDestination) {
  struct Row {
    const char* what;
    const char* destination;  // relative to the root; "/elsewhere" for outside
    bool found;
    const char* set_sub;
    const char* set_prefix;
    Names folder;  // files of the destination folder afterwards
  };
  // The last row begins with the root as text, but its two ".." steps lead above it, so the path
  // has to be resolved before it is compared with the root.
  const Row rows[] = {
      {"existing set, by one of its files",
       "d/t10.jpg",
       true,
       "d",
       "t",
       {"t10.jpg", "t20.jpg", "t30.jpg"}},
      {"new prefix", "d/new.jpg", true, "d", "new", {"new10.jpg", "new20.jpg", "t10.jpg"}},
      {"outside every collection", "/elsewhere/x.jpg", false, "", "", {"t10.jpg"}},
      {"leaving the root", "d/../../x1.jpg", false, "", "", {"t10.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles({"t10.jpg"}, "d");
    MakeFiles({"s1.jpg", "s2.jpg"}, "s");
    TCollec& collec = BuildHere();
    // The source set is destroyed when the move succeeds; afterwards the pointer serves only for
    // comparison with what the observer recorded.
    TSerie* source = &Set("s", "s");
    RecordingObserver observer;
    Subscription subscription(observer);
    RecordingBoxes boxes;
    ConsoleCapture console;
    const std::string destination =
        row.destination[0] == '/' ? std::string(row.destination) : dir_->File(row.destination);
    TCollec* got = MoveToDestination(destination, *source, 10, &boxes);
    EXPECT_EQ(FolderNames(dir_->File("d")), row.folder);
    if (row.found) {
      EXPECT_EQ(got, &collec);
      // The emptied source set is removed, and the observer learns which set replaced it, so a
      // window showing the old one can switch.
      EXPECT_EQ(FindSet(collec, "s", "s"), nullptr);
      TSerie* target = FindSet(collec, row.set_sub, row.set_prefix);
      ASSERT_NE(target, nullptr);
      ASSERT_EQ(observer.calls.size(), 1U);
      EXPECT_EQ(observer.calls[0].first, source);
      EXPECT_EQ(observer.calls[0].second, target);
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      EXPECT_EQ(got, nullptr);
      // On refusal the user sees a box, and neither the files nor the subscribers notice anything.
      EXPECT_EQ(boxes.shown, (Names{"Collection non trouvée|Stop"}));
      EXPECT_EQ(FolderNames(dir_->File("s")), (Names{"s1.jpg", "s2.jpg"}));
      EXPECT_TRUE(observer.calls.empty());
    }
  }
}

TEST_F(SetOpsTest, MoveChosenItemsToDestination) {
  MakeFiles({"t10.jpg"}, "d");
  MakeFiles({"s1.jpg", "s2.jpg", "s3.jpg"}, "s");
  TCollec& collec = BuildHere();
  // Chosen items move in the order given, not by number: s3 comes first and gets 10 + 5 = 15, then
  // s1 gets 20. Moving a whole set goes by number instead.
  const std::vector<TSerieItem*> chosen{&Item("s", "s3.jpg"), &Item("s", "s1.jpg")};
  EXPECT_EQ(MoveToDestination(dir_->File("d/t.jpg"), chosen, 5, nullptr), &collec);
  EXPECT_EQ(SetNames(Set("d", "t")), (Names{"t10.jpg", "t15.jpg", "t20.jpg"}));
  EXPECT_EQ(Content("d/t15.jpg"), "content of s3.jpg");
  EXPECT_EQ(Content("d/t20.jpg"), "content of s1.jpg");
  // One item was not chosen, so the source set is not empty and remains.
  EXPECT_EQ(SetNames(Set("s", "s")), (Names{"s2.jpg"}));
}

class FakeWindow : public SetWindowPort {
 public:
  // Stands for the selection in the window the files were dragged from; the pointers refer to
  // items the collection owns.
  std::vector<TSerieItem*> ChosenItems() const override { return chosen; }
  void SaveCollection() override { ++saves; }
  void ShowSet(TSerie& set) override { shown.push_back(&set); }
  std::vector<TSerieItem*> chosen;
  int saves = 0;
  std::vector<TSerie*> shown;
};

// What moves depends on the mode and on where the drop came from. Whole sets: the dropped s2
// brings its entire set, three files, and the emptied set goes. Images without a source window: s2
// alone. Images from another window: that window's chosen items, whatever paths were dropped.
TEST_F(SetOpsTest, MergeDroppedFilesTable) {
  struct Row {
    const char* what;
    SetWindowMode mode;
    bool from_window;
    Names target;  // names of set t afterwards
    bool source_set_gone;
  };
  const Row rows[] = {
      {"whole sets merge the dropped file's set",
       SetWindowMode::kWholeSets,
       false,
       {"t10.jpg", "t20.jpg", "t30.jpg", "t40.jpg"},
       true},
      {"a file from outside moves alone",
       SetWindowMode::kImages,
       false,
       {"t10.jpg", "t20.jpg"},
       false},
      {"from another window its chosen images move",
       SetWindowMode::kImages,
       true,
       {"t10.jpg", "t20.jpg", "t30.jpg"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh();
    MakeFiles({"t10.jpg"}, "d");
    MakeFiles({"s1.jpg", "s2.jpg", "s3.jpg"}, "s");
    TCollec& collec = BuildHere();
    TSerie& target = Set("d", "t");
    FakeWindow receiver;
    FakeWindow source;
    // The choice leaves out s2, the dropped file, so the number of files moved shows which of the
    // two lists was used.
    source.chosen = {&Item("s", "s1.jpg"), &Item("s", "s3.jpg")};
    MergeDroppedFiles({dir_->File("s/s2.jpg"), dir_->File("nowhere/z1.jpg")}, target, row.mode,
                      row.from_window ? &source : nullptr, 10, receiver);
    EXPECT_EQ(SetNames(target), row.target);
    EXPECT_EQ(FolderNames(dir_->File("d")), row.target);
    EXPECT_EQ(FindSet(collec, "s", "s") == nullptr, row.source_set_gone);
    // The path in no collection is ignored: one save, one show.
    EXPECT_EQ(receiver.saves, 1);
    EXPECT_EQ(receiver.shown, (std::vector<TSerie*>{&target}));
  }
}

// An interval of 0 would give every item the same number and a negative one would count downwards,
// so each operation has to refuse before it renames anything. Those with a result return false or
// null; the others can only be judged by the unchanged folders and sets below.
TEST_F(SetOpsTest, IntervalBelowOneIsRefusedBeforeAnythingChanges) {
  for (const int32_t step : {0, -10}) {
    SCOPED_TRACE(step);
    Fresh();
    MakeFiles({"a1.jpg", "a2.jpg", "a3.jpg"});
    MakeFiles({"b1.jpg"}, "b");
    TCollec& collec = BuildHere();
    TSerie& a = Set("", "a");
    TSerie& b = Set("b", "b");
    FakeWindow window;
    ConsoleCapture console;
    EXPECT_FALSE(RenumberSet(a, step, 0));
    EXPECT_FALSE(RenumberCollection(collec, step));
    EXPECT_FALSE(MergeSet(a, b, step));
    EXPECT_FALSE(VerifySet(a, collec, step, 0));
    EXPECT_FALSE(VerifyCollection(collec, collec, step, 0));
    ExplodeSet(a, nullptr, step);
    PlaceBetween(Item("", "a3.jpg"), &Item("", "a1.jpg"), &Item("", "a2.jpg"), step);
    EXPECT_EQ(MoveToDestination(dir_->File("b/b.jpg"), a, step, nullptr), nullptr);
    // The braces select the overload for a list of items, where the call above moves the whole
    // set.
    EXPECT_EQ(MoveToDestination(dir_->File("b/b.jpg"), {&Item("", "a1.jpg")}, step, nullptr),
              nullptr);
    MergeDroppedFiles({dir_->File("b/b1.jpg")}, a, SetWindowMode::kWholeSets, nullptr, step,
                      window);
    EXPECT_EQ(FolderNames(dir_->Path()), (Names{"a1.jpg", "a2.jpg", "a3.jpg", "b"}));
    EXPECT_EQ(FolderNames(dir_->File("b")), (Names{"b1.jpg"}));
    EXPECT_EQ(SetNames(a), (Names{"a1.jpg", "a2.jpg", "a3.jpg"}));
    EXPECT_EQ(collec.ItemCount(), 4U);
    // A valid drop saves once even if some paths are ignored; a refused interval must not save at
    // all.
    EXPECT_EQ(window.saves, 0);
    EXPECT_NE(console.Red().find("intervalle " + std::to_string(step) + " refusé"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace glanoir
