// Scrolling, tile geometry, the selection frame and the cursors the mouse sets.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/boardmemory.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "tests/common/tempdir.h"

namespace glanoir {
namespace {

// Caption height used in the expected geometry. At 13 pixels, a column starts at 14 and its first
// line at 28.
constexpr int32_t kLine = MemoryBoardView::kDefaultLineHeight;
constexpr int32_t kClientHeight = 100;

// Six pages without children (rows of height 40 at tops 1, 42, 83 ...), shown in a
// container 100 pixels high.
class BoardScrollTest : public ::testing::Test {
 protected:
  // The members are built in the order they are declared, so settings, view and lock exist before
  // the tree and board that take them. InitBoard comes before the pages, and the closing refresh
  // gives each row its Top.
  BoardScrollTest() : view({300, kClientHeight}), tree(settings, lock), board(tree, view) {
    settings.destination_folder = dir.Path();
    board.InitBoard();
    for (int i = 0; i < 6; ++i) {
      rows.push_back(TWinHTTP::Create(*tree.Root(), 0, "", true, "", "p" + std::to_string(i)));
    }
    Refresh();
  }
  void Refresh() { board.RefreshTree(*tree.Root()); }
  // Compares addresses without following them, so entries of destroyed rows do no harm. Gives -1
  // for null and for a node that is not a row.
  int Index(const TWinHTTP* row) const {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == row) return static_cast<int>(i);
    }
    return -1;
  }
  // Brings the shared tree back to a known state between cases: empties the bin, bins the given
  // rows, then scrolls to the top. The refresh comes last because binning closes gaps, and the
  // tops that later scrolls compare with must be the new ones.
  void Restart(const std::set<int>& binned) {
    while (tree.RestoreLastFromBin()) {
    }
    for (int i : binned) ASSERT_TRUE(tree.MoveToBin(rows[i]));
    (void)board.ScrollVertical(ScrollCode::kTop, 0);
    Refresh();
  }

  testing::TempDir dir;
  HuntSettings settings;
  MemoryBoardView view;
  CommandLock lock;
  const CommandLockHold hold{&lock};  // one thread: the tree changes under its lock
  HuntTree tree;
  Board board;
  // Borrowed pointers, since the tree owns the rows. A test that destroys a row leaves its entry
  // dangling and must not follow it afterwards.
  std::vector<TWinHTTP*> rows;
};

// Top and Panel->top are different measures. Top is the place in the whole list with a pixel
// between rows (1, 42, 83), while the panel's top counts from the first visible row without that
// pixel (0, 40, 80).
TEST_F(BoardScrollTest, RowsAreShownFromTheFirstVisibleOneDown) {
  EXPECT_EQ(board.FirstVisibleRow(), rows[0]);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->Top, 1 + 41 * static_cast<int>(i));
  const int32_t tops[] = {0, 40, 80};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rows[i]->Panel->visible);
    EXPECT_EQ(rows[i]->Panel->top, tops[i]);
  }
  // Row 3 would start at 120, below the 100 pixel container, so it and the rows after it are
  // hidden. Row 2 starts at 80 and is shown although it is cut off.
  for (int i = 3; i < 6; ++i) EXPECT_FALSE(rows[i]->Panel->visible) << i;
  const BoardScrollBar& bar = board.VerticalBar();
  // The last row's end plus one page: 206 + 40 + 100 = 346. The extra page lets the last row be
  // scrolled up to the top of the container.
  EXPECT_EQ(bar.maximum, rows[5]->Top + 40 + 100);
  EXPECT_EQ(bar.page_size, kClientHeight);
  EXPECT_EQ(bar.position, rows[0]->Top);
  EXPECT_EQ(view.Vertical(), bar) << "the view heard of it";

  (void)board.ScrollVertical(ScrollCode::kLineDown, 0);
  (void)board.ScrollVertical(ScrollCode::kLineDown, 0);
  EXPECT_FALSE(rows[0]->Panel->visible);
  EXPECT_FALSE(rows[1]->Panel->visible);
  EXPECT_EQ(rows[2]->Panel->top, 0);
  EXPECT_EQ(rows[4]->Panel->top, 80);
  EXPECT_FALSE(rows[5]->Panel->visible);
  EXPECT_EQ(board.VerticalBar().position, rows[2]->Top);
}

