// The thumbnail board: one row per page of the root, one column per child of a page,
// laid out, scrolled and refreshed from the hunt tree, with the cursors (current,
// context, double-clicked node, first visible row) that the window's commands act on.
// All of it runs on the main thread under the command lock; the view gives it a face.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/boardview.h"
#include "engine/ports.h"

namespace glanoir {

class HuntTree;

enum class ScrollCode : uint8_t {
  kLineUp,
  kLineDown,
  kPageUp,
  kPageDown,
  kPosition,
  kTrack,
  kTop,
  kBottom,
  kEndScroll,
};

// The control that holds a tile and the tile's rectangle inside it.
struct TileBox {
  const BoardControl* container = nullptr;
  BoardRect rect;
};

class Board final : public BoardPort {
 public:
  static constexpr int32_t kRowMinWidth = 50;
  static constexpr int32_t kRowMinHeight = 40;
  static constexpr int32_t kColumnWidthWithoutPicture = 50;
  static constexpr int32_t kNewLabelWidth = 100;
  static constexpr int32_t kProgressWidthWithoutLabel = 8;
  static constexpr int32_t kRoomBelowLastRow = 100;
  static constexpr int64_t kClickHoldMs = 2000;
  static constexpr int64_t kContextClickHoldMs = 1000;

  // Both must outlive the board. Nothing happens until InitBoard.
  Board(HuntTree& tree, BoardView& view);
  // Shuts down if still running.
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Makes the board panel and, around it, the root with its hidden "Racine" label, and
  // starts hearing the tree's notifications. A second call does nothing.
  void InitBoard();
  // Destroys every control, forgets every cursor and stops hearing the tree; the board
  // does nothing afterwards. For the window's close, before the tree goes.
  void Shutdown();
  [[nodiscard]] bool Running() const { return running_; }

  // Creates the node's missing controls and lays the board out from it (not the root).
  void MakeTile(TWinHTTP& node);
  // Destroys the node's own controls (a page's row panel included, never a shared one).
  void DestroyTile(TWinHTTP& node);
  // Places the rows and columns that a change at the node affects.
  void Relayout(TWinHTTP& node);
  // Makes missing tiles, updates progress bars, visibility, cursors and colours of the
  // subtree; for the root, then the scroll bars.
  void RefreshTree(TWinHTTP& node);
  // Shows, moves or removes the node's progress bar and frees its finished download.
  // Away from the main thread it only frees a finished download, with progress bars off.
  void UpdateProgress(TWinHTTP& node);

  // Lays the whole board out, moves the first visible row and places the rows again.
  // Returns the position the vertical bar shows afterwards.
  int32_t ScrollVertical(ScrollCode code, int32_t position);
  // Shifts the board panel left by the position.
  void ScrollHorizontal(int32_t position);
  // Gives the board panel the height of its container.
  void ResizeBoard();

  // The container and rectangle of the node's tile; an empty box without controls.
  [[nodiscard]] TileBox TileGeometry(const TWinHTTP& node) const;
  // Applies SelectionFrame of the current node through the view (the periodic refresh).
  void ShowSelectionFrame();

  // Mouse on a tile bound to the node, with a millisecond clock value.
  void Click(TWinHTTP& node, int64_t now_ms);
  void ContextClick(TWinHTTP& node, int64_t now_ms);
  void DoubleClick(TWinHTTP& node);
  // Sets the context node directly (the window's own panels open the menu for the root).
  void SetContextNode(TWinHTTP* node) { context_ = node; }

  // Returns the current node and moves the current node to the nearest sibling after it
  // that is not in the bin (or before it, when all after it are).
  [[nodiscard]] TWinHTTP* TakeCurrentForDelete();
  // Return that node and clear it.
  [[nodiscard]] TWinHTTP* TakeContextNode();
  [[nodiscard]] TWinHTTP* TakeDoubleClickedNode();

  [[nodiscard]] TWinHTTP* CurrentNode() const { return current_; }
  [[nodiscard]] TWinHTTP* ContextNode() const { return context_; }
  [[nodiscard]] TWinHTTP* DoubleClickedNode() const { return double_clicked_; }
  [[nodiscard]] TWinHTTP* FirstVisibleRow() const { return first_visible_; }

  // The "Affichage" check box: thumbnails get an image control only while it is checked.
  [[nodiscard]] bool CheckBoxAffichage() const { return display_; }
  void SetCheckBoxAffichage(bool checked) { display_ = checked; }

  [[nodiscard]] const BoardScrollBar& VerticalBar() const { return vertical_; }
  [[nodiscard]] const BoardScrollBar& HorizontalBar() const { return horizontal_; }
  [[nodiscard]] const BoardControl* BoardPanel() const { return board_panel_; }
  // The root label's height, or the view's line height without it.
  [[nodiscard]] int32_t LineHeight() const;
  [[nodiscard]] size_t ControlCount() const { return controls_.size(); }

