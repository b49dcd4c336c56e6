// The board painted by one widget. It lies over the board's container and mirrors the
// board's controls (board panel, row panels, labels, thumbnails, progress bars) as plain
// records; a paint draws only the records that cross the area to paint, found through an
// index of each panel's shown records by position, so that a row of a hundred thousand
// tiles costs a paint what a row of a hundred does. It looks and answers the mouse as one
// widget per control would: the later a control came onto its panel, the higher it lies;
// a press reaches the tile, then the panels under it; a double click and a context menu
// stop at the topmost tile; the board panel's own events go to the board panel's widget.
// Cursors, tooltips (the record's hint) and the selection frame are the canvas's too, and
// assistive technologies see the tiles in sight as its accessible children.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "board/boardview.h"
#include "ui/boardindex.h"

class QAccessibleInterface;
class QHelpEvent;

namespace glanoir {

// What the canvas shows of one control.
struct BoardTileState {
  BoardControlKind kind = BoardControlKind::kLabel;
  uint64_t parent = 0;  // 0: the board panel
  BoardRect bounds;
  bool visible = false;
  QString caption;
  QString hint;
  bool right_justified = false;
  uint32_t colour = 0;
  int16_t cursor = 0;
  ThumbnailRef picture;  // image controls
  int64_t position = 0;
  int64_t maximum = 0;
};

class BoardCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kProgressBarHeight = 6;
  static constexpr uint32_t kFrameColour = 0x1e5aa8;  // RGB

  // What the mouse designated: the control with that id, whose node the owner finds.
  struct Hooks {
    std::function<void(uint64_t id)> click;
    std::function<void(uint64_t id)> double_click;
    std::function<void(uint64_t id, QPoint global)> context_menu;
  };
  // Where the four bars of the selection frame are, on the control `holder`.
  struct Frame {
    bool visible = false;
    uint64_t holder = 0;  // 0: the board panel
    std::array<BoardRect, 4> bars{};
  };

  // Covers `container`; the events of the board panel's own surface are sent on to
  // `board_panel`, a widget of the container that shows nothing itself.
  BoardCanvas(QWidget* container, QWidget* board_panel, Hooks hooks);
  ~BoardCanvas() override;

  // The height of a label whose record gives none.
  void SetLineHeight(int height) { line_height_ = height; }

  void Create(uint64_t id, BoardTileState state);
  void Apply(uint64_t id, BoardTileState state);
  void Destroy(uint64_t id);
  void PlaceFrame(const SelectionFrameBars& frame, uint64_t holder);

  // Queries, for assistive technologies and tests.
  [[nodiscard]] const BoardTileState* StateOf(uint64_t id) const;
  // Visible, and so are the panels it lies on.
  [[nodiscard]] bool Shown(uint64_t id) const;
  // Where the control lies in the canvas (whether in sight or not); empty when unknown.
  [[nodiscard]] QRect RectOf(uint64_t id) const;
  // The label's background as painted.
  [[nodiscard]] QColor BackgroundOf(uint64_t id) const;
  [[nodiscard]] const Frame& SelectionFrame() const { return frame_; }
  [[nodiscard]] uint64_t BoardPanelId() const { return board_panel_id_; }
  // The shown controls on the panel (0: the board panel) that cross the canvas, in
  // reading order (top to bottom, then left to right).
  [[nodiscard]] std::vector<uint64_t> ChildrenInSight(uint64_t panel) const;
  // The topmost control at the point of the canvas, then the panels under it down to the
  // board panel; empty off the board panel.
  [[nodiscard]] std::vector<uint64_t> ChainAt(QPoint at) const;
  // Counts the changes, so that a reader knows when what it read is stale.
  [[nodiscard]] uint64_t Generation() const { return generation_; }
  // The name and role assistive technologies get for the control.
  [[nodiscard]] QString AccessibleName(uint64_t id) const;
  // The accessible face of a control, made when first asked for and kept until the
  // control goes (boardaccessible.cpp).
  [[nodiscard]] QAccessibleInterface* TileAccessible(uint64_t id);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Item {
    BoardTileState state;
    uint64_t parent = 0;  // resolved: the id of the panel it lies on (0 for the board panel)
    uint64_t z = 0;       // stacking among the panel's controls: higher lies above
    uint64_t indexed_in = 0;
    TileIndex::Place place;
  };

  [[nodiscard]] const Item* Find(uint64_t id) const;
  // The control's rectangle on its panel, with the sizes the widgets took.
  [[nodiscard]] QRect LocalRect(const Item& item) const;
  [[nodiscard]] std::optional<QPoint> OriginOf(
      const Item& item) const;  // its panel's, in the canvas
  void Index(uint64_t id, Item& item);
  void Unindex(uint64_t id, Item& item);
  void Resolve(Item& item, uint64_t wanted_parent);
  // Repaints where the control is shown (before and after a change).
  void Touch(uint64_t id);
  void Changed();
  void PaintPanel(QPainter& painter, uint64_t panel, QPoint origin, const QRect& clip);
  void PaintItem(QPainter& painter, const Item& item, const QRect& rect);
  void ForwardToBoardPanel(QEvent& event, QPoint at);
  void ShowToolTip(QHelpEvent& help);
  void UpdateCursor();
  void UpdateCursorLater();
  void ForgetAccessibleTile(uint64_t id);
  void ForgetAccessibleTiles();

  QWidget* container_;
  QWidget* board_panel_widget_;
  Hooks hooks_;
  int line_height_ = 16;
  std::unordered_map<uint64_t, Item> items_;
  std::unordered_map<uint64_t, TileIndex> index_;  // shown controls by panel
  uint64_t board_panel_id_ = 0;
  uint64_t next_z_ = 1;
  uint64_t generation_ = 0;
  Frame frame_;
  // Rectangles of the busy progress bars of the last paint: their animation repaints them.
  std::vector<QRect> busy_bars_;
  std::optional<QPoint> hover_;  // where the mouse is over the canvas
  bool cursor_update_pending_ = false;
  std::optional<Qt::CursorShape> cursor_shape_;
  mutable std::vector<uint64_t> scratch_;
  std::unordered_map<uint64_t, unsigned> accessible_tiles_;  // id: QAccessible::Id
};

}  // namespace glanoir
