// The collection commands of the main window, headless: a plain window over fields, a
// hunt tree whose stored images are files in a temporary folder, and generated
// collections.
#include "window/collectioncommands.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "collections/collection.h"
#include "collections/collectionbuild.h"
#include "collections/collectionindex.h"
#include "collections/serie.h"
#include "engine/colours.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using collectiontest::ConsoleCapture;
using collectiontest::WriteJpeg;
using testing::TempDir;

// Runs the collection commands against a window that shows nothing: it answers dialogs from fields
// set by the test and records boxes, browsers and steps for checking afterwards. The fixture joins
// it to a real hunt tree, real picture files in a temporary folder and collections found through a
// global list by their index path. A test lists collections, fills the answers, calls a command as
// a click would, then compares files, memory and the index read again from disk. Building a new
// collection goes on outside the window's thread, so those tests wait for the job before they look
// at its result.
class FakeWindow : public CollectionWindow {
 public:
  std::vector<CollectionRow> Rows() const override { return rows; }
  int CurrentRow() const override { return current; }
  void AppendRow(const CollectionRow& row) override { rows.push_back(row); }
  // Rows count from 1 here because row 0 is the header, while the vector starts at 0. SetRowRoot
  // shifts the number in the same way.
  void RemoveRow(int row) override { rows.erase(rows.begin() + (row - 1)); }
  void SetRowRoot(int row, const std::string& root) override { rows[row - 1].root = root; }
  std::string IntervalText() const override { return interval; }
  std::string ExtensionsText() const override { return ".jpg,"; }
  double SimilarThreshold() const override { return 0.9; }
  void SetModified() override { ++modified; }
  void ShowConsole() override { ++console; }
  // A balance, not a flag: it returns to 0 only when each switch on was matched by a switch off,
  // also on the paths that end early.
  void SetBusy(bool on) override { busy += on ? 1 : -1; }
  void ConversionError(const std::string& text) override { boxes.push_back("conversion " + text); }
  // The four choosers take their answers from one queue, so a test must fill it in the order in
  // which the command opens its dialogs.
  std::optional<std::string> ChooseFolder(const std::string&) override { return Next(); }
  CollectionAnswer AskYesNoCancel(const std::string&, const std::string&) override {
    return answer;
  }
  std::optional<std::string> ChooseIndexToSave() override { return Next(); }
  std::optional<std::string> ChooseIndexToOpen() override { return Next(); }
  std::optional<std::string> ChooseMergeDestination(const std::string& preset) override {
    // Recorded before the answer is taken, so a cancelled question is counted too.
    presets.push_back(preset);
    return Next();
  }
  void Warn(const std::string& text, const std::string& caption) override {
    boxes.push_back("warn " + caption + ": " + text);
  }
  void Error(const std::string& text, const std::string& caption) override {
    boxes.push_back("error " + caption + ": " + text);
  }
  void OpenSetBrowser(TSerieItem* item, BrowserOpening how) override {
    // A null item is recorded as an empty path, so opening without an item stays distinct from not
    // opening at all.
    browsers.push_back({item != nullptr ? ItemPath(*item) : std::string(), how});
  }
  void OpenCorrelation(TCollec& collec, TSerieItem* left) override {
    correlations.push_back(collec.IndexPath + "|" + (left != nullptr ? ItemPath(*left) : ""));
  }
  void JobChanged() override { ++job_changes; }
  void BeginLongWork() override { ++long_work_begun; }
  void LongWorkStep(const std::string& line) override {
    // Stored before the callback runs, so on_step can read the current line with steps.back().
    steps.push_back(line);
    if (on_step) on_step();
  }
  void EndLongWork() override { ++long_work_ended; }

  std::optional<std::string> Next() {
    // A used-up queue answers like a cancelled dialog, the same as an explicit nullopt in it.
    if (files.empty()) return std::nullopt;
    std::optional<std::string> file = files.front();
    files.pop_front();
    return file;
  }

