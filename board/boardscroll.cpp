// Scrolling: the rows shown from the first visible row down, the two scroll bars, and
// moving the first visible row.
#include <algorithm>
#include <cstdint>

#include "board/board.h"
#include "engine/objhttp.h"

namespace glanoir {

void Board::UpdateScrollBars(bool horizontal, bool vertical) {
  // Both bars are copied first, so the view hears of a change once, with both bars together, and
  // not at all when the new values equal the old ones.
  const BoardScrollBar old_vertical = vertical_;
  const BoardScrollBar old_horizontal = horizontal_;
  if (horizontal) UpdateHorizontalBar();
  if (vertical) UpdateVerticalBar();
  if (vertical_ != old_vertical || horizontal_ != old_horizontal) {
    view_.ScrollBarsChanged(vertical_, horizontal_);
  }
}

void Board::UpdateHorizontalBar() {
  const TWinHTTP* root = tree_.Root();
  if (root == nullptr) return;
  const BoardSize client = view_.ContainerSize();
  // The maximum never falls below the client width: a root 600 wide in a client of 800 gives a
  // maximum and a page size of 800 each.
  horizontal_.maximum = std::max(root->Width, client.width);
  horizontal_.page_size = client.width;
  horizontal_.large_step = client.width;
  if (board_panel_ != nullptr) {
    SetBounds(board_panel_,
              {board_panel_->left, board_panel_->top, board_panel_->width, client.height});
  }
}

void Board::UpdateVerticalBar() {
  TWinHTTP* root = tree_.Root();
  if (root == nullptr) return;
  if (first_visible_ != nullptr && first_visible_->Parent() != root) {
    first_visible_ = root->FirstChild();  // cannot happen; never trust a stale row
  }
  if (first_visible_ == nullptr) {
    // Only a page's panel is its own: a deeper node shares its page's.
    const TWinHTTP* oldest = tree_.Bin().First();
    if (oldest != nullptr && oldest->Depth == 1) SetVisible(oldest->Panel, false);
    return;
  }
  const int32_t client_height = view_.ContainerSize().height;
  const TWinHTTP* last = root->base.Last();
  // Summed in 64 bits because Top plus Height can pass INT32_MAX on a long board. The clamp brings
  // the sum back into range, and up to the client height when the rows are shorter. `last` cannot
  // be null here, since first_visible_ is a child of the root.
  const int64_t total = int64_t{last->Top} + last->Height + kRoomBelowLastRow;
  vertical_.maximum = static_cast<int32_t>(std::clamp<int64_t>(total, client_height, INT32_MAX));
  vertical_.page_size = client_height;
  TWinHTTP* row = root->FirstChild();
  for (; row != nullptr && row != first_visible_; row = row->NextSibling()) {
    SetVisible(row->Panel, false);
  }
  vertical_.position = first_visible_->Top;
  // Rows are stacked from the top edge of the client area, whatever their Top. With a client
  // height of 250 and rows of 100, y goes 100, 200, 300: the third row crosses the edge and is
  // still shown, the later ones are hidden. A binned row is hidden and adds nothing to y.
  int64_t y = 0;
  for (; row != nullptr; row = row->NextSibling()) {
    if (BoardControl* panel = row->Panel) {
      SetBounds(panel, {panel->left, static_cast<int32_t>(y), panel->width, panel->height});
    }
    const bool visible = row->InBin == 0;
    SetVisible(row->Panel, visible);
    if (visible) y += row->Height;
    if (y > client_height) {
      // Steps past the row just shown, or the loop below would hide it again.
      row = row->NextSibling();
      break;
    }
  }
  for (; row != nullptr; row = row->NextSibling()) SetVisible(row->Panel, false);
}

int32_t Board::ScrollVertical(ScrollCode code, int32_t position) {
  TWinHTTP* root = tree_.Root();
  if (!running_ || root == nullptr) return vertical_.position;
  // The layout runs before first_visible_ and its Top are read, since they decide where each
  // scroll code leads.
  Relayout(*root);
  if (first_visible_ == nullptr) return vertical_.position;
  const int32_t client_height = view_.ContainerSize().height;
  const int32_t top = first_visible_->Top;
  switch (code) {
    case ScrollCode::kLineUp:
      if (TWinHTTP* previous = first_visible_->base.Prev()) first_visible_ = previous;
      break;
    case ScrollCode::kLineDown:
      if (TWinHTTP* next = first_visible_->NextSibling()) first_visible_ = next;
      break;
    case ScrollCode::kPageUp:
      SeekFirstVisible(
          static_cast<int32_t>(std::max<int64_t>(int64_t{top} - client_height, INT32_MIN)));
      break;
    case ScrollCode::kPageDown:
      SeekFirstVisible(
          static_cast<int32_t>(std::min<int64_t>(int64_t{top} + client_height, INT32_MAX)));
      break;
    case ScrollCode::kTop:
      first_visible_ = root->FirstChild();
      break;
    case ScrollCode::kBottom:
      first_visible_ = root->base.Last();
      break;
    case ScrollCode::kPosition:
    case ScrollCode::kTrack:
      SeekFirstVisible(position);
      break;
    case ScrollCode::kEndScroll:
      return vertical_.position;
  }
  // The rows move at once rather than with the next refresh.
  UpdateScrollBars(false, true);
  return vertical_.position;
}

// Stops one row short of the row that reaches y, so a page step keeps some overlap. With Tops 0,
// 100, 200 and 300, going up from 300 to y = 50 takes 200 and 100 and stops before 0; going down
// from 0 to y = 250 takes 100 and 200 and stops before 300. The caller makes sure that
// first_visible_ is not null.
void Board::SeekFirstVisible(int32_t y) {
  // One binned row is passed over at each step; the first step is always taken.
  bool moved = false;
  if (y < first_visible_->Top) {
    for (;;) {
      TWinHTTP* row = first_visible_->base.Prev();
      if (row != nullptr && row->InBin) row = row->base.Prev();
      if (row == nullptr || (moved && !row->InBin && row->Top <= y)) return;
      first_visible_ = row;
      moved = true;
    }
  }
  for (;;) {
    TWinHTTP* row = first_visible_->NextSibling();
    if (row != nullptr && row->InBin) row = row->NextSibling();
    if (row == nullptr || (moved && !row->InBin && row->Top >= y)) return;
    first_visible_ = row;
    moved = true;
  }
}

void Board::ScrollHorizontal(int32_t position) {
  if (!running_) return;
  horizontal_.position = position;
  if (board_panel_ != nullptr) {
    // The panel moves left by the scroll position. INT32_MIN has no positive counterpart in 32
    // bits, so it gets the nearest value instead of an overflow.
    const int32_t left = position == INT32_MIN ? INT32_MAX : -position;
    SetBounds(board_panel_, {left, board_panel_->top, board_panel_->width, board_panel_->height});
  }
}

void Board::ResizeBoard() {
  if (!running_ || board_panel_ == nullptr) return;
  SetBounds(board_panel_, {board_panel_->left, board_panel_->top, board_panel_->width,
                           view_.ContainerSize().height});
}

}  // namespace glanoir
