/*
 * Builds small hunts, refreshes their board against an in-memory view and checks the tiles that
 * result: captions, sizes, places, thumbnails, progress bars and hints. A test changes nodes,
 * settings or download records, and a call to RefreshTree then brings the controls in line; some
 * changes, such as deleting nodes or setting prefixes, must reach the controls without it. The
 * view's count of live controls serves to show that none is left behind. Further tests make
 * controls fail, delete nodes in the middle of a refresh and damage a children list, to check that
 * the board carries on.
 */
#include "board/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/boardmemory.h"
#include "engine/http.h"
#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "support/consoleviews.h"
#include "tests/common/tempdir.h"

namespace glanoir {

// Puts a children list into the state that only memory corruption could make: a head
// that counts fewer members than it links.
struct DblCollectionTestPeer {
  // Changes the count alone and leaves the links as they are. The caller must put the true count
  // back before the list is used normally again.
  template <class T>
  static void SetCount(DblCollection<T>& head, size_t count) {
    head.count_ = count;
  }
};

namespace {

using Kind = BoardControlKind;

// A hunt with its board, shown by an in-memory view (line height 13, 6 pixels a byte).
struct Hunt {
  Hunt() : tree(settings, lock), board(tree, view) { settings.destination_folder = dir.Path(); }

  TWinHTTP* Root() const { return tree.Root(); }
  // Makes a top-level node, which the board shows as a row. The tree owns it, so the pointer is
  // borrowed.
  TWinHTTP* Page(const std::string& url, const std::string& link = "") {
    return TWinHTTP::Create(*tree.Root(), 0, link, true, "", url);
  }
  // Makes a column under a page, or a line under a column. A picture width of 0 means no
  // thumbnail, and the height is then ignored.
  static TWinHTTP* Child(TWinHTTP* parent, const std::string& url, int picture_width = 0,
                         int picture_height = 60) {
    TWinHTTP* node = TWinHTTP::Create(*parent, 0, "", false, "", url);
    if (picture_width > 0) GivePicture(node, picture_width, picture_height);
    return node;
  }
  static void GivePicture(TWinHTTP* node, int width, int height) {
    EXPECT_TRUE(node->Thumbnail.SetPicture(
        node->Tree().Thumbnails(), Bitmap24::Create(width, height).value(), PictureFormat::kBmp));
  }
  void Refresh() { board.RefreshTree(*tree.Root()); }

  testing::TempDir dir;
  HuntSettings settings;
  MemoryBoardView view;
  CommandLock lock;
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree;
  Board board;
};

// Sends the global console to a memory view, so that tests can read the messages the board prints.
class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    MainConsole.AttachMemo(&console);
    hunt.board.InitBoard();
  }
  // Detaches before the members are destroyed, so the global console does not keep a pointer to a
  // view that is gone.
  ~BoardTest() override { MainConsole.Detach(); }

  // Looks for a whole line, not for a part of one.
  bool Printed(const std::string& text) const {
    const auto& lines = console.Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  MemoryPlainView console;
  Hunt hunt;
  Board& board = hunt.board;
  const int32_t line = MemoryBoardView::kDefaultLineHeight;
};

// The root has no row of its own: its panel is the board panel, and its label exists but stays
// hidden.
TEST_F(BoardTest, InitBoardMakesTheRootAroundTheBoardPanel) {
  TWinHTTP* root = hunt.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Panel, board.BoardPanel());
  ASSERT_NE(root->Label, nullptr);
  EXPECT_EQ(root->Label->caption, "Racine");
  EXPECT_FALSE(root->Label->visible);
  EXPECT_EQ(board.LineHeight(), line);
  EXPECT_EQ(board.BoardPanel()->node, root) << "the board's background designates the root";
  EXPECT_EQ(hunt.tree.board, &board);
}