  std::vector<CollectionRow> rows;
  int current = -1;
  std::string interval = "10";
  CollectionAnswer answer = CollectionAnswer::kYes;
  std::deque<std::optional<std::string>> files;
  std::vector<std::string> presets;
  std::vector<std::string> boxes;
  std::vector<std::pair<std::string, BrowserOpening>> browsers;
  std::vector<std::string> correlations;
  int modified = 0;
  int console = 0;
  int busy = 0;
  int job_changes = 0;
  int long_work_begun = 0;
  int long_work_ended = 0;
  std::vector<std::string> steps;
  std::function<void()> on_step;  // what the user does while the window processes events
};

// Counts the collections linked in the global list. Tests compare the count before and after a
// command to see that a rejected or closed collection is gone from it.
size_t OpenCollections() {
  size_t count = 0;
  for (auto* link = Collections.First(); link != nullptr; link = link->Next()) ++count;
  return count;
}

// One set's file names in number order.
std::vector<std::string> Names(const TSerie& set) {
  std::vector<std::string> names;
  for (TSerieItem* item = NextItem(set, nullptr); item != nullptr; item = NextItem(set, item)) {
    names.push_back(item->FileName);
  }
  return names;
}

// Members are destroyed in reverse order, so the commands go before the window and lock they were
// given, and the temporary folder goes last, after everything that has files in it.
class CollectionCommandsTest : public ::testing::Test {
 protected:
  CollectionCommandsTest() : tree_(settings_, lock_) {
    settings_.destination_folder = dir_.File("hunt");
    fs::create_directories(dir_.File("hunt"));
    root_ = &tree_.MakeRoot();
  }
  ~CollectionCommandsTest() override {
    // The commands go first, while the window and the listed collections still exist.
    commands_.reset();
    for (const CollectionRow& row : window_.rows) {
      // The unique_ptr deletes the collection at the end of each turn. Listed gave up its
      // ownership, so the row's index path is the way back to the object; a path that finds none
      // leaves a null pointer, which deletes nothing.
      std::unique_ptr<TCollec> closing(FindCollectionByIndex(row.index_path));
    }
  }

  // A collection built from `folder` (pictures written by `make`), indexed, listed.
  TCollec& Listed(const std::string& name, bool signatures) {
    auto collec = std::make_unique<TCollec>();
    // Comes before Build, while the collection holds no picture yet. A collection made without
    // this call is refused by Collectionner1Click with a box.
    if (signatures) ComputeSignatures(*collec, nullptr);
    Build(*collec, dir_.File(name), ".jpg,", 1);
    // The same path goes into the object and into the row: it is the key by which
    // FindCollectionByIndex links the two.
    collec->IndexPath = dir_.File(name + ".idx");
    EXPECT_TRUE(WriteIndexAs(*collec, collec->IndexPath));
    window_.rows.push_back({"", collec->IndexPath, collec->Root});
    // From here the collection belongs to whoever closes it by its index path: the fixture's
    // destructor, or a command such as Delete2Click.
    return *collec.release();
  }

  // A stored image of the hunt: page `page`, file named after the address's last part.
  TWinHTTP& Downloaded(TWinHTTP& page, const std::string& name, uint32_t seed) {
    // The tree is changed under the command lock. The hold ends on return, so the command called
    // next by the test can take the lock itself.
    const CommandLockHold hold(&lock_);
    TWinHTTP* image = TWinHTTP::Create(page, 0, "", false, "", "http://a.test/" + name);
    image->Colour = kStateLoaded;
    // The seed decides the content: two pictures written with the same seed are exact copies,
    // which is how tests make duplicates.
    WriteJpeg(image->LocalPath(), seed);
    return *image;
  }
  TWinHTTP& Page() {
    const CommandLockHold hold(&lock_);
    return *TWinHTTP::Create(*root_, 0, "", true, "", "http://a.test/g.html");
  }

  TempDir dir_;
  HuntSettings settings_;
  CommandLock lock_;
  HuntTree tree_;
  TWinHTTP* root_ = nullptr;
  FakeWindow window_;
  // Declared last because its initializer uses window_ and lock_, which must exist by then.
  std::unique_ptr<CollectionCommands> commands_ = std::make_unique<CollectionCommands>(
      window_, lock_, [] {}, 1);
};

