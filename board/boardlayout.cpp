// Layout: columns inside their page's row, rows one below the other, and the geometry of
// a tile for the selection frame.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "board/board.h"
#include "engine/objhttp.h"

namespace glanoir {

namespace {

// Sums of heights and widths of a huge tree must not wrap around.
int32_t Clamp32(int64_t value) {
  // Callers widen the first operand to 64 bits, so the sum itself cannot overflow before it is
  // clamped here.
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

TWinHTTP* PreviousNotInBin(const TWinHTTP& node) {
  // Binned siblings are stepped over, so they leave no gap; null means the node comes first.
  TWinHTTP* previous = node.base.Prev();
  while (previous != nullptr && previous->InBin) previous = previous->base.Prev();
  return previous;
}

BoardRect Geometry(const TWinHTTP& node) { return {node.Left, node.Top, node.Width, node.Height}; }

constexpr int32_t kFrameBar = 2;

}  // namespace

// Stacks the label, one line per child and then the picture. The result says whether the column's
// rectangle changed or its row had to grow, which decides if LayoutColumnsFrom goes on.
bool Board::LayoutColumn(TWinHTTP& node) {
  const int32_t line = LineHeight();
  const BoardRect before = Geometry(node);
  if (const TWinHTTP* previous = PreviousNotInBin(node)) {
    // One pixel separates columns: after one at 0 with width 120, the next starts at 121.
    node.Left = Clamp32(int64_t{previous->Left} + previous->Width + 1);
  } else {
    node.Left = 0;
  }
  node.Top = line + 1;
  node.Width = HasPicture(node) ? node.Thumbnail.Width() : kColumnWidthWithoutPicture;
  if (BoardControl* label = node.Label) {
    SetBounds(label, {node.Left, node.Top, node.Width, label->height});
  }
  // With a line height of 13, Top is 14 and the first child's line is at 28. Two children bring y
  // to 56, where the image goes, and a picture 90 high ends the column at 147. Height is therefore
  // measured from the row's top and includes Top.
  int64_t y = int64_t{line} + node.Top + 1;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (BoardControl* label = child->Label) {
      SetBounds(label, {node.Left, Clamp32(y), node.Width, label->height});
    }
    // A child without a label still takes up its line.
    y += line + 1;
  }
  if (BoardControl* image = node.ImageControl) {
    SetBounds(image, {node.Left, Clamp32(y), image->width, image->height});
    SetVisible(image, !HiddenInBin(node));
  }
  if (HasPicture(node)) y += node.Thumbnail.Height() + 1;
  node.Height = Clamp32(y);
  bool moved = Geometry(node) != before;
  TWinHTTP* row = node.Parent();
  // A column can only make its row taller; a shorter column does not shrink it.
  if (row != nullptr && row->Height < node.Height) {
    row->Height = node.Height;
    moved = true;
  }
  return moved;
}

bool Board::LayoutRow(TWinHTTP& node) {
  const BoardRect before = Geometry(node);
  bool moved = false;
  if (node.InBin != node.BinShown) {
    // Hidden when it has just gone to the bin, shown when it has come back.
    SetVisible(node.Panel, node.InBin == 0);
    // Remembers the state last applied, so the panel is switched once per move into or out of the
    // bin.
    node.BinShown = node.InBin;
    moved = true;
  }
  if (const TWinHTTP* previous = PreviousNotInBin(node)) {
    node.Top = Clamp32(int64_t{previous->Top} + previous->Height + 1);
  } else {
    node.Top = 1;
  }
  node.Left = 1;
  // Columns run from left to right, so the right edge of the last one gives the width. This needs
  // the columns to be laid out before the row.
  if (const TWinHTTP* last = node.base.Last()) {
    node.Width = Clamp32(int64_t{last->Left} + last->Width);
  } else if (node.Label != nullptr) {
    node.Width = std::max(node.Width, node.Label->width);
  }
  node.Width = std::max(node.Width, kRowMinWidth);
  node.Height = std::max(node.Height, kRowMinHeight);
  if (BoardControl* panel = node.Panel) {
    // The panel keeps its own top; the row's new Top is not copied to it here.
    SetBounds(panel, {node.Left, panel->top, node.Width, node.Height});
  }
  if (TWinHTTP* root = tree_.Root()) {
    const int32_t right = Clamp32(int64_t{node.Left} + node.Width);
    if (root->Width < right) {
      root->Width = right;
      WidenBoardPanel(root->Width);
    }
    const int32_t bottom = Clamp32(int64_t{node.Top} + node.Height);
    if (root->Height < bottom) {
      root->Height = bottom;
      // Growth of the root's height counts as a move, so LayoutRowsFrom goes on to the next row;
      // growth of its width does not.
      moved = true;
    }
  }
  return moved || Geometry(node) != before;
}

void Board::WidenBoardPanel(int32_t width) {
  if (board_panel_ == nullptr || board_panel_->width >= width) return;
  // Doubling keeps the number of resizes small; a panel without width starts at one pixel.
  int64_t wider = std::max(board_panel_->width, 1);
  while (wider < width) wider *= 2;
  // A panel 800 wide that needs 1700 goes to 1600 and then 3200. The doubling is done in 64 bits
  // and clamped here.
  SetBounds(board_panel_,
            {board_panel_->left, board_panel_->top, Clamp32(wider), board_panel_->height});
}

void Board::LayoutColumnsFrom(TWinHTTP& node) {
  (void)LayoutColumn(node);
  // A column takes its place from the one before it, so the walk ends at the first that reports no
  // change. The result for the starting node is ignored, so its next sibling is laid out in any
  // case.
  for (TWinHTTP* next = node.NextSibling(); next != nullptr && LayoutColumn(*next);
       next = next->NextSibling()) {
  }
}

void Board::LayoutRowsFrom(TWinHTTP& node) {
  (void)LayoutRow(node);
  for (TWinHTTP* next = node.NextSibling(); next != nullptr && LayoutRow(*next);
       next = next->NextSibling()) {
  }
}

void Board::Relayout(TWinHTTP& node) {
  if (!running_) return;
  TWinHTTP* at = &node;
  while (at->Depth > 2) at = at->Parent();  // a line moves its column
  if (at->IsRoot()) {
    // Columns come before their row, since they set its height and width, and rows go from top to
    // bottom because each starts below the previous one.
    for (TWinHTTP* row = at->FirstChild(); row != nullptr; row = row->NextSibling()) {
      for (TWinHTTP* column = row->FirstChild(); column != nullptr;
           column = column->NextSibling()) {
        (void)LayoutColumn(*column);
      }
      (void)LayoutRow(*row);
    }
    return;
  }
  if (at->Depth == 2) {
    LayoutColumnsFrom(*at);
    // The columns may have changed the row's size, so the row and those below it follow.
    at = at->Parent();
  }
  LayoutRowsFrom(*at);
}

TileBox Board::TileGeometry(const TWinHTTP& node) const {
  TileBox box;
  box.container = node.Panel;
  if (node.Depth >= 3) {
    if (node.Label != nullptr) box.rect = node.Label->Bounds();
  } else if (node.Depth == 2) {
    // Height includes Top, so a column with Top 14 and Height 147 has a tile 133 high.
    box.rect = {node.Left, node.Top, node.Width, node.Height - node.Top};
  } else if (node.Panel != nullptr) {
    // A row fills its own panel, so its rectangle starts at that panel's origin.
    box.rect = {0, 0, node.Panel->width, node.Panel->height};
  }
  return box;
}

SelectionFrameBars SelectionFrame(const Board& board, const TWinHTTP* node) {
  SelectionFrameBars frame;
  if (node == nullptr) return frame;
  frame.set_visibility = true;
  frame.visible = !node->IsRoot();
  if (node->IsRoot()) return frame;
  const TileBox box = board.TileGeometry(*node);
  const BoardRect& r = box.rect;
  frame.place = true;
  frame.parent = box.container;
  // The bars lie inside the tile: for a rectangle at 0, 14 of 120 by 133, the bottom bar starts at
  // y 145 and the right one at x 118.
  frame.bars = {BoardRect{r.left, r.top, r.width, kFrameBar},
                BoardRect{r.left, r.top + r.height - kFrameBar, r.width, kFrameBar},
                BoardRect{r.left, r.top, kFrameBar, r.height},
                BoardRect{r.left + r.width - kFrameBar, r.top, kFrameBar, r.height}};
  return frame;
}

void Board::ShowSelectionFrame() {
  if (!running_) return;
  const SelectionFrameBars frame = SelectionFrame(*this, current_);
  const bool visibility_changes = frame.set_visibility && frame.visible != frame_visible_;
  // A placed frame is sent on each call, even at an unchanged position, while a request that only
  // hides it is sent once.
  if (!frame.place && !visibility_changes) return;
  view_.PlaceSelectionFrame(frame);
  // DestroyControl compares against this to take the frame off before its parent goes.
  if (frame.place) frame_parent_ = frame.parent;
  if (frame.set_visibility) frame_visible_ = frame.visible;
}

}  // namespace glanoir