// The caption is made of the folder number, the address and the link text. At 6 pixels a byte
// "0:p<>" takes 30, so the width is raised to 50, while the long caption has 55 bytes and takes
// 330.
TEST_F(BoardTest, PageWithoutChildrenIsAtLeastFiftyByForty) {
  struct Case {
    std::string url, link, caption;
  };
  const Case cases[] = {
      {"p", "", "0:p<>"},
      {"http://a.test/gallery/a-long-page-name.html", "Pictures",
       "0:http://a.test/gallery/a-long-page-name.html<Pictures>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    hunt.tree.ClearTree();
    // Captions begin with this number, so it is set back to make each case start at 0.
    hunt.tree.next_folder_number = 0;
    TWinHTTP* page = hunt.Page(c.url, c.link);
    hunt.Refresh();
    ASSERT_NE(page->Label, nullptr);
    EXPECT_EQ(page->Label->caption, c.caption);
    EXPECT_TRUE(page->Label->visible);
    EXPECT_EQ(page->Label->width, hunt.view.TextWidth(c.caption));
    EXPECT_EQ(page->Width, std::max(50, page->Label->width));
    EXPECT_EQ(page->Height, 40);
    EXPECT_EQ(page->Top, 1);
    ASSERT_NE(page->Panel, nullptr);
    EXPECT_EQ(page->Panel->parent, board.BoardPanel());
    // The panel's top is 0 although the page's Top is 1, because panels are placed relative to the
    // first visible row.
    EXPECT_EQ(page->Panel->Bounds(), (BoardRect{1, 0, page->Width, 40}));
    EXPECT_TRUE(page->Panel->visible);
  }
}

// A column is as wide as its picture, or 50 without one, and the next starts one pixel further on.
// In the last case the lefts are 0, 50 + 1 = 51, 51 + 121 = 172 and 172 + 51 = 223.
TEST_F(BoardTest, ColumnsStandSideBySideOnePixelApart) {
  struct Case {
    std::vector<int> picture_widths;  // 0: no picture
    std::vector<int32_t> lefts;
    std::vector<int32_t> widths;
  };
  const Case cases[] = {
      {{0}, {0}, {50}},
      {{120, 0}, {0, 121}, {120, 50}},
      {{0, 120, 0, 80}, {0, 51, 172, 223}, {50, 120, 50, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lefts.size());
    hunt.tree.ClearTree();
    TWinHTTP* page = hunt.Page("page");
    std::vector<TWinHTTP*> columns;
    for (int width : c.picture_widths) {
      columns.push_back(Hunt::Child(page, "c" + std::to_string(columns.size()), width, 90));
    }
    hunt.Refresh();
    for (size_t i = 0; i < columns.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(columns[i]->Left, c.lefts[i]);
      EXPECT_EQ(columns[i]->Width, c.widths[i]);
      EXPECT_EQ(columns[i]->Top, line + 1);
      ASSERT_NE(columns[i]->Label, nullptr);
      EXPECT_EQ(columns[i]->Label->Bounds(), (BoardRect{c.lefts[i], line + 1, c.widths[i], line}));
      EXPECT_EQ(columns[i]->Label->caption, columns[i]->Url + " |");
      EXPECT_TRUE(columns[i]->Label->right_justified);
      EXPECT_EQ(columns[i]->Label->parent, page->Panel);
      EXPECT_EQ(columns[i]->ImageControl != nullptr, c.picture_widths[i] > 0);
    }
    // The page ends where its last column ends, with no pixel added: 223 + 80 = 303 in the last
    // case.
    EXPECT_EQ(page->Width, c.lefts.back() + c.widths.back());
  }
}

// The order from the top is page caption, column caption, lines, thumbnail. With lines of 13
// pixels and a one pixel gap, the column caption is at 14, its lines at 28 and 42, and the image
// at 56.
TEST_F(BoardTest, ColumnStacksItsLinesThenItsThumbnail) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* column = Hunt::Child(page, "column", 120, 90);
  column->Colour = kStateLoaded;
  TWinHTTP* first = Hunt::Child(column, "line1");
  TWinHTTP* second = Hunt::Child(column, "line2");
  hunt.Refresh();
  const int32_t below_caption = line + (line + 1) + 1;
  ASSERT_NE(first->Label, nullptr);
  EXPECT_EQ(first->Label->Bounds(), (BoardRect{0, below_caption, 120, line}));
  EXPECT_EQ(second->Label->Bounds(), (BoardRect{0, below_caption + line + 1, 120, line}));
  ASSERT_NE(column->ImageControl, nullptr);
  const int32_t image_top = below_caption + 2 * (line + 1);
  EXPECT_EQ(column->ImageControl->Bounds(), (BoardRect{0, image_top, 120, 90}));
  EXPECT_TRUE(column->ImageControl->visible);
  ASSERT_NE(column->ImageControl->picture.Picture(), nullptr);
  ASSERT_NE(column->Thumbnail.Picture(), nullptr);
  EXPECT_EQ(*column->ImageControl->picture.Picture(), *column->Thumbnail.Picture());
  // Height is measured from the top of the row, not of the column: 56 + 90 + 1 = 147. That is why
  // the page's height can simply equal it.
  EXPECT_EQ(column->Height, image_top + 90 + 1) << "the column's bottom";
  EXPECT_EQ(page->Height, column->Height) << "the row grows to its tallest column";
  EXPECT_EQ(column->Label->colour, kStateLoaded);
  EXPECT_NE(column->Thumbnail.Picture(), nullptr) << "hunt files and walks still see the picture";
}

// The setting decides whether an image control is made, not whether the picture is kept. The
// column keeps the picture's width of 120, so turning the display on again does not move its
// neighbours.
TEST_F(BoardTest, DisplayUncheckedKeepsThumbnailsOffTheBoard) {
  board.SetCheckBoxAffichage(false);
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* column = Hunt::Child(page, "column", 120, 90);
  hunt.Refresh();
  EXPECT_EQ(column->ImageControl, nullptr);
  EXPECT_EQ(hunt.view.LiveCount(Kind::kImage), 0u);
  EXPECT_NE(column->Thumbnail.Picture(), nullptr) << "loaded, just not shown";
  EXPECT_EQ(column->Width, 120);
  board.SetCheckBoxAffichage(true);
  hunt.Refresh();
  EXPECT_NE(column->ImageControl, nullptr);
}

// Checks both measures of a row's place. Top leaves a pixel between rows and the panel's top does
// not, so with b shown c is at 42 + b_height + 1 in the first and at 40 + b_height in the second.
TEST_F(BoardTest, BinningAPageHidesItsRowAndClosesTheGap) {
  TWinHTTP* a = hunt.Page("a");
  TWinHTTP* b = hunt.Page("b");
  TWinHTTP* c = hunt.Page("c");
  Hunt::Child(b, "tall", 60, 200);
  hunt.Refresh();
  const int32_t b_height = b->Height;
  ASSERT_GT(b_height, 40);
  EXPECT_EQ(c->Top, b->Top + b_height + 1);
  EXPECT_EQ(c->Panel->top, 40 + b_height);

  // Binning keeps the node and its panel. The refresh hides the panel and moves c up to Top 42.
  ASSERT_TRUE(hunt.tree.MoveToBin(b));
  hunt.Refresh();
  EXPECT_FALSE(b->Panel->visible);
  EXPECT_EQ(c->Top, a->Top + a->Height + 1);
  EXPECT_EQ(c->Panel->top, 40) << "placed right below the first row";
  EXPECT_TRUE(c->Panel->visible);

  ASSERT_TRUE(hunt.tree.RestoreLastFromBin());
  hunt.Refresh();
  EXPECT_TRUE(b->Panel->visible);
  EXPECT_EQ(b->Panel->top, 40) << "back in its old place";
  EXPECT_EQ(c->Top, b->Top + b_height + 1);
  EXPECT_EQ(c->Panel->top, 40 + b_height);
}

// Column y takes 81 pixels with its gap, so z starts at 51 + 81 = 132 and falls back to 51 while y
// is binned. The line below y is not binned itself but must be hidden with it.
TEST_F(BoardTest, BinningAColumnHidesItWithItsLinesAndClosesTheGap) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* x = Hunt::Child(page, "x");
  TWinHTTP* y = Hunt::Child(page, "y", 80, 40);
  TWinHTTP* y_line = Hunt::Child(y, "y-line");
  TWinHTTP* z = Hunt::Child(page, "z");
  hunt.Refresh();
  EXPECT_EQ(z->Left, 51 + 81);

  ASSERT_TRUE(hunt.tree.MoveToBin(y));
  hunt.Refresh();
  EXPECT_EQ(z->Left, x->Left + x->Width + 1);
  EXPECT_FALSE(y->Label->visible);
  EXPECT_FALSE(y->ImageControl->visible);
  EXPECT_FALSE(y_line->Label->visible) << "a binned column's lines go with it";
  EXPECT_TRUE(z->Label->visible);

  ASSERT_TRUE(hunt.tree.RestoreLastFromBin());
  hunt.Refresh();
  EXPECT_EQ(z->Left, 51 + 81);
  EXPECT_TRUE(y->Label->visible);
  EXPECT_TRUE(y->ImageControl->visible);
  EXPECT_TRUE(y_line->Label->visible);
}

