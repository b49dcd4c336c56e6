// The set browser's model on real collections in a temporary folder: showing, the keys,
// selection, the commands, and how it follows sets and items destroyed elsewhere.
#include "window/seriebrowser.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/collectionbuild.h"
#include "tests/collections/collections_testutil.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

using Names = std::vector<std::string>;

// A window as the model sees it: a fixed area, confirmations answered yes, redisplays and
// closings kept until the test runs them.
class FakeView : public SerieBrowserView, public MessageBoxPort {
 public:
  // A width of 371, a height of 290 and a scroll position of 0; the rectangle expected in the
  // first test follows from this height.
  LayoutArea Area() const override { return LayoutArea{371, 290, 0}; }
  void Changed() override { ++changes; }
  // Raises a flag and does no more, so several requests before Window::Settle end in one
  // redisplay.
  void RedisplayLater() override { redisplay_pending = true; }
  void CloseLater() override { close_pending = true; }
  // Keeps the question and gives back answer, which is true unless a test changes it.
  bool Confirm(const std::string& text, const std::string& caption) override {
    confirms.push_back(caption + "|" + text);
    return answer;
  }
  // Empty by default, so no destination is chosen unless a test sets one.
  std::optional<std::string> ChooseDestination(const std::string&, const std::string&) override {
    return destination;
  }
  void OpenAnother(TSerieItem& item, bool) override { opened.push_back(item.FileName); }
  // The fake is its own box port, so what is said through it lands in the same lists the tests
  // read.
  MessageBoxPort* Boxes() override { return this; }
  int32_t Interval() const override { return 10; }
  void ShowError(const std::string& text, const std::string&) override { errors.push_back(text); }

  int changes = 0;
  bool redisplay_pending = false;
  bool close_pending = false;
  bool answer = true;
  std::optional<std::string> destination;
  Names confirms;
  Names opened;
  Names errors;
};

// view comes before browser because the browser is built on it. Members are destroyed in reverse
// order, so the browser goes while its view still exists.
struct Window {
  FakeView view;
  std::unique_ptr<SerieBrowser> browser;
  explicit Window(PictureSizes& sizes)
      : browser(std::make_unique<SerieBrowser>(view, sizes, PictureSize{32, 32})) {}
  // What the window's event loop does with a pending redisplay.
  void Settle() {
    // The flag is cleared before Redisplay runs, so a request raised during it stays pending
    // instead of being wiped out. One call runs at most one redisplay.
    if (view.redisplay_pending) {
      view.redisplay_pending = false;
      browser->Redisplay();
    }
  }
  Names Shown() const {
    Names names;
    for (const BrowserImage& image : browser->Images()) {
      // An image without an item is given as a dash and keeps its place in the list.
      names.push_back(image.item != nullptr ? image.item->FileName : "-");
    }
    return names;
  }
};