// Each case starts from a restarted tree, reaches its first row by single line steps, then sends
// one scroll code and checks the row it lands on.
TEST_F(BoardScrollTest, ScrollCodesMoveTheFirstVisibleRow) {
  struct Case {
    const char* name;
    std::set<int> binned;
    int from;
    ScrollCode code;
    int32_t position;
    int to;
  };
  // With no row binned the tops are 1, 42, 83, 124, 165 and 206. Page down from row 0 aims at 101
  // and stops at row 2 (83), as row 3 starts beyond it. Page up from row 5 aims at 106 and stops
  // at row 3 (124), as row 2 would lie above it. With row 1 binned, rows 2 and 3 move to 42 and
  // 83, so tracking to 83 ends on row 2: row 3 does not start before that position.
  const Case cases[] = {
      {"line down", {}, 0, ScrollCode::kLineDown, 0, 1},
      {"line down at the last row", {}, 5, ScrollCode::kLineDown, 0, 5},
      {"line up", {}, 2, ScrollCode::kLineUp, 0, 1},
      {"line up at the first row", {}, 0, ScrollCode::kLineUp, 0, 0},
      {"line down onto a binned row", {1}, 0, ScrollCode::kLineDown, 0, 1},
      {"page down", {}, 0, ScrollCode::kPageDown, 0, 2},
      {"page up", {}, 5, ScrollCode::kPageUp, 0, 3},
      {"top", {}, 3, ScrollCode::kTop, 0, 0},
      {"bottom", {}, 0, ScrollCode::kBottom, 0, 5},
      {"track down", {}, 0, ScrollCode::kTrack, 130, 3},
      {"position up", {}, 5, ScrollCode::kPosition, 50, 2},
      {"track to the row's own top still takes one step", {}, 0, ScrollCode::kTrack, 1, 1},
      {"end of scroll", {}, 2, ScrollCode::kEndScroll, 500, 2},
      {"track passes over a binned row", {1}, 0, ScrollCode::kTrack, 83, 2},
      {"track past two binned rows", {1, 2}, 0, ScrollCode::kTrack, 60, 3},
      {"page up over a binned row", {3}, 5, ScrollCode::kPageUp, 0, 2},
      {"track stops before a binned last row", {5}, 0, ScrollCode::kTrack, 10000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.binned);
    // Line steps also land on binned rows, so the number of steps equals the row index even when a
    // row on the way is binned.
    for (int i = 0; i < c.from; ++i) (void)board.ScrollVertical(ScrollCode::kLineDown, 0);
    ASSERT_EQ(Index(board.FirstVisibleRow()), c.from);
    const int32_t shown = board.ScrollVertical(c.code, c.position);
    EXPECT_EQ(Index(board.FirstVisibleRow()), c.to);
    // The returned value is the top of the row reached, not the position asked for: tracking to
    // 130 returns 124. The bar's position must agree with it.
    EXPECT_EQ(shown, rows[c.to]->Top);
    EXPECT_EQ(board.VerticalBar().position, shown);
  }
}

// Binning acts on the first visible row at once, without a refresh. It moves to the next shown row
// each time, until row 5 has no shown neighbour left and stays although binned.
TEST_F(BoardScrollTest, BinningTheFirstVisibleRowMovesItOff) {
  ASSERT_TRUE(tree.MoveToBin(rows[0]));
  EXPECT_EQ(board.FirstVisibleRow(), rows[1]);
  for (int i = 1; i < 6; ++i) ASSERT_TRUE(tree.MoveToBin(rows[i]));
  EXPECT_EQ(board.FirstVisibleRow(), rows[5]) << "with every row binned it stays";
  Refresh();
  for (const TWinHTTP* row : rows) EXPECT_FALSE(row->Panel->visible);
  // The bin gives back the row binned last, row 5. As the one shown row it is placed at the top of
  // the container.
  ASSERT_TRUE(tree.RestoreLastFromBin());
  Refresh();
  EXPECT_TRUE(rows[5]->Panel->visible);
  EXPECT_EQ(rows[5]->Panel->top, 0);
}