// A bar needs the setting on, the ui thread, an unfinished record and counts that differ. So 0 of
// 0 gives no bar, but 5 of an unannounced 0 does. A finished record that has no bar is dropped in
// the same refresh, whatever the setting or the thread.
TEST_F(BoardTest, ProgressBarFollowsTheDownload) {
  struct Case {
    const char* name;
    bool bars;
    bool off_ui_thread;
    int64_t received, expected;
    bool finished;
    bool bar;
    bool record_kept;
  };
  const Case cases[] = {
      {"nothing received of nothing announced", true, false, 0, 0, false, false, true},
      {"under way", true, false, 10, 100, false, true, true},
      {"length not announced", true, false, 5, 0, false, true, true},
      {"finished, never shown", true, false, 100, 100, true, false, false},
      {"failed before any bar", true, false, 10, 100, true, false, false},
      {"under way, away from the ui thread", true, true, 10, 100, false, false, true},
      {"bars off, finished", false, false, 100, 100, true, false, false},
      {"bars off, under way", false, false, 10, 100, false, false, true},
      {"bars off, finished, away from the ui thread", false, true, 100, 100, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hunt.tree.ClearTree();
    hunt.settings.progress_bars = c.bars;
    TWinHTTP* page = hunt.Page("page");
    TWinHTTP* column = Hunt::Child(page, "column");
    // The first refresh makes the tiles without a record, so the second shows what the record
    // alone changes.
    hunt.Refresh();
    auto record = std::make_shared<Http>();
    record->Received = c.received;
    record->Expected = c.expected;
    record->Finished = c.finished;
    column->Download = record;
    if (c.off_ui_thread) hunt.tree.ui.is_ui_thread = [] { return false; };
    hunt.Refresh();
    // With no function set, the board behaves as on the ui thread. This also keeps one case from
    // affecting the next.
    hunt.tree.ui.is_ui_thread = nullptr;
    EXPECT_EQ(column->ProgressBar != nullptr, c.bar);
    EXPECT_EQ(hunt.view.LiveCount(Kind::kProgressBar), c.bar ? 1u : 0u);
    EXPECT_EQ(column->Download != nullptr, c.record_kept);
    if (column->ProgressBar != nullptr) {
      const BoardControl& bar = *column->ProgressBar;
      EXPECT_EQ(bar.position, c.received);
      EXPECT_EQ(bar.maximum, c.expected);
      // The bar lies right under the column's caption: the column's top is 14, so the bar starts
      // at 27.
      EXPECT_EQ(bar.Bounds(),
                (BoardRect{column->Left, column->Top + line, column->Label->width, line}));
      EXPECT_EQ(bar.parent, page->Panel);
      EXPECT_TRUE(bar.visible);
    }
    column->Download.reset();  // collected, so that the next case starts from an empty tree
  }
}

// The bar and the record end on different conditions. Equal counts remove the bar, but the record
// stays until it is marked finished, since the transfer may still be using it.
TEST_F(BoardTest, ProgressBarGoesWhenCountsMeetAndTheRecordWithTheNextRefresh) {
  hunt.settings.progress_bars = true;
  TWinHTTP* page = hunt.Page("page");
  auto record = std::make_shared<Http>();
  record->Expected = 1000;
  record->Received = 1;
  page->Download = record;
  hunt.Refresh();
  ASSERT_NE(page->ProgressBar, nullptr);
  EXPECT_EQ(page->ProgressBar->Bounds(), (BoardRect{0, line, page->Label->width, line}))
      << "a page's bar sits under its caption, inside its row";
  record->Received = 1000;
  hunt.Refresh();
  EXPECT_EQ(page->ProgressBar, nullptr);
  EXPECT_EQ(page->Download, record) << "not finished yet";
  record->Finished = true;
  hunt.Refresh();
  EXPECT_EQ(page->Download, nullptr);
  // The test's own pointer is the last one, so the board kept no copy of the record.
  EXPECT_EQ(record.use_count(), 1);
}

// The counts of a failed transfer never meet (10 of 1000), so the finished mark must remove the
// bar. The second refresh makes sure the record goes as well.
TEST_F(BoardTest, FailedTransferDoesNotLeaveItsBarBehind) {
  hunt.settings.progress_bars = true;
  TWinHTTP* page = hunt.Page("page");
  auto record = std::make_shared<Http>();
  record->Expected = 1000;
  record->Received = 10;
  page->Download = record;
  hunt.Refresh();
  ASSERT_NE(page->ProgressBar, nullptr);
  record->Failed = true;
  record->Finished = true;
  hunt.Refresh();
  EXPECT_EQ(page->ProgressBar, nullptr);
  hunt.Refresh();
  EXPECT_EQ(page->Download, nullptr) << "freed, so that the bin may purge the node";
  // A bar whose record someone else collected, and bars after the setting went off.
  page->Download = record = std::make_shared<Http>();
  record->Expected = 1000;
  hunt.Refresh();
  ASSERT_NE(page->ProgressBar, nullptr);
  // Without a record the node no longer says anything about a transfer, so the refresh must remove
  // the bar because the record is missing.
  page->Download.reset();
  hunt.Refresh();
  EXPECT_EQ(page->ProgressBar, nullptr);
  page->Download = record;
  hunt.Refresh();
  ASSERT_NE(page->ProgressBar, nullptr);
  hunt.settings.progress_bars = false;
  hunt.Refresh();
  EXPECT_EQ(page->ProgressBar, nullptr);
  EXPECT_EQ(hunt.view.LiveCount(Kind::kProgressBar), 0u);
}

// The view either refuses a control (returns false) or throws while it is made. Both must end in a
// console message and a missing control, not in a stopped refresh. For row panels and progress
// bars the message tells the two apart.
TEST(BoardFailures, FailedControlsAreReportedAndLeftMissing) {
  struct Case {
    Kind kind;
    bool throws;
    std::string message;
  };
  const Case cases[] = {
      {Kind::kLabel, false, "échec creation label"},
      {Kind::kLabel, true, "échec creation label"},
      {Kind::kRowPanel, false, "échec creation panel"},
      {Kind::kRowPanel, true, "crash creation panel"},
      {Kind::kImage, false, "échec creation timage"},
      {Kind::kImage, true, "échec creation timage"},
      {Kind::kProgressBar, false, "échec creation progress bar"},
      {Kind::kProgressBar, true, "crash creation progress bar"},
      {Kind::kBoardPanel, false, "échec creation panel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + (c.throws ? " (throws)" : ""));
    MemoryPlainView console;
    MainConsole.AttachMemo(&console);
    {
      Hunt hunt;
      hunt.settings.progress_bars = true;
      // Set before InitBoard, so that the board panel and the root's label meet the failure too.
      if (c.throws) {
        hunt.view.Fail(c.kind);
      } else {
        hunt.view.Refuse(c.kind);
      }
      hunt.board.InitBoard();
      TWinHTTP* page = hunt.Page("page");
      TWinHTTP* first = Hunt::Child(page, "first", 120, 90);
      TWinHTTP* second = Hunt::Child(page, "second");
      Hunt::Child(first, "line");
      first->Download = std::make_shared<Http>();
      first->Download->Expected = 100;
      hunt.Refresh();
      const auto& lines = console.Lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end());
      EXPECT_EQ(hunt.view.LiveCount(c.kind), 0u);
      // The board goes on without the control.
      EXPECT_EQ(second->Left, 121);
      // Places and sizes come from the nodes, not from the controls: second still starts at 120 +
      // 1 = 121 when the image that makes first wide could not be made.
      EXPECT_GE(page->Height, first->Height);
      EXPECT_EQ(hunt.view.UnknownControls(), 0u);
      (void)hunt.board.ScrollVertical(ScrollCode::kLineDown, 0);
      (void)SelectionFrame(hunt.board, first);
      // With the failure lifted, a plain refresh must fill in what is missing. The board panel is
      // left out of this check.
      hunt.view.Refuse(c.kind, false);
      hunt.view.Fail(c.kind, false);
      hunt.Refresh();
      if (c.kind != Kind::kBoardPanel) {
        EXPECT_GT(hunt.view.LiveCount(c.kind), 0u) << "made on a later refresh";
      }
    }
    // Comes after the inner block, so the hunt is destroyed while the console can still take
    // messages, and before the console view itself goes.
    MainConsole.Detach();
  }
}

// Covers a binned first visible row, a page without children, and nodes nested deeper than lines.
// The deeper nodes still get labels, and they share the panel of their row.
TEST_F(BoardTest, OddTreesAreShownWithoutFault) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* empty = hunt.Page("empty");
  TWinHTTP* column = Hunt::Child(page, "column");
  TWinHTTP* line3 = Hunt::Child(column, "line", 30, 30);
  TWinHTTP* line4 = Hunt::Child(line3, "deeper", 30, 30);
  Hunt::Child(line4, "deepest");
  ASSERT_TRUE(hunt.tree.MoveToBin(empty));
  (void)board.ScrollVertical(ScrollCode::kLineDown, 0);
  ASSERT_EQ(board.FirstVisibleRow(), empty) << "a binned first visible row";
  hunt.Refresh();
  EXPECT_FALSE(page->Panel->visible) << "before the first visible row";
  EXPECT_FALSE(empty->Panel->visible);
  ASSERT_NE(line3->Label, nullptr);
  // The first line under a column, at 14 + 14 = 28, takes the column's width of 50 and not the 30
  // of its own picture.
  EXPECT_EQ(line3->Label->Bounds(), (BoardRect{0, 2 * line + 2, 50, line}));
  EXPECT_NE(line4->Label, nullptr);
  EXPECT_NE(line3->ImageControl, nullptr);
  EXPECT_EQ(line4->Panel, page->Panel);
  for (ScrollCode code : {ScrollCode::kLineDown, ScrollCode::kPageUp, ScrollCode::kBottom,
                          ScrollCode::kTrack, ScrollCode::kTop}) {
    (void)board.ScrollVertical(code, 500);
  }
  // Goes from the root downwards, because with equal times a click on an ancestor of the current
  // node would be held back.
  for (TWinHTTP* node : {hunt.Root(), empty, page, column, line3, line4}) {
    board.Click(*node, 1'000'000);
    board.ShowSelectionFrame();
    (void)board.TileGeometry(*node);
  }
  EXPECT_EQ(hunt.view.UnknownControls(), 0u);
  // Deletes line3 and what is below it, so those pointers must not be used from here on. The view
  // and the board must then agree on the number of controls left.
  hunt.tree.ClearChildren(*column);
  hunt.Refresh();
  EXPECT_EQ(hunt.view.UnknownControls(), 0u);
  EXPECT_EQ(hunt.view.LiveCount(), board.ControlCount());
  // A row's tile destroyed while its columns stay: they come off it, and back later.
  board.DestroyTile(*page);
  EXPECT_EQ(column->Panel, nullptr);
  EXPECT_EQ(column->Label->parent, nullptr);
  // The column's label outlived its panel without a parent. The refresh makes a new panel and puts
  // the existing label on it.
  hunt.Refresh();
  ASSERT_NE(page->Panel, nullptr);
  EXPECT_EQ(column->Label->parent, page->Panel);
  EXPECT_EQ(hunt.view.UnknownControls(), 0u);
}

