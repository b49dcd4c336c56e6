/*
 * Checks how a HuntTree numbers folders, names files, colours nodes, and bins, purges and destroys
 * them, without any network: addresses are plain labels and download records are made by hand.
 * TreeTest gives each test an empty destination folder, a held lock and a root; nodes are created
 * under it and the outcome is read from the child lists, the bin, the disk and the calls made to a
 * recording board or dialog. The recurring rule is that nodes in use are binned and stopped first,
 * and destroyed by a purge only once they are free.
 */
#include "engine/objhttp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/http.h"
#include "support/commandlock.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The members are built in the order of their declaration, so the lock is held before the tree
// exists and stays held until it has been destroyed.
class TreeTest : public ::testing::Test {
 protected:
  TreeTest() : tree(settings, lock) {
    settings.destination_folder = dir.Path();
    root = &tree.MakeRoot();
  }
  // A folder of 0 asks the tree for the next number; another value, such as 42, is kept as it is.
  TWinHTTP* Page(const std::string& url, int32_t folder = 0) {
    return TWinHTTP::Create(*root, folder, "", true, "", url);
  }
  static TWinHTTP* Child(TWinHTTP* parent, const std::string& url, bool page = false) {
    return TWinHTTP::Create(*parent, 0, "", page, "", url);
  }
  // Lists the pages in sibling order, binned ones included, because a binned page stays in its
  // parent's list until it is purged.
  std::vector<std::string> RootUrls() const {
    std::vector<std::string> urls;
    for (TWinHTTP* n = root->FirstChild(); n != nullptr; n = n->NextSibling())
      urls.push_back(n->Url);
    return urls;
  }

  TempDir dir;
  HuntSettings settings;
  CommandLock lock;
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree;
  TWinHTTP* root;
};

TEST_F(TreeTest, FolderNumbering) {
  TWinHTTP* first = Page("http://a.test/1.html");
  EXPECT_EQ(first->FolderNumber, 0) << "the first page of an empty destination gets 000";
  EXPECT_TRUE(fs::is_directory(dir.File("000")));
  TWinHTTP* second = Page("http://a.test/2.html");
  EXPECT_EQ(second->FolderNumber, 1);
  TWinHTTP* kept = Page("http://a.test/3.html", 42);
  EXPECT_EQ(kept->FolderNumber, 42) << "a number from a hunt file is kept";
  // Has to be checked before FolderPath is called, since that call makes the folder.
  EXPECT_FALSE(fs::exists(dir.File("042"))) << "its folder is made on first use";
  EXPECT_EQ(kept->FolderPath(), dir.File("042"));
  EXPECT_TRUE(fs::is_directory(dir.File("042")));
  TWinHTTP* image = Child(second, "http://a.test/x.jpg");
  EXPECT_EQ(image->FolderNumber, 1) << "deeper nodes share their page's folder";
  EXPECT_EQ(image->Depth, 2);
  EXPECT_EQ(root->FolderPath(), dir.File("000"));
}

TEST_F(TreeTest, LinkTextLineBreaksBecomeSpacesOnPagesOnly) {
  TWinHTTP* page = TWinHTTP::Create(*root, 0, "two\r\nwords", true, "", "u");
  TWinHTTP* deeper = TWinHTTP::Create(*page, 0, "two\r\nwords", true, "", "v");
  // The carriage return and the line feed each become a space, hence two of them. The deeper node
  // is also created as a page, so what counts is being directly under the root.
  EXPECT_EQ(page->LinkText, "two  words");
  EXPECT_EQ(deeper->LinkText, "two\r\nwords");
}

TEST(SafeFileName, NamesNeverLeaveTheirFolder) {
  // Slash, backslash and the zero byte each become an underscore. Dots are replaced only when the
  // name is nothing but "." or ".."; inside a longer name they stay, since without separators they
  // no longer lead to another folder. The explicit length 3 keeps the zero byte in the test
  // string.
  const std::pair<std::string, std::string> cases[] = {
      {"photo012.jpg", "photo012.jpg"},
      {"pre_photo.jpg", "pre_photo.jpg"},
      {"gallery/", "gallery_"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b", "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {"img.php?id=3&s=1", "img.php?id=3&s=1"},
  };
  for (const auto& [name, safe] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SafeFileName(name), safe);
  }
}