// Deleting a node takes it out of the tree and moves the board's first visible row at once. The
// next row is preferred, and the previous one is used when there is no next.
TEST_F(BoardScrollTest, DestroyingTheFirstVisibleRowMovesItToANeighbour) {
  (void)board.ScrollVertical(ScrollCode::kBottom, 0);
  std::unique_ptr<TWinHTTP>(rows[5]).reset();
  EXPECT_EQ(board.FirstVisibleRow(), rows[4]) << "the previous row without a next one";
  // Row 0 is not the first visible row here, so its loss shows only when scrolling to the top,
  // which must now find row 1.
  std::unique_ptr<TWinHTTP>(rows[0]).reset();
  (void)board.ScrollVertical(ScrollCode::kTop, 0);
  EXPECT_EQ(board.FirstVisibleRow(), rows[1]);
  std::unique_ptr<TWinHTTP>(rows[1]).reset();
  EXPECT_EQ(board.FirstVisibleRow(), rows[2]) << "the next row first";
  // With no neighbour left the first visible row becomes null, and the refresh that follows must
  // cope with an empty tree.
  tree.ClearTree();
  EXPECT_EQ(board.FirstVisibleRow(), nullptr);
  Refresh();
}

// Ten columns of 50 pixels with one pixel between them take 10 * 51 - 1 = 509, and the root adds
// the row's left offset of 1, giving 510. The board panel doubles from 300 to 600 to hold that,
// while the bar's maximum stays at the real 510.
TEST_F(BoardScrollTest, HorizontalBarAndBoardPanelFollowTheWidestRow) {
  TWinHTTP* wide = rows[2];
  for (int i = 0; i < 10; ++i) TWinHTTP::Create(*wide, 0, "", false, "", "c" + std::to_string(i));
  Refresh();
  EXPECT_EQ(wide->Width, 10 * 51 - 1);
  EXPECT_EQ(tree.Root()->Width, 1 + wide->Width);
  const BoardControl* panel = board.BoardPanel();
  EXPECT_EQ(panel->width, 600) << "doubled from the container's 300";
  EXPECT_EQ(board.HorizontalBar().maximum, tree.Root()->Width);
  EXPECT_EQ(board.HorizontalBar().page_size, 300);
  EXPECT_EQ(board.HorizontalBar().large_step, 300);
  // Scrolling sideways moves the whole board panel left by the position, so the rows on it need no
  // new places.
  board.ScrollHorizontal(120);
  EXPECT_EQ(panel->left, -120);
  view.SetContainerSize({300, 250});
  board.ResizeBoard();
  EXPECT_EQ(panel->height, 250);
}