// Lets the tree lose a node while one of its controls is being made, as a view that
// processes pending events could.
class DestroyingView : public MemoryBoardView {
 public:
  // The base class records the control first, and the result is kept in a local because deleting
  // the node may take the control with it. The victim is cleared before the deletion, so that it
  // happens once.
  bool ControlCreated(BoardControl& control) override {
    const bool made = MemoryBoardView::ControlCreated(control);
    if (control.node != nullptr && control.node == victim) {
      victim = nullptr;
      std::unique_ptr<TWinHTTP>(control.node).reset();
    }
    return made;
  }
  TWinHTTP* victim = nullptr;
};

// Deletes the first, middle or last column from inside the refresh that is making its label. The
// loop over the children must go on to the remaining columns and their lines without touching the
// deleted node.
TEST(BoardReentry, NodeDestroyedWhileItsTileIsMadeLeavesTheRefreshSound) {
  for (const int victim_index : {0, 1, 2}) {
    SCOPED_TRACE(victim_index);
    testing::TempDir dir;
    HuntSettings settings;
    settings.destination_folder = dir.Path();
    settings.progress_bars = true;
    DestroyingView view;
    CommandLock lock;
    const CommandLockHold hold(&lock);  // one thread: the tree changes under its lock
    HuntTree tree(settings, lock);
    Board board(tree, view);
    board.InitBoard();
    TWinHTTP* page = TWinHTTP::Create(*tree.Root(), 0, "", true, "", "page");
    std::vector<TWinHTTP*> columns;
    for (int i = 0; i < 3; ++i) {
      columns.push_back(Hunt::Child(page, "c" + std::to_string(i), 40, 40));
      Hunt::Child(columns.back(), "line");
    }
    board.Click(*columns[victim_index], 0);
    // Set after the columns are created, since their controls are first made by the refresh below.
    view.victim = columns[victim_index];
    board.RefreshTree(*tree.Root());
    // Two of the three columns remain, and the current node is cleared because the victim had been
    // clicked.
    EXPECT_EQ(page->ChildCount(), 2u);
    EXPECT_EQ(board.CurrentNode(), nullptr);
    for (TWinHTTP* c = page->FirstChild(); c != nullptr; c = c->NextSibling()) {
      EXPECT_NE(c->Label, nullptr) << c->Url;
      EXPECT_NE(c->FirstChild()->Label, nullptr) << c->Url;
    }
    EXPECT_EQ(view.LiveCount(), board.ControlCount());
    EXPECT_EQ(view.UnknownControls(), 0u);
  }
}