TEST_F(CollectionCommandsTest, FindExactGreysCopiesFilesTheRestAndWritesTheIndex) {
  fs::create_directories(dir_.File("coll/sea"));
  WriteJpeg(dir_.File("coll/sea/sea10.jpg"), 1);
  WriteJpeg(dir_.File("coll/sea/sea20.jpg"), 2);
  fs::create_directories(dir_.File("plain/x"));
  WriteJpeg(dir_.File("plain/x/x1.jpg"), 1);
  // Seed 1 in sea10.jpg is the picture that shore1.jpg repeats below. The match ties the
  // downloaded shore pictures to the set sea, so shore2.jpg, which matches nothing, is filed there
  // as well.
  TCollec& coll = Listed("coll", true);
  Listed("plain", false);  // no signatures: skipped with the box, even for exact copies

  TWinHTTP& page = Page();
  TWinHTTP& copy = Downloaded(page, "shore1.jpg", 1);   // the bytes of sea10.jpg
  TWinHTTP& fresh = Downloaded(page, "shore2.jpg", 7);  // not in the collection
  // Both paths are kept now, because the command rewrites the nodes' Url and the files are then
  // looked for at their old places.
  const std::string copy_file = copy.LocalPath();
  const std::string fresh_file = fresh.LocalPath();
  ConsoleCapture console;

  commands_->Collectionner1Click(root_, false);

  EXPECT_FALSE(fs::exists(copy_file)) << "the downloaded copy is deleted";
  EXPECT_EQ(copy.Colour, kStateCopy);
  EXPECT_EQ(copy.Url, dir_.File("coll/sea/sea10.jpg"));
  EXPECT_FALSE(fs::exists(fresh_file));
  EXPECT_EQ(fresh.Colour, kStateMoved);
  // The greatest number in the set is 20 and the interval is 10, so the new picture gets 30.
  EXPECT_EQ(fresh.Url, dir_.File("coll/sea/sea30.jpg")) << "numbered after the set's greatest";
  EXPECT_TRUE(fs::exists(dir_.File("coll/sea/sea30.jpg")));
  EXPECT_EQ(Names(*coll.FirstSet()),
            (std::vector<std::string>{"sea10.jpg", "sea20.jpg", "sea30.jpg"}));
  // The index on disk holds the filed picture.
  TCollec reread;
  // Read into a separate object, so the check depends on what was written to disk and not on the
  // collection in memory.
  ASSERT_TRUE(ReadIndexFrom(reread, coll.IndexPath));
  ASSERT_NE(reread.FirstSet(), nullptr);
  EXPECT_EQ(Names(*reread.FirstSet()), Names(*coll.FirstSet()));
  // One box for two collections: it comes from "plain", and its refusal does not keep "coll" from
  // being searched.
  ASSERT_EQ(window_.boxes.size(), 1u);
  EXPECT_NE(window_.boxes[0].find("Collection non indexée"), std::string::npos);
  EXPECT_GT(window_.modified, 0);
  EXPECT_EQ(window_.busy, 0) << "the hourglass ends";
  EXPECT_NE(console.Text().find("fin de vérification\n"), std::string::npos);
  EXPECT_FALSE(lock_.HeldByCurrentThread()) << "the lock is given back";
}