TEST_F(TreeTest, LocalPathUsesPrefixAndLastSegment) {
  TWinHTTP* page = Page("http://a.test/g/index.html");
  TWinHTTP* image = Child(page, "http://a.test/g/photo012.jpg");
  image->FilePrefix = "sea_";
  EXPECT_EQ(image->LocalPath(), dir.File("000/sea_photo012.jpg"));
  // An address that ends in a slash keeps its last segment with the slash, which then becomes an
  // underscore: "sub/" gives "sub_".
  TWinHTTP* slash = Child(page, "http://a.test/g/sub/");
  EXPECT_EQ(slash->LocalPath(), dir.File("000/sub_"));
  // The prefix goes through the same replacement as the name, so it cannot move the file out of
  // folder 000 either.
  image->FilePrefix = "../../";
  EXPECT_EQ(image->LocalPath(), dir.File("000/.._.._photo012.jpg"));
}

TEST_F(TreeTest, DestroyingAPageRemovesItsEmptyFolder) {
  TWinHTTP* page = Page("p");
  const std::string folder = page->FolderPath();
  ASSERT_TRUE(fs::is_directory(folder));
  tree.ClearTree();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(root->ChildCount(), 0u);
  // A folder that still holds files stays.
  TWinHTTP* again = Page("q");
  testing::WriteFile(again->FolderPath() + "/kept.jpg", "x");
  tree.ClearTree();
  // The path is spelled out because the node is destroyed by now. It also shows that the second
  // page was given number 0 again after the first one's folder was removed.
  EXPECT_TRUE(fs::exists(dir.File("000/kept.jpg")));
}

TEST_F(TreeTest, ColourTrees) {
  TWinHTTP* page = Page("p");
  TWinHTTP* a = Child(page, "a");
  TWinHTTP* b = Child(page, "b");
  SetColourTree(*page, kStateFailed);
  EXPECT_EQ(a->Colour, kStateFailed);
  // Set to loading before red is cleared, to show that ClearRedTree touches failed nodes only and
  // leaves a running load to ClearBlueTree.
  b->Colour = kStateLoading;
  ClearRedTree(*page);
  EXPECT_EQ(page->Colour, kStateNeutral);
  EXPECT_EQ(a->Colour, kStateNeutral);
  EXPECT_EQ(b->Colour, kStateLoading);
  ClearBlueTree(*page);
  EXPECT_EQ(b->Colour, kStateNeutral);
}

TEST_F(TreeTest, MoveToBinRefusesTheRootTooDeepAndTwice) {
  TWinHTTP* page = Page("p");
  TWinHTTP* d2 = Child(page, "2", true);
  TWinHTTP* d3 = Child(d2, "3", true);
  TWinHTTP* d4 = Child(d3, "4");
  EXPECT_FALSE(tree.MoveToBin(root));
  // Depth 4 is refused while d3, at depth 3, is accepted below; the root and a null pointer are
  // refused as well.
  EXPECT_FALSE(tree.MoveToBin(d4));
  EXPECT_FALSE(tree.MoveToBin(nullptr));
  EXPECT_TRUE(tree.MoveToBin(d3));
  EXPECT_TRUE(d3->StopRequested) << "binning stops the node";
  EXPECT_FALSE(tree.MoveToBin(d3));
  EXPECT_EQ(tree.Bin().Count(), 1u);
  EXPECT_TRUE(tree.RestoreLastFromBin());
  EXPECT_EQ(d3->InBin, 0);
  EXPECT_FALSE(tree.RestoreLastFromBin());
}

TEST_F(TreeTest, BinChildlessRunStopsAtTheFirstPageWithChildren) {
  std::vector<TWinHTTP*> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(Page("p" + std::to_string(i)));
  Child(pages[3], "child");
  // Starting at page 1, the run bins 1 and 2 and ends at 3, which has a child. Page 4 has none but
  // lies beyond the stop, and page 0 comes before the start.
  tree.BinChildlessRun(pages[1]);
  EXPECT_EQ(pages[0]->InBin, 0);
  EXPECT_EQ(pages[1]->InBin, 1);
  EXPECT_EQ(pages[2]->InBin, 1);
  EXPECT_EQ(pages[3]->InBin, 0);
  EXPECT_EQ(pages[4]->InBin, 0);
}