// The refresh trusts the count as a limit on how many children it visits, so a list whose links
// run on cannot keep it going. It prints a message and leaves the rest unvisited.
TEST_F(BoardTest, RefreshStopsAtAChildrenListLongerThanItsCount) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* first = Hunt::Child(page, "first");
  TWinHTTP* second = Hunt::Child(page, "second");
  DblCollectionTestPeer::SetCount(page->base, 1);
  hunt.Refresh();
  // The true count is restored before the checks, so that the tree is taken down with a consistent
  // list even if one fails.
  DblCollectionTestPeer::SetCount(page->base, 2);
  EXPECT_TRUE(Printed("dépassement rafraichir"));
  EXPECT_NE(first->Label, nullptr);
  EXPECT_EQ(second->Label, nullptr) << "not visited";
}

// A refresh updates controls that exist already, not just new ones: cursor, colour and caption
// follow the node. The new caption has 24 bytes and would need 144 pixels, but the label stays at
// the column's 40.
TEST_F(BoardTest, RefreshShowsStateAndFollowsTheAddress) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* column = Hunt::Child(page, "http://a.test/x.jpg", 40, 40);
  hunt.Refresh();
  page->WalkCursor = WalkMark::kHourglass;
  column->WalkCursor = WalkMark::kHourglass;
  column->Colour = kStateFailed;
  column->Url = "/collections/000/x.jpg";  // filed into a collection
  hunt.Refresh();
  EXPECT_EQ(page->Label->cursor, WalkMark::kHourglass);
  EXPECT_EQ(page->Panel->cursor, WalkMark::kHourglass);
  EXPECT_EQ(column->Label->cursor, WalkMark::kHourglass);
  EXPECT_EQ(column->ImageControl->cursor, WalkMark::kHourglass);
  EXPECT_EQ(column->Label->colour, kStateFailed);
  EXPECT_EQ(column->Label->caption, "/collections/000/x.jpg |");
  EXPECT_EQ(column->Label->width, 40) << "a column caption keeps the column's width";
}