TEST_F(CollectionCommandsTest, BoardCommandsWithoutNodeOrCollectionsOrWithABadInterval) {
  struct Case {
    const char* name;
    bool with_node;
    const char* interval;
    const char* printed;
  };
  // The printed text is compared whole. A null node ends the command before it prints anything,
  // while an empty list still reaches the closing line. The bad interval is noticed though no
  // collection is listed, and then the closing line is not printed.
  const Case cases[] = {
      {"no popup node", false, "10", ""},
      {"no listed collection", true, "10", "fin de vérification\n"},
      {"interval not a number", true, "dix", "crash Collectionner\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.interval = c.interval;
    ConsoleCapture console;
    commands_->Collectionner1Click(c.with_node ? root_ : nullptr, false);
    EXPECT_EQ(console.Text(), c.printed);
    // Checked for each case because the lock and the hourglass must be given back on the early and
    // failing exits too.
    EXPECT_FALSE(lock_.HeldByCurrentThread());
    EXPECT_EQ(window_.busy, 0);
  }
}

// Downloaded files are grouped by name without their number, and each group asks for one
// destination. The chosen file's folder and name pick the set, which is created if it does not
// exist.
TEST_F(CollectionCommandsTest, StoreAsksOncePerSetAndCancellingSkipsOnlyThatSet) {
  fs::create_directories(dir_.File("coll/keep"));
  WriteJpeg(dir_.File("coll/keep/keep1.jpg"), 11);
  TCollec& coll = Listed("coll", false);
  TWinHTTP& page = Page();
  Downloaded(page, "ant1.jpg", 1);
  Downloaded(page, "bee1.jpg", 2);
  Downloaded(page, "cat1.jpg", 3);
  // The first set into an existing set (an existing file chosen), the second cancelled,
  // the third into a new set named by a typed name.
  window_.files = {dir_.File("coll/keep/keep1.jpg"), std::nullopt, dir_.File("coll/keep/new.jpg")};
  ConsoleCapture console;

  commands_->Ranger1Click(root_);

  // Three questions for three groups, the second asked and cancelled, each preset being the
  // group's name with a star.
  EXPECT_EQ(window_.presets, (std::vector<std::string>{"ant*", "bee*", "cat*"}));
  TSerie* keep = FindSet(coll, "keep", "keep");
  ASSERT_NE(keep, nullptr);
  // The set's greatest number is 1 and the interval 10, so ant1.jpg arrives as keep11.jpg.
  EXPECT_EQ(Names(*keep), (std::vector<std::string>{"keep1.jpg", "keep11.jpg"}));
  TSerie* added = FindSet(coll, "keep", "new");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Count(), 1u);
  EXPECT_TRUE(fs::exists(dir_.File("hunt/000/bee1.jpg"))) << "the cancelled set stays";
  EXPECT_NE(console.Text().find("+keep\\new\n"), std::string::npos);
  EXPECT_NE(console.Text().find("fin de rangement\n"), std::string::npos);
  TCollec reread;
  ASSERT_TRUE(ReadIndexFrom(reread, coll.IndexPath));
  // One picture from the start, one filed in keep and one in new make 3; the cancelled one is not
  // counted.
  EXPECT_EQ(reread.ItemCount(), 3u) << "each filing is saved";
}

TEST_F(CollectionCommandsTest, StoreOutsideEveryCollectionStopsWithTheBox) {
  fs::create_directories(dir_.File("coll/keep"));
  WriteJpeg(dir_.File("coll/keep/keep1.jpg"), 11);
  Listed("coll", false);
  TWinHTTP& page = Page();
  Downloaded(page, "ant1.jpg", 1);
  Downloaded(page, "bee1.jpg", 2);
  // The first answer lies under no listed collection's folder. The second would be valid, so
  // leaving it unused shows that the command stopped and did not just skip one group.
  window_.files = {dir_.File("elsewhere/x.jpg"), dir_.File("coll/keep/keep1.jpg")};
  commands_->Ranger1Click(root_);
  EXPECT_EQ(window_.presets.size(), 1u) << "the loop stops at the first refusal";
  EXPECT_EQ(window_.boxes, (std::vector<std::string>{"error Stop: Collection non trouvée"}));
  EXPECT_TRUE(fs::exists(dir_.File("hunt/000/ant1.jpg")));
}

