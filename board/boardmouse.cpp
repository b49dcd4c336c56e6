// The mouse on tiles and the cursors it sets: current, context and double-clicked node.
#include "board/board.h"
#include "engine/objhttp.h"

namespace glanoir {

namespace {

bool IsAncestorOf(const TWinHTTP& node, const TWinHTTP* of) {
  if (of == nullptr) return false;
  for (const TWinHTTP* up = of->Parent(); up != nullptr; up = up->Parent()) {
    if (up == &node) return true;
  }
  return false;
}

// A click reaches the panel under a tile after the tile itself: within the hold time it
// must not take the cursor from the tile up to its page.
bool Held(const TWinHTTP& node, const TWinHTTP* cursor, const std::optional<int64_t>& since,
          int64_t now_ms, int64_t hold_ms) {
  return since.has_value() && now_ms - *since < hold_ms && IsAncestorOf(node, cursor);
}

}  // namespace

void Board::Click(TWinHTTP& node, int64_t now_ms) {
  if (Held(node, current_, last_click_ms_, now_ms, kClickHoldMs)) return;
  current_ = &node;
  last_click_ms_ = now_ms;
}

void Board::ContextClick(TWinHTTP& node, int64_t now_ms) {
  if (Held(node, context_, last_context_click_ms_, now_ms, kContextClickHoldMs)) return;
  context_ = &node;
  last_context_click_ms_ = now_ms;
}

void Board::DoubleClick(TWinHTTP& node) { double_clicked_ = &node; }

TWinHTTP* Board::StepOffBinned(TWinHTTP& node) {
  TWinHTTP* step = node.NextSibling();
  while (step != nullptr && step->InBin && step->NextSibling() != nullptr) {
    step = step->NextSibling();
  }
  while (step != nullptr && step->InBin) step = step->base.Prev();
  return step;
}

TWinHTTP* Board::TakeCurrentForDelete() {
  TWinHTTP* taken = current_;
  if (taken != nullptr) current_ = StepOffBinned(*taken);
  return taken;
}

TWinHTTP* Board::TakeContextNode() {
  TWinHTTP* taken = context_;
  context_ = nullptr;
  return taken;
}

TWinHTTP* Board::TakeDoubleClickedNode() {
  TWinHTTP* taken = double_clicked_;
  double_clicked_ = nullptr;
  return taken;
}

}  // namespace glanoir
