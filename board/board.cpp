/*
 * Keeps the controls that stand for the tree's nodes and mirrors their changes to the view.
 * InitBoard makes the board panel and the root's label and then registers the board with the tree,
 * whose notifications arrive in the last group of methods; Shutdown undoes all of it. controls_
 * owns the controls, while the nodes, board_panel_ and frame_parent_ hold plain pointers to them,
 * so a control must be destroyed through the steps here that clear those pointers. The setters
 * compare before they write, so setting a value again sends no change to the view.
 */
#include "board/board.h"

#include <utility>

#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/console.h"

namespace glanoir {

Board::Board(HuntTree& tree, BoardView& view) : tree_(tree), view_(view) {}

// A board that is still running calls the view and walks the tree from here, so both must still
// exist.
Board::~Board() { Shutdown(); }

void Board::TakeFrameOff() {
  // Bars placed on no control and hidden.
  SelectionFrameBars off;
  off.place = true;
  off.set_visibility = true;
  view_.PlaceSelectionFrame(off);
  // The record must match what the view was just told; otherwise ShowSelectionFrame would miss a
  // later change of visibility, and the pointer would outlive its control.
  frame_parent_ = nullptr;
  frame_visible_ = false;
}

bool Board::OnMainThread() const {
  // Without a user interface thread (headless) the calling thread is the only one that
  // touches the board.
  return !tree_.ui.is_ui_thread || tree_.ui.IsUiThread();
}

int32_t Board::LineHeight() const {
  const TWinHTTP* root = tree_.Root();
  if (root != nullptr && root->Label != nullptr) return root->Label->height;
  return view_.LineHeight();
}

void Board::InitBoard() {
  if (running_) return;
  running_ = true;
  const BoardSize container = view_.ContainerSize();
  BoardControl panel;
  panel.kind = BoardControlKind::kBoardPanel;
  panel.width = container.width;
  panel.height = container.height;
  panel.visible = true;
  TWinHTTP& root = tree_.MakeRoot();
  panel.node = &root;  // clicks on the board's background designate the root
  // NewControl gives null when the view refuses or throws. The board still runs then: the setters
  // and WidenBoardPanel accept a null control.
  board_panel_ =
      NewControl(std::move(panel), nullptr, "échec creation panel\n", "crash creation panel\n");
  root.Panel = board_panel_;
  root.ControlOwner = board_panel_;
  if (root.Label == nullptr) {
    BoardControl label;
    label.kind = BoardControlKind::kLabel;
    label.parent = board_panel_;
    label.caption = "Racine";
    label.height = view_.LineHeight();
    label.width = view_.TextWidth(label.caption);
    label.node = &root;
    root.Label =
        NewControl(std::move(label), nullptr, "échec creation label\n", "échec creation label\n");
  }
  // Rows made before the board ran were ignored by TileMade, so the first of them is taken here.
  // In an empty tree this stays null and TileMade fills it in with the first row.
  if (first_visible_ == nullptr) first_visible_ = root.FirstChild();
  // Set last, so that the tree gets its board only once the panel and the root's label have been
  // dealt with.
  tree_.board = this;
}

void Board::Shutdown() {
  if (!running_) return;
  // Cleared before anything is destroyed, so that a call coming back during the teardown finds the
  // board stopped and returns early.
  running_ = false;
  if (tree_.board == this) tree_.board = nullptr;
  // The nodes under the root let go of their pointers before the controls are freed below.
  if (TWinHTTP* root = tree_.Root()) ForgetControls(*root);
  if (frame_parent_ != nullptr || frame_visible_) TakeFrameOff();
  // Children before the panels that hold them, the board panel last.
  for (const BoardControlKind kind :
       {BoardControlKind::kProgressBar, BoardControlKind::kImage, BoardControlKind::kLabel,
        BoardControlKind::kRowPanel, BoardControlKind::kBoardPanel}) {
    // The map has no useful order, so each kind gets its own pass. erase returns the next
    // iterator, which keeps the walk valid.
    for (auto it = controls_.begin(); it != controls_.end();) {
      if (it->second->kind == kind) {
        view_.ControlDestroyed(*it->second);
        it = controls_.erase(it);
      } else {
        ++it;
      }
    }
  }
  board_panel_ = nullptr;
  first_visible_ = current_ = context_ = double_clicked_ = nullptr;
  // A refresh still under way sees this at its next check of its watch. A watch marked here for
  // the first time keeps a null next, so there is no sibling to go on with.
  for (Watch* watch : watches_) watch->gone = true;
}

// Only clears the pointers, in the node and everything below it. The controls themselves stay in
// controls_ until Shutdown frees them.
void Board::ForgetControls(TWinHTTP& node) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    ForgetControls(*child);
  }
  node.Panel = node.Label = node.ProgressBar = node.ControlOwner = nullptr;
  node.ImageControl = nullptr;
}

// ---- controls ----

BoardControl* Board::NewControl(BoardControl&& proto, const Watch* self, const char* refused,
                                const char* crashed) {
  try {
    auto owned = std::make_unique<BoardControl>(std::move(proto));
    BoardControl* control = owned.get();
    // The key is the control's own address. The control sits behind a unique_ptr, so a rehash of
    // the map does not move it and nodes can keep the raw pointer.
    auto [it, inserted] = controls_.emplace(control, std::move(owned));
    bool created = false;
    try {
      created = view_.ControlCreated(*control);
    } catch (...) {
      // The view threw, so it is not told of a destruction; the entry just goes, and the outer
      // handler prints the message and returns null.
      controls_.erase(it);
      throw;
    }
    if (!created) {
      controls_.erase(it);
      MainConsole.Print("%s", refused);
      return nullptr;
    }
    // Here the view has accepted the control, so unlike the two failures above this path goes
    // through DestroyControl, which tells the view.
    if (self != nullptr && self->gone) {
      // The view let the tree destroy the node meanwhile.
      DestroyControl(control);
      return nullptr;
    }
    return control;
  } catch (...) {
    MainConsole.Print("%s", crashed);
    return nullptr;
  }
}