// One collection goes through the grid commands in turn, so each step starts from the files and
// index that the one before left behind.
TEST_F(CollectionCommandsTest, GridCommandsOnTheCurrentRow) {
  fs::create_directories(dir_.File("coll/sea"));
  WriteJpeg(dir_.File("coll/sea/sea1.jpg"), 1);
  WriteJpeg(dir_.File("coll/sea/sea2.jpg"), 1);  // a copy within the set
  WriteJpeg(dir_.File("coll/sea/sea3.jpg"), 3);
  TCollec& coll = Listed("coll", false);
  window_.current = 1;

  ConsoleCapture console;
  commands_->Vrifie1Click();
  EXPECT_EQ(coll.ItemCount(), 2u) << "the copy is deleted";
  // Either of the two equal files may be the one kept, so the test adds both answers and asks for
  // exactly one.
  EXPECT_EQ(fs::exists(dir_.File("coll/sea/sea1.jpg")) + fs::exists(dir_.File("coll/sea/sea2.jpg")),
            1);
  EXPECT_NE(console.Text().find("Sauvegardé Verification terminée " + coll.IndexPath),
            std::string::npos);

  commands_->Renumrote1Click();
  // Two pictures remain and are numbered from the interval in steps of it: 10, then 20.
  EXPECT_EQ(Names(*coll.FirstSet()), (std::vector<std::string>{"sea10.jpg", "sea20.jpg"}));
  EXPECT_TRUE(fs::exists(dir_.File("coll/sea/sea20.jpg")));
  {
    TCollec reread;
    ASSERT_TRUE(ReadIndexFrom(reread, coll.IndexPath));
    EXPECT_EQ(Names(*reread.FirstSet()), Names(*coll.FirstSet())) << "renumbering is saved";
  }

  // A text that is not a number: the box, and nothing renamed.
  window_.interval = "x";
  commands_->Renumrote1Click();
  // The list holds this one box alone, which also shows that the commands before it raised none.
  EXPECT_EQ(window_.boxes, (std::vector<std::string>{"conversion x"}));
  EXPECT_TRUE(fs::exists(dir_.File("coll/sea/sea20.jpg")));
  window_.interval = "10";

  // Verify with the following on the last row: nothing to verify against, still saved.
  fs::remove(coll.IndexPath);
  commands_->Vrifieaveclesprcdants1Click();
  EXPECT_TRUE(fs::exists(coll.IndexPath));

  // Open and open at random (one set: any choice falls on it).
  commands_->Ouvrirunrpertoire1Click();
  commands_->Ouvrirenalatoire1Click(12345);
  ASSERT_EQ(window_.browsers.size(), 2u);
  // Both commands hand over the first picture of the set. The random one has a single set to
  // choose from, so its argument cannot change the result.
  for (const auto& [path, how] : window_.browsers) {
    EXPECT_EQ(path, dir_.File("coll/sea/sea10.jpg"));
    EXPECT_EQ(how, BrowserOpening::kSetsOnFour);
  }
  commands_->CollectionCorrelationClick();
  // Nothing follows the bar: from the grid the correlation opens on a whole collection, with no
  // picture chosen for the left side.
  EXPECT_EQ(window_.correlations, (std::vector<std::string>{coll.IndexPath + "|"}));

  // Change of folder: the root changes, nothing moves.
  window_.files = {dir_.File("moved")};
  commands_->Changerderpertoire1Click();
  // The new root is written in three places that must agree: the object, the grid row and the
  // saved index. The folder "moved" does not even exist, and the pictures stay where they were.
  EXPECT_EQ(coll.Root, dir_.File("moved"));
  EXPECT_EQ(window_.rows[0].root, dir_.File("moved"));
  EXPECT_TRUE(fs::exists(dir_.File("coll/sea/sea10.jpg")));
  {
    TCollec reread;
    ASSERT_TRUE(ReadIndexFrom(reread, coll.IndexPath));
    EXPECT_EQ(reread.Root, dir_.File("moved"));
  }

  // The header row names no collection: nothing happens.
  window_.current = 0;
  const size_t before = OpenCollections();
  commands_->Delete2Click();
  EXPECT_EQ(window_.rows.size(), 1u);
  window_.current = 1;
  commands_->Delete2Click();
  EXPECT_TRUE(window_.rows.empty());
  // Removing the row also closes the collection, so one fewer is open.
  EXPECT_EQ(OpenCollections(), before - 1);
  EXPECT_TRUE(fs::exists(dir_.File("coll/sea/sea10.jpg"))) << "its files are not touched";
}

