// Tiles: making and destroying a node's controls, the periodic refresh of a subtree and
// the progress bars of downloads.
#include <string>
#include <utility>

#include "board/board.h"
#include "engine/http.h"
#include "engine/nodeops.h"
#include "engine/objhttp.h"
#include "support/console.h"

namespace glanoir {

namespace {

std::string RowCaption(const TWinHTTP& node) {
  return std::to_string(node.FolderNumber) + ":" + node.Url + "<" + node.LinkText + ">";
}

std::string ColumnCaption(const TWinHTTP& node) { return node.Url + " |"; }

}  // namespace

bool Board::HasPicture(const TWinHTTP& node) { return node.Thumbnail.Has(); }

bool Board::HiddenInBin(const TWinHTTP& node) {
  // The lines of a binned column go with it, although they are not binned themselves.
  for (const TWinHTTP* up = &node; up != nullptr && up->Depth >= 2; up = up->Parent()) {
    if (up->InBin) return true;
  }
  return false;
}

void Board::MakeTile(TWinHTTP& node) {
  if (!running_ || node.IsRoot()) return;
  WatchScope scope(*this, node);
  const Watch& self = scope.watch();
  if (const TWinHTTP* parent = node.Parent()) node.ControlOwner = parent->ControlOwner;
  const bool label_made = node.Label == nullptr && MakeLabel(node, self);
  if (self.gone) return;
  if (node.Depth == 1) {
    MakeRowPanel(node, self);
    if (self.gone) return;
    if (!label_made) SetCaption(node.Label, RowCaption(node), true);
  } else {
    MakeColumnControls(node, label_made, self);
    if (self.gone) return;
  }
  SetParent(node.Label, node.Panel);
  Relayout(node);
  // A binned tile below a page stays hidden: the refresh would hide it at once.
  SetVisible(node.Label, node.Depth == 1 || !HiddenInBin(node));
}

bool Board::MakeLabel(TWinHTTP& node, const Watch& self) {
  BoardControl label;
  label.kind = BoardControlKind::kLabel;
  label.parent = node.Panel;
  label.node = &node;
  label.height = LineHeight();
  if (node.Depth == 1) {
    label.caption = RowCaption(node);
    label.width = view_.TextWidth(label.caption);
  } else {
    label.caption = ColumnCaption(node);
    label.right_justified = true;
    label.width = kNewLabelWidth;
    // A prefix given before the tile existed (a hunt file) shows as a later one would.
    label.hint = node.FilePrefix.empty() ? node.Url : PrefixedHint(node.FilePrefix, node.Url);
  }
  BoardControl* made =
      NewControl(std::move(label), &self, "échec creation label\n", "échec creation label\n");
  if (self.gone) return false;
  node.Label = made;
  return made != nullptr;
}

void Board::MakeRowPanel(TWinHTTP& node, const Watch& self) {
  if (node.Panel != nullptr) return;
  BoardControl panel;
  panel.kind = BoardControlKind::kRowPanel;
  panel.parent = board_panel_;
  panel.top = 1;
  panel.width = kRowMinWidth;
  panel.min_width = kRowMinWidth;
  panel.node = &node;
  BoardControl* made =
      NewControl(std::move(panel), &self, "échec creation panel\n", "crash creation panel\n");
  if (self.gone) return;
  node.Panel = made;
}

void Board::MakeColumnControls(TWinHTTP& node, bool label_made, const Watch& self) {
  const TWinHTTP* parent = node.Parent();
  node.Panel = parent != nullptr ? parent->Panel : nullptr;
  // The caption follows the address, which becomes a file's path once the image is filed.
  if (!label_made) SetCaption(node.Label, ColumnCaption(node), false);
  if (!HasPicture(node) || node.ImageControl != nullptr || !display_) return;
  BoardControl image;
  image.kind = BoardControlKind::kImage;
  image.parent = node.Panel;
  image.node = &node;
  // The tile holds no pixels of its own: the view draws it from the thumbnail cache,
  // whose budget all decoded thumbnails share.
  image.picture = node.Thumbnail.Ref();
  image.width = node.Thumbnail.Width();
  image.height = node.Thumbnail.Height();
  BoardControl* made =
      NewControl(std::move(image), &self, "échec creation timage\n", "échec creation timage\n");
  if (self.gone) return;
  node.ImageControl = made;
  if (made != nullptr) SetColour(node.Label, node.Colour);
}

void Board::DestroyTile(TWinHTTP& node) {
  if (!running_) return;
  DestroyControl(node.ProgressBar);
  DestroyControl(node.ImageControl);
  DestroyControl(node.Label);
  if (node.Depth <= 1) {
    // A page's row panel, the board panel for the root. The nodes below normally went
    // first; any still there must not keep pointing at it.
    if (node.Panel != nullptr) TakeOffPanel(node, *node.Panel);
    DestroyControl(node.Panel);
  } else {
    node.Panel = nullptr;  // the page's, which stays
  }
}

void Board::TakeOffPanel(TWinHTTP& node, const BoardControl& panel) {
  for (TWinHTTP* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
    for (BoardControl* control :
         {child->Panel, child->Label, child->ImageControl, child->ProgressBar}) {
      if (control != nullptr && control->parent == &panel) {
        control->parent = nullptr;
        control->visible = false;
        Changed(*control);
      }
    }
    if (child->Panel == &panel) child->Panel = nullptr;
    TakeOffPanel(*child, panel);
  }
}

// ---- refresh ----

void Board::RefreshTree(TWinHTTP& node) {
  tree_.AssertLocked();
  if (!running_) return;
  WatchScope scope(*this, node);
  RefreshNode(node, scope.watch());
  if (!scope.watch().gone && running_ && node.IsRoot()) UpdateScrollBars(true, true);
}

void Board::RefreshNode(TWinHTTP& node, const Watch& self) {
  MakeTile(node);
  if (self.gone) return;
  // A bar may outlive a record that someone else collected.
  if (node.Download != nullptr || node.ProgressBar != nullptr) UpdateProgress(node);
  if (self.gone) return;
  if (node.Depth >= 2) {
    const bool shown = !HiddenInBin(node);
    SetVisible(node.Label, shown);
    SetVisible(node.ImageControl, shown);
  }
  SetCursor(node.Label, node.WalkCursor);
  if (node.Depth == 1) SetCursor(node.Panel, node.WalkCursor);
  SetCursor(node.ImageControl, node.WalkCursor);
  SetColour(node.Label, node.Colour);
  // The reason shows while the tile is red; the other colours keep their plain hint.
  SetFailure(node.Label, node.Colour == kStateFailed ? node.FailureText : std::string());
  RefreshChildren(node, self);
}

void Board::RefreshChildren(TWinHTTP& node, const Watch& self) {
  size_t visited = 0;
  for (TWinHTTP* child = node.FirstChild(); child != nullptr;) {
    if (++visited > node.ChildCount()) {
      MainConsole.Print("dépassement rafraichir\n");
      return;
    }
    WatchScope scope(*this, *child);
    RefreshNode(*child, scope.watch());
    if (self.gone || !running_) return;
    if (scope.watch().gone) {
      --visited;  // it no longer counts among the children either
      child = scope.watch().next;
    } else {
      child = child->NextSibling();
    }
  }
}

// ---- progress bars ----

void Board::UpdateProgress(TWinHTTP& node) {
  if (!running_) return;
  const bool main_thread = OnMainThread();
  const std::shared_ptr<Http> record = node.Download;
  if (!tree_.Settings().progress_bars) {
    // A bar made before the setting was turned off would otherwise stay for good.
    if (main_thread) DestroyControl(node.ProgressBar);
    if (record != nullptr && record->Finished.load()) node.Download.reset();
    return;
  }
  if (!main_thread) return;
  if (record == nullptr) {
    DestroyControl(node.ProgressBar);
    return;
  }
  const bool finished = record->Finished.load();
  if (node.ProgressBar == nullptr && finished) {
    node.Download.reset();
    return;
  }
  const int64_t received = record->Received.load();
  const int64_t expected = record->Expected.load();
  // A failed transfer ends with the counts apart; its bar goes all the same, and the
  // record with the next refresh.
  if (received != expected && !finished) {
    WatchScope scope(*this, node);
    PlaceProgressBar(node, received, expected, scope.watch());
  } else {
    DestroyControl(node.ProgressBar);
  }
}

void Board::PlaceProgressBar(TWinHTTP& node, int64_t received, int64_t expected,
                             const Watch& self) {
  const int32_t line = LineHeight();
  // Under the tile's caption. A page's Top is its place on the board, not in its panel.
  BoardRect rect{node.Left, (node.Depth == 1 ? 0 : node.Top) + line, kProgressWidthWithoutLabel,
                 line};
  if (node.Label != nullptr) {
    rect = {node.Label->left, node.Label->top + line, node.Label->width, line};
  }
  if (node.ProgressBar == nullptr) {
    BoardControl bar;
    bar.kind = BoardControlKind::kProgressBar;
    bar.parent = node.Panel;
    bar.node = &node;
    BoardControl* made = NewControl(std::move(bar), &self, "échec creation progress bar\n",
                                    "crash creation progress bar\n");
    if (self.gone) return;
    node.ProgressBar = made;
    if (made == nullptr) return;
  }
  BoardControl& bar = *node.ProgressBar;
  if (bar.position != received || bar.maximum != expected) {
    bar.position = received;
    bar.maximum = expected;
    Changed(bar);
  }
  SetBounds(&bar, rect);
  SetVisible(&bar, true);
}

}  // namespace glanoir