// A page's tile fills its own panel, while columns and lines are given in the coordinates of the
// row panel they share. A column's Height is its bottom edge in the row, so its tile height is
// Height less its top of 14.
TEST_F(BoardScrollTest, TileGeometryByDepth) {
  TWinHTTP* page = rows[0];
  TWinHTTP* column = TWinHTTP::Create(*page, 0, "", false, "", "column");
  TWinHTTP* line = TWinHTTP::Create(*column, 0, "", false, "", "line");
  Refresh();
  struct Case {
    const TWinHTTP* node;
    const BoardControl* container;
    BoardRect rect;
  };
  const BoardControl* board_panel = board.BoardPanel();
  // Built after the refresh, because the entries copy panels and sizes that the refresh sets.
  const Case cases[] = {
      {tree.Root(), board_panel, {0, 0, board_panel->width, board_panel->height}},
      {page, page->Panel, {0, 0, page->Width, page->Height}},
      {column, page->Panel, {0, kLine + 1, 50, column->Height - (kLine + 1)}},
      {line, page->Panel, {0, 2 * kLine + 2, 50, kLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node->Depth);
    const TileBox box = board.TileGeometry(*c.node);
    EXPECT_EQ(box.container, c.container);
    EXPECT_EQ(box.rect, c.rect);
  }
}

// SelectionFrame only works out where the bars go; ShowSelectionFrame hands the result to the
// view. Without a node nothing changes, and for the root the bars are just hidden.
TEST_F(BoardScrollTest, SelectionFrameSurroundsTheCurrentTile) {
  TWinHTTP* column = TWinHTTP::Create(*rows[1], 0, "", false, "", "column");
  Refresh();
  const SelectionFrameBars none = SelectionFrame(board, nullptr);
  EXPECT_FALSE(none.place);
  EXPECT_FALSE(none.set_visibility);
  const SelectionFrameBars root = SelectionFrame(board, tree.Root());
  EXPECT_FALSE(root.place);
  EXPECT_TRUE(root.set_visibility);
  EXPECT_FALSE(root.visible);

  const SelectionFrameBars frame = SelectionFrame(board, column);
  const BoardRect r = board.TileGeometry(*column).rect;
  EXPECT_TRUE(frame.place);
  EXPECT_TRUE(frame.visible);
  EXPECT_EQ(frame.parent, rows[1]->Panel);
  // The bars are 2 pixels thick and lie inside the tile's edges: top, bottom, left, right.
  EXPECT_EQ(frame.bars[0], (BoardRect{r.left, r.top, r.width, 2}));
  EXPECT_EQ(frame.bars[1], (BoardRect{r.left, r.top + r.height - 2, r.width, 2}));
  EXPECT_EQ(frame.bars[2], (BoardRect{r.left, r.top, 2, r.height}));
  EXPECT_EQ(frame.bars[3], (BoardRect{r.left + r.width - 2, r.top, 2, r.height}));

  board.ShowSelectionFrame();
  EXPECT_EQ(view.FramePlacements(), 0u) << "no current node: the frame stays as it is";
  board.Click(*column, 10'000);
  board.ShowSelectionFrame();
  EXPECT_TRUE(view.Frame().visible);
  EXPECT_EQ(view.Frame().parent, rows[1]->Panel);
  // The root is an ancestor of the column, so this click counts only because it comes 10 seconds
  // later, past the hold time.
  board.Click(*tree.Root(), 20'000);
  board.ShowSelectionFrame();
  EXPECT_FALSE(view.Frame().visible);
  const size_t placements = view.FramePlacements();
  board.ShowSelectionFrame();
  EXPECT_EQ(view.FramePlacements(), placements) << "hidden bars are left alone";

  // The row under the frame goes: the bars come off it first.
  board.Click(*column, 30'000);
  board.ShowSelectionFrame();
  // Deleting the row deletes the column and the panel that carries the bars, so the frame must
  // lose its parent without waiting for another ShowSelectionFrame.
  std::unique_ptr<TWinHTTP>(rows[1]).reset();
  EXPECT_EQ(view.Frame().parent, nullptr);
  EXPECT_FALSE(view.Frame().visible);
  EXPECT_EQ(view.UnknownControls(), 0u);
}

// A click on an ancestor of the current tile is ignored for about two seconds: 1999 ms is still
// held, 2100 ms is not. Another row or a child is taken at once.
TEST_F(BoardScrollTest, ClicksWithinTheHoldTimeKeepTheTileAgainstItsAncestors) {
  TWinHTTP* page = rows[0];
  TWinHTTP* image = TWinHTTP::Create(*page, 0, "", false, "", "image");
  TWinHTTP* line = TWinHTTP::Create(*image, 0, "", false, "", "line");
  struct Click {
    TWinHTTP* node;
    int64_t at;
    TWinHTTP* current;
  };
  struct Case {
    const char* name;
    std::vector<Click> clicks;
  };
  // In the last case the click at 1500 is held. The one at 2100 comes just 600 ms after it but
  // 2100 ms after the image's, and so it counts.
  const Case cases[] = {
      {"row panel after the image", {{image, 0, image}, {page, 1500, image}, {page, 2500, page}}},
      {"the board after a line", {{line, 0, line}, {tree.Root(), 1999, line}}},
      {"another row at once", {{image, 0, image}, {rows[1], 100, rows[1]}}},
      {"a child at once", {{page, 0, page}, {image, 1, image}}},
      {"a held click does not restart the hold",
       {{image, 0, image}, {page, 1500, image}, {page, 2100, page}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new board for each case has no current node and no earlier click that could hold back the
    // first one.
    Board fresh(tree, view);
    for (const Click& click : c.clicks) {
      fresh.Click(*click.node, click.at);
      EXPECT_EQ(fresh.CurrentNode(), click.current) << click.at;
    }
  }
}

// The context node has a shorter hold: at 900 ms the row does not replace its image, at 1100 ms it
// does. The Take methods return the node and clear it, so a second call gives null.
TEST_F(BoardScrollTest, ContextAndDoubleClickedNodesAreTakenOnce) {
  TWinHTTP* image = TWinHTTP::Create(*rows[0], 0, "", false, "", "image");
  board.ContextClick(*image, 0);
  board.ContextClick(*rows[0], 900);
  EXPECT_EQ(board.ContextNode(), image) << "within 1000 ms";
  board.ContextClick(*rows[0], 1100);
  EXPECT_EQ(board.TakeContextNode(), rows[0]);
  EXPECT_EQ(board.TakeContextNode(), nullptr);
  board.DoubleClick(*image);
  EXPECT_EQ(board.TakeDoubleClickedNode(), image);
  EXPECT_EQ(board.TakeDoubleClickedNode(), nullptr);
  EXPECT_EQ(board.CurrentNode(), nullptr) << "neither moves the current node";
}

// Deleting the image deletes its line too, so the current node goes although it was not the node
// deleted directly.
TEST_F(BoardScrollTest, DestroyedNodesLeaveTheCursors) {
  TWinHTTP* image = TWinHTTP::Create(*rows[0], 0, "", false, "", "image");
  TWinHTTP* line = TWinHTTP::Create(*image, 0, "", false, "", "line");
  board.Click(*line, 0);
  board.ContextClick(*image, 0);
  board.DoubleClick(*image);
  std::unique_ptr<TWinHTTP>(image).reset();
  EXPECT_EQ(board.CurrentNode(), nullptr);
  EXPECT_EQ(board.ContextNode(), nullptr);
  EXPECT_EQ(board.DoubleClickedNode(), nullptr);
  board.Click(*rows[1], 10'000);
  std::unique_ptr<TWinHTTP>(rows[2]).reset();
  EXPECT_EQ(board.CurrentNode(), rows[1]) << "another node's destruction leaves it";
}

// Returns the current node and moves the cursor on before the caller bins it. The cursor goes to
// the next shown sibling; if the siblings after it are all binned, the search back ends on the
// node itself, which is not binned yet. With no sibling after it, the cursor becomes null.
TEST_F(BoardScrollTest, TakeCurrentForDeleteSkipsBinnedSiblings) {
  struct Case {
    const char* name;
    std::set<int> binned;
    int current;
    int next;  // -1: none
  };
  const Case cases[] = {
      {"next sibling", {}, 1, 2},
      {"over a binned sibling", {2}, 1, 3},
      {"back when all after it are binned", {2, 3, 4, 5}, 1, 1},
      {"back over binned siblings", {1, 2, 3, 4, 5}, 0, 0},
      {"the last one", {}, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart(c.binned);
    board.Click(*rows[c.current], 1'000'000);
    EXPECT_EQ(board.TakeCurrentForDelete(), rows[c.current]);
    EXPECT_EQ(Index(board.CurrentNode()), c.next);
  }
}

// The two steps of a delete together. Taking row 4 leaves the cursor on it, and binning it then
// moves the cursor back to row 3, the nearest shown sibling.
TEST_F(BoardScrollTest, DeleteKeyLeavesTheCurrentNodeOnAShownSibling) {
  board.Click(*rows[4], 0);
  ASSERT_TRUE(tree.MoveToBin(rows[5]));
  TWinHTTP* taken = board.TakeCurrentForDelete();
  ASSERT_EQ(taken, rows[4]);
  EXPECT_EQ(board.CurrentNode(), rows[4]) << "its only shown sibling after it is itself";
  ASSERT_TRUE(tree.MoveToBin(taken));
  EXPECT_EQ(board.CurrentNode(), rows[3]);
}

}  // namespace
}  // namespace glanoir