TEST_F(CollectionCommandsTest, AddListsAReadableIndexOnlyAndReloadEmptiesAnUnreadableOne) {
  fs::create_directories(dir_.File("coll/sea"));
  WriteJpeg(dir_.File("coll/sea/sea1.jpg"), 1);
  std::string index;
  {
    // Built in an inner scope so that it is closed before the count is taken; what remains of it
    // is the index file.
    TCollec made;
    Build(made, dir_.File("coll"), ".jpg,", 1);
    index = dir_.File("coll.idx");
    ASSERT_TRUE(WriteIndexAs(made, index));
  }
  testing::WriteFile(dir_.File("bad.idx"), "not an index");
  window_.files = {dir_.File("bad.idx"), index};
  const size_t before = OpenCollections();
  commands_->ButtonAjouterClick();
  EXPECT_TRUE(window_.rows.empty());
  // The object made to read the bad index is gone again, with no row and no open collection left
  // over.
  EXPECT_EQ(OpenCollections(), before);
  commands_->ButtonAjouterClick();
  ASSERT_EQ(window_.rows.size(), 1u);
  EXPECT_EQ(window_.rows[0].root, dir_.File("coll"));
  TCollec* added = FindCollectionByIndex(index);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->ItemCount(), 1u);

  testing::WriteFile(index, "damaged");
  commands_->ButtonRechargerClick();
  // The same object is still found under the path, so pointers to it stay valid after a failed
  // reload. Its old content is dropped, not kept.
  EXPECT_EQ(FindCollectionByIndex(index), added) << "still listed";
  EXPECT_EQ(added->ItemCount(), 0u);
}

TEST(FirstShownItemTest, SkipsSetsThenTakesTheFirstWithAnItem) {
  TCollec collec("/nowhere");
  // Adopt returns the adopted object, which lets the calls chain. The item numbered 2 goes in
  // before the one numbered 1, so the first shown item must come from the numbers and not from the
  // order of adoption.
  collec.Adopt(std::make_unique<TSerie>("", "a"))
      ->Adopt(std::make_unique<TSerieItem>("a2.jpg", 1, nullptr))
      ->Number = 2;
  collec.FirstSet()->Adopt(std::make_unique<TSerieItem>("a1.jpg", 1, nullptr))->Number = 1;
  (void)collec.Adopt(std::make_unique<TSerie>("", "empty"));
  struct Case {
    size_t skipped;
    const char* expected;  // nullptr: none
  };
  // Skipping 0 sets gives a1.jpg. Skipping 1 leaves just the set without items, and skipping 5
  // goes past both sets; each gives null.
  for (const Case& c : {Case{0, "a1.jpg"}, Case{1, nullptr}, Case{5, nullptr}}) {
    SCOPED_TRACE(c.skipped);
    TSerieItem* item = FirstShownItem(collec, c.skipped);
    if (c.expected == nullptr) {
      EXPECT_EQ(item, nullptr);
    } else {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->FileName, c.expected);
    }
  }
}

