/*
 * Records what the board tells a view and checks that the calls agree. ControlCreated puts a
 * control in live_ and ControlDestroyed takes it out; a change, destruction or frame that names a
 * control outside live_ raises unknown_. The switches per kind make a creation return false or
 * throw, which leads into the two failure paths of Board::NewControl.
 */
#include "board/boardmemory.h"

#include <algorithm>
#include <stdexcept>

namespace glanoir {

MemoryBoardView::MemoryBoardView(BoardSize container, int32_t line_height, int32_t char_width)
    : container_(container), line_height_(line_height), char_width_(char_width) {}

void MemoryBoardView::Refuse(BoardControlKind kind, bool refuse) {
  refused_.at(Index(kind)) = refuse;
}

void MemoryBoardView::Fail(BoardControlKind kind, bool fail) { failing_.at(Index(kind)) = fail; }

bool MemoryBoardView::ControlCreated(BoardControl& control) {
  // Tested before refusal, so a kind set to both throws. Either way the control stays out of
  // live_.
  if (failing_.at(Index(control.kind))) throw std::runtime_error("no control of that kind");
  if (refused_.at(Index(control.kind))) return false;
  live_.insert(&control);
  return true;
}

void MemoryBoardView::ControlChanged(BoardControl& control) {
  ++changes_;
  if (!IsLive(&control)) ++unknown_;
}

void MemoryBoardView::ControlDestroyed(BoardControl& control) {
  if (live_.erase(&control) == 0) ++unknown_;
}

int32_t MemoryBoardView::TextWidth(const std::string& caption) const {
  // size() counts bytes, so at 6 per byte "Racine" measures 36.
  const int64_t width = static_cast<int64_t>(caption.size()) * char_width_;
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

void MemoryBoardView::ScrollBarsChanged(const BoardScrollBar& vertical,
                                        const BoardScrollBar& horizontal) {
  vertical_ = vertical;
  horizontal_ = horizontal;
}

void MemoryBoardView::PlaceSelectionFrame(const SelectionFrameBars& frame) {
  ++frame_placements_;
  // The two halves are merged separately, so a request that only hides the frame keeps its last
  // position.
  if (frame.place) {
    frame_.parent = frame.parent;
    frame_.bars = frame.bars;
    frame_.place = true;
  }
  if (frame.set_visibility) {
    frame_.visible = frame.visible;
    frame_.set_visibility = true;
  }
  // Checked after the merge, so a parent kept from an earlier placement and destroyed since then
  // counts as well.
  if (frame_.parent != nullptr && !IsLive(frame_.parent)) ++unknown_;
}

size_t MemoryBoardView::LiveCount(BoardControlKind kind) const {
  return static_cast<size_t>(std::count_if(
      live_.begin(), live_.end(), [kind](const BoardControl* c) { return c->kind == kind; }));
}

}  // namespace glanoir