TEST_F(TreeTest, PurgeBinKeepsTheNewestEntries) {
  struct Case {
    size_t entries;
    size_t keep;
    std::vector<size_t> left_after_each_purge;
  };
  // A purge works in small steps: with 15 entries and 10 to keep, successive calls leave 12, 10
  // and 9, then nothing more changes. The count can thus settle one below the number to keep.
  const Case cases[] = {
      {15, 10, {12, 10, 9, 9}},
      {5, 0, {2, 0}},
      {4, 10, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    tree.ClearTree();
    // Each case needs an empty bin, or entries of the case before would be counted too.
    ASSERT_TRUE(tree.PurgeBin(0));
    std::vector<TWinHTTP*> pages;
    for (size_t i = 0; i < c.entries; ++i) pages.push_back(Page("p" + std::to_string(i)));
    for (TWinHTTP* page : pages) ASSERT_TRUE(tree.MoveToBin(page));
    for (size_t left : c.left_after_each_purge) {
      // The result says whether the bin is now empty, not whether something was destroyed: 9
      // entries left gives false even when the call had nothing to do.
      EXPECT_EQ(tree.PurgeBin(c.keep), left == 0);
      EXPECT_EQ(tree.Bin().Count(), left);
      EXPECT_EQ(root->ChildCount(), left) << "destroyed entries leave the tree";
    }
    // The newest entries are the ones kept.
    if (root->ChildCount() == 0) continue;
    // Pages were created and binned in the same order, so the last child is the newest entry: p14
    // when there were 15.
    EXPECT_EQ(root->base.Last()->Url, "p" + std::to_string(c.entries - 1));
  }
}

TEST_F(TreeTest, PurgeBinSkipsBusyEntriesAndSurvivesBinnedDescendants) {
  TWinHTTP* busy = Page("busy");
  TWinHTTP* parent = Page("parent");
  TWinHTTP* child = Child(parent, "child", true);
  TWinHTTP* grandchild = Child(child, "grandchild", true);
  TWinHTTP* last = Page("last");
  busy->BusyCount = 1;  // a download is running below it
  ASSERT_TRUE(tree.MoveToBin(busy));
  ASSERT_TRUE(tree.MoveToBin(parent));
  // Destroying parent also destroys child and grandchild, which have bin entries of their own.
  // Those entries must go with them, or the purge would later reach nodes that no longer exist.
  ASSERT_TRUE(tree.MoveToBin(grandchild));  // binned inside a binned page
  ASSERT_TRUE(tree.MoveToBin(child));
  ASSERT_TRUE(tree.MoveToBin(last));
  EXPECT_FALSE(tree.PurgeBin(0));
  ASSERT_EQ(tree.Bin().Count(), 1u);
  // The busy page is the oldest entry, so this also shows that the purge passes over it and goes
  // on to the newer ones.
  EXPECT_EQ(tree.Bin().First(), busy);
  busy->BusyCount = 0;
  EXPECT_TRUE(tree.PurgeBin(0));
  EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(TreeTest, ClearTreeBinsWhatIsStillInUseInsteadOfDestroyingIt) {
  TWinHTTP* idle = Page("idle");
  TWinHTTP* downloading = Page("downloading");
  TWinHTTP* image = Child(downloading, "img.jpg");
  // This pointer plays the worker's share of the record, and lets the test look at the record
  // after the node is gone.
  auto record = std::make_shared<Http>();
  image->Download = record;  // a transfer still running on a worker
  TWinHTTP* walked = Page("walked");
  walked->WalkCursor = -11;  // a walk that pumps events is working on it
  (void)idle;
  tree.ClearTree();
  // Only the idle page is destroyed. The other two stay under the root, in their old order, until
  // a purge can take them.
  EXPECT_EQ(RootUrls(), (std::vector<std::string>{"downloading", "walked"}));
  EXPECT_EQ(downloading->InBin, 1);
  EXPECT_TRUE(image->StopRequested);
  EXPECT_TRUE(record->Failed) << "its transfer was aborted";
  EXPECT_TRUE(record->Disconnect);
  EXPECT_FALSE(tree.PurgeBin(0));
  // The two pages are the entries; the image is held through its page and is not binned by itself.
  EXPECT_EQ(tree.Bin().Count(), 2u);
  record->Finished = true;
  image->Download.reset();  // the board collected the record
  walked->WalkCursor = 0;
  EXPECT_TRUE(tree.PurgeBin(0));
  EXPECT_EQ(root->ChildCount(), 0u);
  EXPECT_EQ(record.use_count(), 1) << "the worker's record outlives the node";
}

TEST_F(TreeTest, ReanalysisClearsChildrenButKeepsThoseInUse) {
  TWinHTTP* page = Page("page");
  Child(page, "idle.jpg");
  TWinHTTP* busy = Child(page, "busy.jpg");
  busy->BusyCount = 1;
  // Clears what is below the page but keeps the page itself, following the same rule as ClearTree:
  // free children are destroyed, busy ones are binned and told to stop.
  tree.ClearChildren(*page);
  ASSERT_EQ(page->ChildCount(), 1u);
  EXPECT_EQ(page->FirstChild(), busy);
  EXPECT_EQ(busy->InBin, 1);
  EXPECT_TRUE(busy->StopRequested);
  busy->BusyCount = 0;
  EXPECT_TRUE(tree.PurgeBin(0));
  EXPECT_EQ(page->ChildCount(), 0u);
}

// Gives the same answer to every question and records each as "caption|text", so a test can check
// both the wording and how often it was asked.
class ScriptedDialogs : public DialogsPort {
 public:
  explicit ScriptedDialogs(bool answer) : answer_(answer) {}
  bool Confirm(const std::string& text, const std::string& caption) override {
    asked.push_back(caption + "|" + text);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  bool answer_;
};

TEST_F(TreeTest, EraseAllFoldersEmptiesFoldersOfOrdinaryFilesOnly) {
  using testing::WriteFile;
  fs::create_directories(dir.File("000"));
  WriteFile(dir.File("000/a.jpg"), "a");
  fs::create_directories(dir.File("holiday"));
  WriteFile(dir.File("holiday/b.jpg"), "b");
  fs::create_directories(dir.File("001/inner"));
  WriteFile(dir.File("001/c.jpg"), "c");
  WriteFile(dir.File("top.txt"), "t");
  TempDir outside;
  WriteFile(outside.File("precious.jpg"), "p");
  // The link sits in the destination under a folder-like name, so erasing through it would delete
  // a file that lies elsewhere.
  fs::create_directory_symlink(outside.Path(), dir.File("002"));
  // Set away from 0, so that a reset after consent and no reset after refusal can both be seen.
  tree.next_folder_number = 7;

  ScriptedDialogs refuse(false);
  tree.dialogs = &refuse;
  tree.EraseTreeOrFolders();
  EXPECT_TRUE(fs::exists(dir.File("000/a.jpg")));
  EXPECT_EQ(tree.next_folder_number, 7);

  ScriptedDialogs agree(true);
  tree.dialogs = &agree;
  // The language is a global shared with other tests, so it is put back right after the call whose
  // caption depends on it.
  const bool saved = LanguageFrench;
  LanguageFrench = true;
  tree.EraseTreeOrFolders();
  LanguageFrench = saved;
  ASSERT_EQ(agree.asked.size(), 1u);
  EXPECT_EQ(agree.asked[0], "Tout effacer?|" + dir.Path());
  EXPECT_FALSE(fs::exists(dir.File("000")));
  EXPECT_FALSE(fs::exists(dir.File("holiday"))) << "non-numbered folders go too";
  // The file inside 001 is deleted, but the sub-folder is not entered, so 001 is not empty and has
  // to stay.
  EXPECT_TRUE(fs::exists(dir.File("001/inner"))) << "a folder with a sub-folder stays";
  EXPECT_FALSE(fs::exists(dir.File("001/c.jpg")));
  EXPECT_TRUE(fs::exists(dir.File("top.txt")));
  EXPECT_TRUE(fs::exists(outside.File("precious.jpg"))) << "a link is never followed";
  EXPECT_EQ(tree.next_folder_number, 0);
}

TEST_F(TreeTest, DumpStateWritesOneLinePerFact) {
  MemoryPlainView view;
  MainConsole.AttachMemo(&view);
  TWinHTTP* page = Page("p");
  DumpState(*page);
  page->Colour = kStateFailed;
  page->ThumbnailUrl = "t.jpg";
  page->Download = std::make_shared<Http>();
  tree.MoveToBin(page);
  DumpState(*page);
  MainConsole.Detach();
  // Some facts are printed only when they hold: the empty thumbnail address appears in the first
  // dump only, the bin in the second only. The record and the colour have a line in both.
  EXPECT_EQ(view.Lines(), (std::vector<std::string>{"http1 absent", "gris", "url miniature vide",
                                                    "http1 existe", "dans corbeille", "rouge"}));
}

// Records the board calls, to check that the tree keeps the board informed.
class RecordingBoard : public BoardPort {
 public:
  void TileMade(TWinHTTP& node) override { calls.push_back("tile " + node.Url); }
  void NodeGone(TWinHTTP& node) override { calls.push_back("gone " + node.Url); }
  void NodeBinned(TWinHTTP& node) override { calls.push_back("binned " + node.Url); }
  // A null node is recorded as "top", since there is no address to write.
  void LayoutFrom(TWinHTTP* node) override {
    calls.push_back("layout " + (node ? node->Url : std::string("top")));
  }
  void DropImageControl(TWinHTTP& node) override { calls.push_back("drop " + node.Url); }
  void PrefixSet(TWinHTTP& node, const std::string& prefix) override {
    calls.push_back("prefix " + node.Url + " " + prefix);
  }
  std::vector<std::string> calls;
};

TEST_F(TreeTest, BoardHearsOfTilesBinsAndDestructions) {
  RecordingBoard board;
  tree.board = &board;
  TWinHTTP* page = Page("p");
  Child(page, "img");
  tree.MoveToBin(page);
  tree.PurgeBin(0);
  // The image gets no tile, only the page does. Children are reported gone before their page, and
  // the layout that follows a destruction names no node, because the page it would start from is
  // gone.
  EXPECT_EQ(board.calls, (std::vector<std::string>{"tile p", "binned p", "layout p", "gone img",
                                                   "gone p", "layout top"}));
  tree.board = nullptr;
}

// A hunt read aside stays unseen until it replaces the tree's pages: no tile, no folder
// made, and its destruction removes no folder (its numbers may be those of the tree's).
TEST_F(TreeTest, PagesReadAsideReachTheBoardAndTheDiskOnlyWhenAdopted) {
  RecordingBoard board;
  tree.board = &board;
  TWinHTTP* current = Page("current");
  const std::string current_folder = tree.NumberedFolder(current->FolderNumber);
  ASSERT_TRUE(fs::is_directory(current_folder));
  // Forgets the tile of the current page, so the later checks see only what the detached pages
  // cause.
  board.calls.clear();
  {
    // The inner block ends the life of this root and its pages, as a read that failed halfway
    // would. Its page shares the current page's folder number, so removing a folder here would
    // remove the wrong one.
    std::unique_ptr<TWinHTTP> aside = tree.MakeDetachedRoot();
    TWinHTTP* page =
        TWinHTTP::CreateStored(*aside, current->FolderNumber, "", true, "", "failed read");
    (void)TWinHTTP::CreateStored(*page, 0, "", false, "", "img");
    EXPECT_TRUE(tree.Detached(*page));
    EXPECT_FALSE(tree.Detached(*current));
    EXPECT_EQ(page->FolderPath(), current_folder);
  }
  EXPECT_TRUE(board.calls.empty());
  EXPECT_TRUE(fs::is_directory(current_folder));
  EXPECT_EQ(RootUrls(), std::vector<std::string>{"current"});

  std::unique_ptr<TWinHTTP> aside = tree.MakeDetachedRoot();
  TWinHTTP* full = TWinHTTP::CreateStored(*aside, 7, "", true, "", "full");
  (void)TWinHTTP::CreateStored(*full, 0, "", false, "", "img");
  TWinHTTP* empty = TWinHTTP::CreateStored(*aside, 8, "", true, "", "empty");
  (void)full->FolderPath();
  EXPECT_FALSE(fs::exists(tree.NumberedFolder(7)));
  // The old pages are destroyed first, then the new ones are moved under the tree's root and get
  // their tiles, followed by a single layout from the first of them.
  tree.AdoptPages(*aside);
  EXPECT_EQ(aside->ChildCount(), 0u);
  EXPECT_EQ(RootUrls(), (std::vector<std::string>{"full", "empty"}));
  EXPECT_FALSE(tree.Detached(*full));
  EXPECT_EQ(full->Parent(), root);
  EXPECT_EQ(empty->Depth, 1);
  EXPECT_EQ(board.calls, (std::vector<std::string>{"gone current", "layout top", "tile full",
                                                   "tile empty", "layout full"}));
  // The folders a read makes: the root's, and those of the pages that have children.
  EXPECT_TRUE(fs::is_directory(tree.NumberedFolder(7)));
  EXPECT_FALSE(fs::exists(tree.NumberedFolder(8)));
  EXPECT_TRUE(fs::is_directory(tree.NumberedFolder(0)));
  // The adopted pages belong to the tree's root now, so destroying their former root must leave
  // them alone.
  aside.reset();
  EXPECT_EQ(RootUrls(), (std::vector<std::string>{"full", "empty"}));
  // The board is a local and the tree outlives it, so the pointer is cleared before the board goes
  // out of scope.
  tree.board = nullptr;
}

}  // namespace
}  // namespace glanoir