// The first chosen path is the folder to build from and the second is the index to save. The yes
// or no answer decides whether signatures are kept beside the digests.
TEST_F(CollectionCommandsTest, NewBuildsOffTheWindowThreadAndListsTheSavedIndex) {
  fs::create_directories(dir_.File("new/sea"));
  for (int k = 1; k <= 3; ++k) WriteJpeg(dir_.File("new/sea/sea" + std::to_string(k) + ".jpg"), k);
  struct Case {
    const char* name;
    std::optional<std::string> index;  // the save dialog's answer
    CollectionAnswer answer;
    bool listed;
    int32_t signature_size;
  };
  const Case cases[] = {
      {"similar pictures wanted", dir_.File("a.idx"), CollectionAnswer::kYes, true, 10},
      {"digests only", dir_.File("b.idx"), CollectionAnswer::kNo, true, 0},
      {"save cancelled", std::nullopt, CollectionAnswer::kYes, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.rows.clear();
    window_.answer = c.answer;
    // In the third case the second answer is a cancel: the collection is built but then neither
    // listed nor left open.
    window_.files = {dir_.File("new"), c.index};
    const size_t before = OpenCollections();
    commands_->ButtonNewClick();
    ASSERT_TRUE(commands_->JobRunning());
    // The row, the index file and the final state are checked after this wait, since the click
    // returns while the job is still running.
    commands_->WaitForJob();
    EXPECT_FALSE(commands_->JobRunning());
    EXPECT_EQ(window_.rows.size(), c.listed ? 1u : 0u);
    EXPECT_EQ(OpenCollections(), before + (c.listed ? 1 : 0));
    if (!c.listed) continue;
    EXPECT_EQ(window_.rows[0].root, dir_.File("new"));
    TCollec reread;
    ASSERT_TRUE(ReadIndexFrom(reread, *c.index));
    EXPECT_EQ(reread.ItemCount(), 3u);
    // The size read back from the index tells the two kinds apart: 10 with signatures, 0 for
    // digests only.
    EXPECT_EQ(reread.SignatureSize, c.signature_size);
    // Closed here because the next turn clears the rows, and the fixture's destructor finds
    // collections through the rows alone.
    std::unique_ptr<TCollec> closing(FindCollectionByIndex(*c.index));
  }
}

TEST_F(CollectionCommandsTest, StopEndsTheBuildAndThrowsItAway) {
  fs::create_directories(dir_.File("big"));
  // 400 different pictures give the build enough work for the stop to arrive while it is under
  // way.
  for (int k = 0; k < 400; ++k) WriteJpeg(dir_.File("big/p" + std::to_string(k) + ".jpg"), k);
  window_.answer = CollectionAnswer::kYes;
  window_.files = {dir_.File("big"), dir_.File("big.idx")};
  const size_t before = OpenCollections();
  ConsoleCapture console;
  commands_->ButtonNewClick();
  ASSERT_TRUE(commands_->JobRunning());
  EXPECT_EQ(OpenCollections(), before) << "the collection is out of the list while it builds";
  // This asks the job to end and changes its status line; the job counts as over only after
  // WaitForJob, when the line is empty.
  commands_->StopJob();
  EXPECT_NE(commands_->JobLine().find("arrêtée"), std::string::npos);
  commands_->WaitForJob();
  EXPECT_FALSE(commands_->JobRunning());
  EXPECT_TRUE(commands_->JobLine().empty());
  EXPECT_TRUE(window_.rows.empty());
  // The index path left in the queue shows that the save dialog comes after the build, and that a
  // stopped build does not reach it.
  EXPECT_EQ(window_.files.size(), 1u) << "no index is asked for";
  EXPECT_FALSE(fs::exists(dir_.File("big.idx")));
  EXPECT_EQ(OpenCollections(), before);
  EXPECT_NE(console.Text().find("Construction arrêtée"), std::string::npos);
}

TEST_F(CollectionCommandsTest, ExploreAndCorrelationFindTheItemOfTheNodeAddress) {
  fs::create_directories(dir_.File("coll/sea"));
  WriteJpeg(dir_.File("coll/sea/sea1.jpg"), 1);
  TCollec& coll = Listed("coll", false);
  TWinHTTP& page = Page();
  TWinHTTP& filed = Downloaded(page, "x.jpg", 5);
  TWinHTTP& other = Downloaded(page, "y.jpg", 6);
  {
    // The node's address becomes the path of a filed picture, as it does once a command has filed
    // it. Such an address is what both commands look up in the collections.
    const CommandLockHold hold(&lock_);
    filed.Url = dir_.File("coll/sea/sea1.jpg");
  }
  commands_->Nav1Click(&other);
  commands_->Corlation1Click(&other);
  // The other node still has its web address, which matches no picture, so both commands do
  // nothing.
  EXPECT_TRUE(window_.browsers.empty());
  EXPECT_TRUE(window_.correlations.empty());
  commands_->Nav1Click(&filed);
  commands_->Corlation1Click(&filed);
  ASSERT_EQ(window_.browsers.size(), 1u);
  // Opened from a node the browser gets kAuto, while the grid commands pass kSetsOnFour.
  EXPECT_EQ(window_.browsers[0].second, BrowserOpening::kAuto);
  EXPECT_EQ(window_.correlations,
            (std::vector<std::string>{coll.IndexPath + "|" + dir_.File("coll/sea/sea1.jpg")}));
}

// A verification runs on the window's thread in steps: its line in the status bar at each
// set, the window's events between them, and Stop ending it before the next set with what
// was done kept and saved.
TEST_F(CollectionCommandsTest, AVerificationShowsItsStepsAndStopsBetweenTwoSets) {
  for (int set = 0; set < 5; ++set) {
    const std::string folder = "coll/s" + std::string(1, static_cast<char>('a' + set));
    fs::create_directories(dir_.File(folder));
    // Seeds 10 to 14, one for each set: the two pictures of a set are copies of each other but of
    // nothing in another set. That makes 10 pictures, of which 5 remain after the verification.
    WriteJpeg(dir_.File(folder + "/p1.jpg"), 10 + static_cast<uint32_t>(set));
    WriteJpeg(dir_.File(folder + "/p2.jpg"), 10 + static_cast<uint32_t>(set));  // its copy
  }
  TCollec& coll = Listed("coll", false);
  window_.current = 1;
  ASSERT_EQ(coll.ItemCount(), 10u);
  ConsoleCapture console;
  // The language is global. It is kept and put back at the end, because the step lines below are
  // compared in English and other tests expect French.
  const bool french = LanguageFrench;
  LanguageFrench = false;
  commands_->Vrifie1Click();
  EXPECT_EQ(coll.ItemCount(), 5u) << "every copy is deleted";
  // A step is shown before the first set and one after the last, hence 0 / 5 and 5 / 5.
  EXPECT_EQ(window_.steps.front(), "Checking 0 / 5");
  EXPECT_EQ(window_.steps.back(), "Checking 5 / 5");
  EXPECT_EQ(window_.long_work_begun, 1);
  EXPECT_EQ(window_.long_work_ended, 1);
  EXPECT_FALSE(commands_->LongWorkRunning());

  // Again with copies, and Stop pressed while the second set's step lets events through.
  for (TSerie* set = coll.FirstSet(); set != nullptr; set = TCollec::NextStored(set)) {
    const std::string folder = SetFolder(*set);
    // Each set has one picture left and gains two equal ones, 3 in a set and 15 in all.
    WriteJpeg(folder + "/p3.jpg", 99);
    WriteJpeg(folder + "/p4.jpg", 99);
  }
  commands_->Reconstruire1Click();  // the collection read again from its folder
  // Looked up again through its row after the rebuild; the checks below use this pointer and no
  // longer coll.
  TCollec* reloaded = commands_->CollectionOfRow(1);
  ASSERT_NE(reloaded, nullptr);
  ASSERT_EQ(reloaded->ItemCount(), 15u);
  // Drops the lines of the first run, so the last line seen below belongs to the stopped one.
  window_.steps.clear();
  window_.on_step = [&] {
    // StopJob is called from inside the verification's own step, on the same thread, as a click
    // handled between two sets would do.
    if (window_.steps.back() == "Checking 2 / 5") commands_->StopJob();
  };
  commands_->Vrifie1Click();
  window_.on_step = nullptr;
  EXPECT_EQ(window_.steps.back(), "Checking 2 / 5") << "no step after the stop";
  // The two bounds surround a partly done check: 15 would mean no copy deleted. They leave open
  // exactly how many go before the stop.
  EXPECT_LT(reloaded->ItemCount(), 15u) << "the sets before the stop are verified";
  EXPECT_GT(reloaded->ItemCount(), 5u) << "the sets after it are not";
  EXPECT_NE(console.Text().find("Check stopped " + reloaded->IndexPath), std::string::npos)
      << console.Text();
  {
    TCollec reread;
    ASSERT_TRUE(ReadIndexFrom(reread, reloaded->IndexPath));
    // The index must match the shortened collection, or it would still list pictures whose files
    // are already deleted.
    EXPECT_EQ(reread.ItemCount(), reloaded->ItemCount()) << "what was done is saved";
  }
  EXPECT_FALSE(commands_->LongWorkRunning());
  LanguageFrench = french;
}

}  // namespace
}  // namespace glanoir