// Setting a prefix on a page reaches the labels below it at once, without a refresh. A new prefix
// replaces the old one, and the refresh builds the same hint again rather than adding a second
// prefix.
TEST_F(BoardTest, PrefixesShowInTheHint) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* column = Hunt::Child(page, "http://a.test/x.jpg");
  hunt.Refresh();
  EXPECT_EQ(column->Label->hint, "http://a.test/x.jpg");
  SetPrefixTree(*page, "sea");
  EXPECT_EQ(column->Label->hint, PrefixedHint("sea", "http://a.test/x.jpg"));
  SetPrefixTree(*page, "sky");
  hunt.Refresh();
  EXPECT_EQ(column->Label->hint, PrefixedHint("sky", "http://a.test/x.jpg"));
  // A prefix read from a hunt file comes before the tile.
  TWinHTTP* stored = Hunt::Child(page, "http://a.test/y.jpg");
  // The node has no label yet, so the prefix has to be kept with the node and applied when the
  // refresh makes the tile.
  SetPrefixTree(*stored, "sea");
  hunt.Refresh();
  EXPECT_EQ(stored->Label->hint, PrefixedHint("sea", "http://a.test/y.jpg"));
}

// Changes made through the tree reach the board without a refresh: a page gets its panel on
// creation, and controls go together with their thumbnails or nodes.
TEST_F(BoardTest, TreeChangesReachTheBoard) {
  TWinHTTP* page = hunt.Page("page");
  EXPECT_NE(page->Panel, nullptr) << "a new page gets its tile at once";
  EXPECT_EQ(board.FirstVisibleRow(), page);
  TWinHTTP* column = Hunt::Child(page, "column", 40, 40);
  Hunt::Child(column, "line");
  hunt.Refresh();
  // Counted before the thumbnails are dropped, so the image is one of the three controls missing
  // further down.
  const size_t with_column = hunt.view.LiveCount();
  DropThumbnails(*page);
  EXPECT_EQ(column->ImageControl, nullptr);
  EXPECT_EQ(hunt.view.LiveCount(Kind::kImage), 0u);
  hunt.tree.ClearChildren(*page);
  EXPECT_EQ(hunt.view.LiveCount(), with_column - 3) << "image, column and line labels went";
  hunt.tree.ClearTree();
  EXPECT_EQ(hunt.view.LiveCount(), 2u) << "the board panel and the root label stay";
  EXPECT_EQ(board.FirstVisibleRow(), nullptr);
  EXPECT_EQ(hunt.view.UnknownControls(), 0u);
}