  // BoardPort.
  void TileMade(TWinHTTP& node) override;
  void NodeGone(TWinHTTP& node) override;
  void NodeBinned(TWinHTTP& node) override;
  void LayoutFrom(TWinHTTP* node) override;
  void DropImageControl(TWinHTTP& node) override;
  void PrefixSet(TWinHTTP& node, const std::string& prefix) override;

 private:
  // A node being refreshed, so that its destruction in the middle is noticed.
  struct Watch {
    TWinHTTP* node = nullptr;
    bool gone = false;
    TWinHTTP* next = nullptr;  // once gone: the sibling to go on with
  };
  class WatchScope {
   public:
    WatchScope(Board& board, TWinHTTP& node) : board_(board) {
      watch_.node = &node;
      board_.watches_.push_back(&watch_);
    }
    ~WatchScope() { std::erase(board_.watches_, &watch_); }
    WatchScope(const WatchScope&) = delete;
    WatchScope& operator=(const WatchScope&) = delete;
    [[nodiscard]] const Watch& watch() const { return watch_; }

   private:
    Board& board_;
    Watch watch_;
  };

  // Controls (board.cpp). A control made while `self` went is destroyed again: null.
  BoardControl* NewControl(BoardControl&& proto, const Watch* self, const char* refused,
                           const char* crashed);
  void DestroyControl(BoardControl*& control);
  void Changed(BoardControl& control) { view_.ControlChanged(control); }
  void SetBounds(BoardControl* control, const BoardRect& rect);
  void SetVisible(BoardControl* control, bool visible);
  void SetParent(BoardControl* control, BoardControl* parent);
  void SetColour(BoardControl* control, uint32_t colour);
  void SetFailure(BoardControl* control, const std::string& failure);
  void SetCursor(BoardControl* control, int16_t cursor);
  void SetCaption(BoardControl* control, const std::string& caption, bool fit_width);
  void ForgetControls(TWinHTTP& node);
  bool OnMainThread() const;
  // Detaches and hides the selection frame (its control goes, or the board stops).
  void TakeFrameOff();

  // Tiles (boardtile.cpp). Each returns early once `self` (the node) went.
  bool MakeLabel(TWinHTTP& node, const Watch& self);
  void MakeRowPanel(TWinHTTP& node, const Watch& self);
  void MakeColumnControls(TWinHTTP& node, bool label_made, const Watch& self);
  void RefreshNode(TWinHTTP& node, const Watch& self);
  void RefreshChildren(TWinHTTP& node, const Watch& self);
  void PlaceProgressBar(TWinHTTP& node, int64_t received, int64_t expected, const Watch& self);
  void TakeOffPanel(TWinHTTP& node, const BoardControl& panel);
  static bool HasPicture(const TWinHTTP& node);
  static bool HiddenInBin(const TWinHTTP& node);

  // Layout (boardlayout.cpp).
  bool LayoutColumn(TWinHTTP& node);
  bool LayoutRow(TWinHTTP& node);
  void LayoutColumnsFrom(TWinHTTP& node);
  void LayoutRowsFrom(TWinHTTP& node);
  void WidenBoardPanel(int32_t width);

  // Scrolling (boardscroll.cpp).
  void UpdateScrollBars(bool horizontal, bool vertical);
  void UpdateHorizontalBar();
  void UpdateVerticalBar();
  void SeekFirstVisible(int32_t y);

  // Cursors (boardmouse.cpp).
  static TWinHTTP* StepOffBinned(TWinHTTP& node);

  HuntTree& tree_;
  BoardView& view_;
  bool running_ = false;
  bool display_ = true;
  std::unordered_map<const BoardControl*, std::unique_ptr<BoardControl>> controls_;
  BoardControl* board_panel_ = nullptr;
  TWinHTTP* first_visible_ = nullptr;
  TWinHTTP* current_ = nullptr;
  TWinHTTP* context_ = nullptr;
  TWinHTTP* double_clicked_ = nullptr;
  std::optional<int64_t> last_click_ms_;
  std::optional<int64_t> last_context_click_ms_;
  BoardScrollBar vertical_;
  BoardScrollBar horizontal_;
  const BoardControl* frame_parent_ = nullptr;
  bool frame_visible_ = false;
  std::vector<Watch*> watches_;
};

// The selection frame around the node's tile (the current node, from the periodic
// refresh): nothing to do without a node; hidden for the root; otherwise four 2-pixel
// bars along the edges of TileGeometry, on its container, and shown.
[[nodiscard]] SelectionFrameBars SelectionFrame(const Board& board, const TWinHTTP* node);

}  // namespace glanoir