// Takes the pointer by reference so that the caller's field is cleared too. A pointer that
// controls_ does not hold is set to null without being read, since the lookup compares addresses
// only.
void Board::DestroyControl(BoardControl*& control) {
  if (control == nullptr) return;
  auto it = controls_.find(control);
  if (it == controls_.end()) {
    control = nullptr;
    return;
  }
  // The frame comes off while its parent still exists, because the view may still have the bars on
  // that control.
  if (frame_parent_ == control) TakeFrameOff();
  if (board_panel_ == control) board_panel_ = nullptr;
  // The view is told before the erase, which frees the control it is handed.
  view_.ControlDestroyed(*control);
  controls_.erase(it);
  control = nullptr;
}

void Board::SetBounds(BoardControl* control, const BoardRect& rect) {
  if (control == nullptr || control->Bounds() == rect) return;
  control->left = rect.left;
  control->top = rect.top;
  control->width = rect.width;
  control->height = rect.height;
  Changed(*control);
}

void Board::SetVisible(BoardControl* control, bool visible) {
  if (control == nullptr || control->visible == visible) return;
  control->visible = visible;
  Changed(*control);
}

void Board::SetParent(BoardControl* control, BoardControl* parent) {
  if (control == nullptr || control->parent == parent || control == parent) return;
  control->parent = parent;
  Changed(*control);
}

void Board::SetColour(BoardControl* control, uint32_t colour) {
  if (control == nullptr || control->colour == colour) return;
  control->colour = colour;
  Changed(*control);
}

void Board::SetFailure(BoardControl* control, const std::string& failure) {
  if (control == nullptr || control->failure == failure) return;
  control->failure = failure;
  Changed(*control);
}

void Board::SetCursor(BoardControl* control, int16_t cursor) {
  if (control == nullptr || control->cursor == cursor) return;
  control->cursor = cursor;
  Changed(*control);
}

void Board::SetCaption(BoardControl* control, const std::string& caption, bool fit_width) {
  if (control == nullptr) return;
  // The new width is measured before the comparison, so a control with the same caption but an
  // outdated width is still updated.
  const int32_t width = fit_width ? view_.TextWidth(caption) : control->width;
  if (control->caption == caption && control->width == width) return;
  control->caption = caption;
  control->width = width;
  Changed(*control);
}

// ---- what the tree tells ----

void Board::TileMade(TWinHTTP& node) {
  if (!running_) return;
  MakeTile(node);
  if (first_visible_ == nullptr && node.Parent() != nullptr && node.Parent()->IsRoot()) {
    first_visible_ = &node;
  }
}

void Board::NodeGone(TWinHTTP& node) {
  // The node is still linked among its siblings here; it leaves them right after.
  for (Watch* watch : watches_) {
    // With siblings A, B and C, the end of A sets its watch's next to B. If B goes too before the
    // refresh resumes, the second branch moves next on to C, so it does not point at a node that
    // has left.
    if (watch->node == &node && !watch->gone) {
      watch->gone = true;
      watch->next = node.NextSibling();
    } else if (watch->gone && watch->next == &node) {
      watch->next = node.NextSibling();
    }
  }
  if (current_ == &node) current_ = nullptr;
  if (context_ == &node) context_ = nullptr;
  if (double_clicked_ == &node) double_clicked_ = nullptr;
  if (first_visible_ == &node) {
    // The following row takes the place; for the last row it is the one before, and for the only
    // row null.
    first_visible_ = node.NextSibling() != nullptr ? node.NextSibling() : node.base.Prev();
  }
  // Watches and cursors are updated above even on a stopped board, since they would otherwise
  // point at a dead node.
  if (!running_) return;
  if (node.IsRoot()) {
    // The tree is going (its children already went): nothing is left to show.
    ForgetControls(node);
    Shutdown();
    return;
  }
  DestroyTile(node);
}

void Board::NodeBinned(TWinHTTP& node) {
  // A null result is kept here, leaving no current node, unlike the first visible row below.
  if (current_ == &node) current_ = StepOffBinned(node);
  if (first_visible_ == &node) {
    // With every row binned, the row stays first: it shows again when it comes back.
    if (TWinHTTP* other = StepOffBinned(node)) first_visible_ = other;
  }
}

void Board::LayoutFrom(TWinHTTP* node) {
  if (!running_) return;
  if (node != nullptr) {
    Relayout(*node);
  } else if (TWinHTTP* root = tree_.Root()) {
    Relayout(*root);
  }
}

void Board::DropImageControl(TWinHTTP& node) {
  if (!running_) {
    // A stopped board holds no controls, so there is nothing to destroy and the pointer is just
    // cleared.
    node.ImageControl = nullptr;
    return;
  }
  DestroyControl(node.ImageControl);
}

void Board::PrefixSet(TWinHTTP& node, const std::string& prefix) {
  if (!running_ || node.Label == nullptr) return;
  // The new hint is built from the old one, and the view is told without a comparison.
  node.Label->hint = PrefixedHint(prefix, node.Label->hint);
  Changed(*node.Label);
}

}  // namespace glanoir