// Shutdown removes the controls and the cursors but not the nodes, which must be left with null
// control pointers.
TEST_F(BoardTest, ShutdownLeavesNothingBehind) {
  TWinHTTP* page = hunt.Page("page");
  TWinHTTP* column = Hunt::Child(page, "column", 40, 40);
  hunt.Refresh();
  board.Click(*column, 0);
  board.ShowSelectionFrame();
  board.Shutdown();
  EXPECT_EQ(hunt.view.LiveCount(), 0u);
  EXPECT_EQ(hunt.view.UnknownControls(), 0u);
  EXPECT_FALSE(hunt.view.Frame().visible);
  EXPECT_EQ(hunt.tree.board, nullptr);
  EXPECT_EQ(board.CurrentNode(), nullptr);
  for (const TWinHTTP* node : {hunt.Root(), page, column}) {
    EXPECT_EQ(node->Panel, nullptr);
    EXPECT_EQ(node->Label, nullptr);
    EXPECT_EQ(node->ImageControl, nullptr);
  }
  // The board is no longer attached to the tree, so a late refresh must not make controls that
  // nobody would remove.
  hunt.Refresh();
  EXPECT_EQ(hunt.view.LiveCount(), 0u) << "a board that was shut down makes nothing";
  // The tree goes on working without a board: binning and purging must not need one.
  ASSERT_TRUE(hunt.tree.MoveToBin(page));
  EXPECT_TRUE(hunt.tree.PurgeBin(0));
}

}  // namespace
}  // namespace glanoir