class SerieBrowserTest : public ::testing::Test {
 public:
  // Sets a (4 images), b (1), c (2), d (1) in the root folder.
  void SetUp() override {
    Make({"a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "b1.jpg", "c1.jpg", "c2.jpg", "d1.jpg"});
  }
  void Make(const Names& names) {
    // The old collection goes before its folder is replaced, so it does not outlive the files it
    // was built from. A test may call Make again, but a window already open would lose its items.
    collec_.reset();
    dir_ = std::make_unique<testing::TempDir>();
    uint32_t seed = 1;
    for (const std::string& name : names) collectiontest::WriteJpeg(dir_->File(name), seed++);
    collec_ = std::make_unique<TCollec>();
    // The index path lies in the temporary folder, away from the index of a real collection.
    collec_->IndexPath = dir_->File("index.col");
    Build(*collec_, dir_->Path(), "", 1);
  }
  std::string File(const std::string& name) const { return dir_->File(name); }
  // Dereferences the result of FindSet without a check, so the prefix must exist in the root
  // folder. A test that expects a set to be gone calls FindSet itself.
  TSerie& Set(const std::string& prefix) { return *FindSet(*collec_, "", prefix); }

  collectiontest::ConsoleCapture console_;
  PictureSizes sizes_;
  std::unique_ptr<testing::TempDir> dir_;
  // Declared after dir_, so it is destroyed first, while the folder is still there.
  std::unique_ptr<TCollec> collec_;
};

TEST_F(SerieBrowserTest, NewWindowShowsItsFirstFileAsOneZoomedPicture) {
  Window w(sizes_);
  EXPECT_TRUE(w.browser->Empty());
  w.browser->ShowFile(File("a2.jpg"));
  EXPECT_EQ(w.Shown(), (Names{"a2.jpg"}));
  EXPECT_TRUE(w.browser->Display().OneImage());
  EXPECT_TRUE(w.browser->Display().zoom);
  EXPECT_EQ(w.browser->Caption(), File("a2.jpg"));
  // The picture's size came from its headers: 64 x 48 scaled to the full height.
  ASSERT_EQ(w.browser->Layout().images.size(), 1u);
  // 290 x 64 / 48 is 386.67, cut to a width of 386.
  EXPECT_EQ(w.browser->Layout().images[0].rect, (BoardRect{0, 1, 386, 290}));
}

TEST_F(SerieBrowserTest, FileInNoCollectionShowsTheBoxAndStaysEmpty) {
  Window w(sizes_);
  w.browser->ShowFile("/nowhere/x1.jpg");
  EXPECT_TRUE(w.browser->Empty());
  // ASSERT ends the test here if no message came, before errors[0] is read from an empty list.
  ASSERT_EQ(w.view.errors.size(), 1u);
  EXPECT_EQ(w.view.errors[0], "/nowhere/x1.jpg Introuvable dans les collections");
}

struct KeyCase {
  const char* what;
  std::string start;
  // Called on the browser after ShowFile and before the keys, to choose the display mode.
  void (SerieBrowser::*mode)();
  bool ignore_single;
  std::vector<BrowserKey> keys;
  std::string current;  // file name of the current item afterwards
};

TEST_F(SerieBrowserTest, ArrowsAndPages) {
  // With one image zoomed, the arrows stop at the ends of the set: right from a4 does not go on to
  // b1, and left from a1 does not wrap to a4. In the auto row the focus goes a1, a2, a3 and back
  // to a2.
  const std::vector<KeyCase> cases = {
      {"one zoomed: right goes to the next image",
       "a2.jpg",
       &SerieBrowser::ShowOneZoomed,
       false,
       {BrowserKey::kRight},
       "a3.jpg"},
      {"one zoomed: right at the last image does nothing",
       "a4.jpg",
       &SerieBrowser::ShowOneZoomed,
       false,
       {BrowserKey::kRight},
       "a4.jpg"},
      {"one zoomed: left at the first image does nothing",
       "a1.jpg",
       &SerieBrowser::ShowOneZoomed,
       false,
       {BrowserKey::kLeft},
       "a1.jpg"},
      {"auto: the focus moves along the set",
       "a1.jpg",
       &SerieBrowser::ShowAuto,
       false,
       {BrowserKey::kRight, BrowserKey::kRight, BrowserKey::kLeft},
       "a2.jpg"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Window w(sizes_);
    w.browser->ShowFile(File(c.start));
    (w.browser.get()->*c.mode)();
    for (BrowserKey key : c.keys) w.browser->Key(key);
    ASSERT_NE(w.browser->CurrentItem(), nullptr);
    EXPECT_EQ(w.browser->CurrentItem()->FileName, c.current);
  }
}

TEST_F(SerieBrowserTest, SetsModeRightSkipsSingleSetsWhenAsked) {
  struct Row {
    bool ignore;
    Names sets;  // the prefix in focus after each Right
  };
  // From a, Right goes to b, c and d and then wraps round to a. Sets b and d hold one image, so
  // with single sets ignored the same key goes from a to c, and from c past d and the end back to
  // a.
  const std::vector<Row> rows = {
      {false, {"b", "c", "d", "a"}},
      {true, {"c", "a", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ignore ? "ignoring single sets" : "every set");
    Window w(sizes_);
    w.browser->ShowFile(File("a1.jpg"));
    w.browser->ShowSetsOnLines(1);
    if (row.ignore) w.browser->ToggleIgnoreSingleSets();
    Names seen;
    for (size_t i = 0; i < row.sets.size(); ++i) {
      w.browser->Key(BrowserKey::kRight);
      seen.push_back(w.browser->CurrentSet()->Prefix);
    }
    EXPECT_EQ(seen, row.sets);
  }
}

TEST_F(SerieBrowserTest, WithOnlySingleSetsRightStaysWhereItIs) {
  // Replaces the four sets of SetUp before a window is opened on them.
  Make({"p1.jpg", "q1.jpg", "r1.jpg"});
  Window w(sizes_);
  w.browser->ShowFile(File("q1.jpg"));
  w.browser->ShowSetsOnLines(1);
  w.browser->ToggleIgnoreSingleSets();
  // The three sets are all single, so none qualifies as the next one. The search must still end,
  // with the focus left on q.
  w.browser->Key(BrowserKey::kRight);
  EXPECT_EQ(w.browser->CurrentSet()->Prefix, "q");
}

TEST_F(SerieBrowserTest, CtrlCTwiceRemovesTheMark) {
  Window w(sizes_);
  w.browser->ShowFile(File("a1.jpg"));
  w.browser->Key(BrowserKey::kCopy);
  // MarkedElement lives outside the window and outlasts it. The second Ctrl+C on the same item
  // empties it, which also keeps the mark from reaching the tests that follow.
  EXPECT_EQ(MarkedElement.item, w.browser->CurrentItem());
  EXPECT_TRUE(w.browser->Layout().mark.has_value());
  w.browser->Key(BrowserKey::kCopy);
  EXPECT_TRUE(MarkedElement.Empty());
  EXPECT_FALSE(w.browser->Layout().mark.has_value());
}

TEST_F(SerieBrowserTest, SelectionWithShiftAndCtrl) {
  struct Click {
    size_t index;
    // The first flag is shift and the second ctrl, as the rows below use them.
    ClickModifiers modifiers;
  };
  struct Row {
    const char* what;
    std::vector<Click> clicks;
    std::vector<bool> chosen;
    bool multi;
  };
  // In the ctrl row 1 and 3 are switched on and 1 off again, which leaves 3 alone, yet
  // multi-selection stays on. In the shift row the range runs from the chosen 1 to the clicked 3,
  // both included. A plain click after ctrl drops the earlier choice and turns multi-selection
  // off.
  const std::vector<Row> rows = {
      {"plain click chooses only the clicked", {{2, {}}}, {false, false, true, false}, false},
      {"ctrl toggles",
       {{1, {false, true}}, {3, {false, true}}, {1, {false, true}}},
       {false, false, false, true},
       true},
      {"shift from the first chosen",
       {{1, {}}, {3, {true, false}}},
       {false, true, true, true},
       true},
      {"plain click after ctrl resets",
       {{1, {false, true}}, {2, {false, true}}, {3, {}}},
       {false, false, false, true},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Window w(sizes_);
    w.browser->ShowFile(File("a1.jpg"));
    w.browser->ShowSetOnLines(1);
    for (const Click& click : row.clicks) {
      // The image in focus clicked again keeps the selection; move away first.
      if (static_cast<int32_t>(click.index) == w.browser->CurrentIndex()) {
        w.browser->Press(0, {}, false);
      }
      w.browser->Press(click.index, click.modifiers, true);
    }
    std::vector<bool> chosen;
    for (const BrowserImage& image : w.browser->Images()) chosen.push_back(image.chosen);
    EXPECT_EQ(chosen, row.chosen);
    EXPECT_EQ(w.browser->Display().multi_select, row.multi);
  }
}

TEST_F(SerieBrowserTest, DeletingTheLastImageOfASetEmptiesTheWindowWithoutAMessage) {
  Window w(sizes_);
  w.browser->ShowFile(File("b1.jpg"));
  w.browser->Delete();
  // Runs a pending redisplay, as the event loop would, before the window is judged.
  w.Settle();
  EXPECT_TRUE(w.browser->Empty());
  EXPECT_TRUE(w.view.errors.empty());
  EXPECT_FALSE(w.view.close_pending);
  EXPECT_FALSE(std::filesystem::exists(File("b1.jpg")));
  // With its one image gone, set b leaves the collection too.
  EXPECT_EQ(FindSet(*collec_, "", "b"), nullptr);
}

TEST_F(SerieBrowserTest, DroppingOnTheLeftHalfOfTheRightNeighbourKeepsTheOrder) {
  Window w(sizes_);
  w.browser->ShowFile(File("a1.jpg"));
  w.browser->ShowSetOnLines(1);
  const Names before = w.Shown();
  // Image 1 is dropped on the left half of image 2, that is between a2 and a3, where it already
  // stands.
  w.browser->DropImage(*w.browser, 1, 2, true);
  EXPECT_EQ(w.Shown(), before);
  w.browser->DropImage(*w.browser, 0, 3, false);  // a1 after a4
  ASSERT_EQ(w.Shown().size(), 4u);
  // The dropped image has the focus and is now last. Its name is read from the current item, so
  // the check holds whatever the file is called after the move.
  EXPECT_EQ(w.Shown().back(), w.browser->CurrentItem()->FileName);
  EXPECT_TRUE(std::filesystem::exists(File(w.browser->CurrentItem()->FileName)));
}

TEST_F(SerieBrowserTest, ASetOrItemDestroyedElsewhereLeavesEveryWindow) {
  struct Row {
    const char* what;
    bool sets_mode;
    // A plain function pointer: the lambdas capture nothing and get the fixture as their argument.
    void (*destroy)(SerieBrowserTest&);
    Names shown_after;  // in the watching window
  };
  // The rows change the collection directly, not through the browser, so the window has to learn
  // of it by itself. In the sets rows the window starts at c; once c is gone, d1.jpg of the next
  // set comes first.
  const std::vector<Row> rows = {
      {"an image deleted by another window",
       false,
       [](SerieBrowserTest& t) { (void)DeleteImage(*FindItemByPath(t.File("a2.jpg"))); },
       {"a1.jpg", "a3.jpg", "a4.jpg"}},
      {"the whole set deleted, announced",
       true,
       [](SerieBrowserTest& t) { DeleteSet(t.Set("c")); },
       {"d1.jpg"}},
      {"the whole set gone unannounced",
       true,
       [](SerieBrowserTest& t) { (void)TCollec::Detach(&t.Set("c")); },
       {"d1.jpg"}},
      {"the collection closed", false, [](SerieBrowserTest& t) { t.collec_.reset(); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A row destroys part of the collection or the whole of it, so it is built afresh each time.
    // The window of the row before is already gone at this point.
    SetUp();
    Window w(sizes_);
    if (row.sets_mode) {
      w.browser->ShowFile(File("c1.jpg"));
      w.browser->ShowSetsOnLines(1);
    } else {
      w.browser->ShowFile(File("a1.jpg"));
      w.browser->ShowSetOnLines(1);
    }
    row.destroy(*this);
    // Before the window redisplays, nothing it holds points at what went.
    for (const BrowserImage& image : w.browser->Images()) {
      if (image.item != nullptr) {
        EXPECT_NE(image.item->Set(), nullptr);
      }
    }
    w.Settle();
    Names shown = w.Shown();
    // In sets mode other sets may follow the first, so just the first name is compared. The test
    // for empty matters: resize(1) on an empty list would add an empty name.
    if (row.sets_mode && !shown.empty()) shown.resize(1);
    EXPECT_EQ(shown, row.shown_after);
  }
}

}  // namespace
}  // namespace glanoir

namespace glanoir {
namespace {

TEST_F(SerieBrowserTest, EditOpenGivesTheSetFolderWithoutAnEditorAndTheItemWithOne) {
  Window w(sizes_);
  EXPECT_FALSE(w.browser->EditOpenTarget("").has_value()) << "no current item";
  w.browser->ShowFile(File("c2.jpg"));
  struct Case {
    std::string editor;
    std::string program, path;
  };
  // Without an editor, program is empty and path is the folder of the set; with one, program is
  // the editor and path the file of the current item.
  const Case cases[] = {
      {"", "", SetFolder(Set("c"))},
      {"/opt/editor/bin/edit", "/opt/editor/bin/edit", File("c2.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    const auto target = w.browser->EditOpenTarget(c.editor);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->program, c.program);
    EXPECT_EQ(target->path, c.path);
  }
}

}  // namespace
}  // namespace glanoir
