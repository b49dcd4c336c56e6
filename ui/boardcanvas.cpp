/*
 * Paints a board of panels, labels, thumbnails and progress bars on a single widget and routes the
 * mouse to them, so no tile needs a widget of its own. Records live in items_ by id; index_ files
 * the visible ones under their panel by horizontal extent, and painting, hit testing and
 * accessibility all query it. Create, Apply, Destroy and PlaceFrame alter the records, request
 * repaints and end in Changed, which moves the generation number that accessibility caches
 * compare. Tile bounds are relative to the parent panel, and z decides which of two overlapping
 * tiles is on top.
 */
#include "ui/boardcanvas.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <qdrawutil.h>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <QToolTip>

#include "engine/objhttp.h"
#include "ui/boardaccessible.h"
#include "ui/qtcolour.h"

namespace glanoir {

namespace {

// Progress bars count in ints; larger transfers are shown in thousandths.
constexpr int64_t kProgressScale = 1000;
// A label's text keeps this much room from the edge it is aligned on.
constexpr int kLabelIndent = 2;
// Nesting of panels: board panel, row panel, tile. A deeper chain is a cycle.
constexpr int kMaxDepth = 8;

// Dark tiles get light text so that captions stay readable on every state colour.
QColor TextColourOn(const QColor& background) {
  // Lightness runs from 0 to 255. Navy, at 64, gets white text; a light grey at 192 gets black.
  return background.lightness() < 110 ? QColor(Qt::white) : QColor(Qt::black);
}

Qt::CursorShape CursorOf(int16_t cursor) {
  return cursor == WalkMark::kHourglass ? Qt::WaitCursor : Qt::ArrowCursor;
}

QRect ToQRect(const BoardRect& r) { return {r.left, r.top, r.width, r.height}; }

}  // namespace

// The canvas covers the container and follows its size through the event filter. The board panel's
// widget is hidden but must stay alive, since unclaimed mouse events are sent to it.
BoardCanvas::BoardCanvas(QWidget* container, QWidget* board_panel, Hooks hooks)
    : QWidget(container),
      container_(container),
      board_panel_widget_(board_panel),
      hooks_(std::move(hooks)) {
  InstallBoardAccessibility();
  setObjectName("PaintBoxPlanche");
  setMouseTracking(true);
  setGeometry(container_->rect());
  container_->installEventFilter(this);
  // The board panel's widget only receives the events of the board's background.
  board_panel_widget_->hide();
  raise();
  show();
}

// This runs while the records still exist, so an interface being deleted never meets a
// half-destroyed canvas.
BoardCanvas::~BoardCanvas() { ForgetAccessibleTiles(); }

const BoardCanvas::Item* BoardCanvas::Find(uint64_t id) const {
  const auto found = items_.find(id);
  return found == items_.end() ? nullptr : &found->second;
}

const BoardTileState* BoardCanvas::StateOf(uint64_t id) const {
  const Item* item = Find(id);
  return item != nullptr ? &item->state : nullptr;
}

// Gives the rectangle in the parent's coordinates. Width and height are at least 1, because an
// empty QRect would intersect nothing. The board panel's top is taken as 0, progress bars have a
// fixed height, and a label without a height gets one text line.
QRect BoardCanvas::LocalRect(const Item& item) const {
  const BoardRect& b = item.state.bounds;
  if (item.state.kind == BoardControlKind::kBoardPanel) {
    return {b.left, 0, std::max(b.width, 1), std::max(b.height, 1)};
  }
  int height = b.height;
  if (item.state.kind == BoardControlKind::kProgressBar) height = kProgressBarHeight;
  if (item.state.kind == BoardControlKind::kLabel && height <= 0) height = line_height_;
  return {b.left, b.top, std::max(b.width, 1), std::max(height, 1)};
}

// Adds up the corners of the panels above the item, not its own. For a tile in a row at (0, 40) on
// a board at (-100, 0) the origin is (-100, 40), so a tile at left 250 is drawn at 150. A missing
// parent or a chain that is too deep gives no origin.
std::optional<QPoint> BoardCanvas::OriginOf(const Item& item) const {
  QPoint origin;
  const Item* at = &item;
  for (int depth = 0; at->state.kind != BoardControlKind::kBoardPanel; ++depth) {
    const Item* parent = Find(at->parent);
    if (parent == nullptr || depth > kMaxDepth) return std::nullopt;
    origin += LocalRect(*parent).topLeft();
    at = parent;
  }
  return origin;
}

QRect BoardCanvas::RectOf(uint64_t id) const {
  const Item* item = Find(id);
  if (item == nullptr) return {};
  const std::optional<QPoint> origin = OriginOf(*item);
  return origin ? LocalRect(*item).translated(*origin) : QRect();
}

// The item and each panel above it must be visible, and the chain must reach the board panel. An
// item whose panel is gone is therefore not shown.
bool BoardCanvas::Shown(uint64_t id) const {
  const Item* at = Find(id);
  for (int depth = 0; at != nullptr && depth <= kMaxDepth; ++depth) {
    if (!at->state.visible) return false;
    if (at->state.kind == BoardControlKind::kBoardPanel) return true;
    at = Find(at->parent);
  }
  return false;
}

// Kinds other than labels return an invalid QColor, which callers can tell from a real one.
QColor BoardCanvas::BackgroundOf(uint64_t id) const {
  const Item* item = Find(id);
  if (item == nullptr || item->state.kind != BoardControlKind::kLabel) return {};
  return ToQColor(item->state.colour, palette());
}

QString BoardCanvas::AccessibleName(uint64_t id) const {
  const Item* item = Find(id);
  if (item == nullptr || item->state.kind != BoardControlKind::kLabel) return {};
  return item->state.hint.isEmpty() ? item->state.caption : item->state.hint;
}

// ---- the records ----

void BoardCanvas::Resolve(Item& item, uint64_t wanted_parent) {
  if (item.state.kind == BoardControlKind::kBoardPanel) {
    item.parent = 0;
    return;
  }
  uint64_t parent = item.parent;
  // Zero asks for the board panel. If that does not exist yet, the parent stays 0 until a later
  // Resolve.
  if (wanted_parent == 0) {
    parent = board_panel_id_;
  } else if (Find(wanted_parent) != nullptr) {
    parent = wanted_parent;
  }
  // An unknown panel leaves the control where it is, as a widget would stay.
  if (parent == 0) parent = board_panel_id_;
  // The stacking number changes only with the parent, so an update in place keeps the tile's
  // depth.
  if (parent != item.parent) {
    // A control put on another panel lies above the controls already there.
    item.parent = parent;
    item.z = next_z_++;
  }
}

// Only visible items are filed, so a hidden one costs the queries nothing. The board panel has no
// parent list to be filed in.
void BoardCanvas::Index(uint64_t id, Item& item) {
  if (item.state.kind == BoardControlKind::kBoardPanel || !item.state.visible) return;
  const QRect r = LocalRect(item);
  item.place = index_[item.parent].Add(id, r.left(), r.width());
  // Resolve may change the parent before the next removal, so the list actually used is remembered
  // here.
  item.indexed_in = item.parent;
}

void BoardCanvas::Unindex(uint64_t id, Item& item) {
  if (!item.place.filed) return;
  const auto found = index_.find(item.indexed_in);
  // The list may already be gone, because Destroy drops a panel's whole list while its children's
  // records remain.
  if (found != index_.end()) {
    found->second.Remove(id, item.place);
    if (found->second.Empty()) index_.erase(found);
  }
  // Clearing the place makes a second call do nothing.
  item.place = {};
}

// Requests a repaint of the item's current rectangle, cut to the canvas. A change needs one call
// before it and one after, or the old place would keep stale pixels.
void BoardCanvas::Touch(uint64_t id) {
  if (!Shown(id)) return;
  if (id == board_panel_id_) {
    update();
    return;
  }
  const QRect r = RectOf(id).intersected(rect());
  if (!r.isEmpty()) update(r);
}

// The new generation number makes cached child lists refresh. The cursor is looked up again
// because another tile may now lie under a mouse that has not moved.
void BoardCanvas::Changed() {
  ++generation_;
  if (hover_) UpdateCursorLater();
}

void BoardCanvas::Create(uint64_t id, BoardTileState state) {
  Item item;
  const uint64_t wanted = state.parent;
  item.state = std::move(state);
  item.z = next_z_++;
  if (item.state.kind == BoardControlKind::kBoardPanel) board_panel_id_ = id;
  Resolve(item, wanted);
  // Indexing comes after the insertion because Index writes the place into the record, and it must
  // be the stored one.
  auto [it, inserted] = items_.insert_or_assign(id, std::move(item));
  Index(id, it->second);
  Touch(id);
  Changed();
}

// The order matters: the old area is marked and the index entry removed while the old state is
// still there, then the new state is filed and marked. The resolved parent and z lie outside the
// state, so they survive its replacement. Unknown ids are ignored.
void BoardCanvas::Apply(uint64_t id, BoardTileState state) {
  const auto found = items_.find(id);
  if (found == items_.end()) return;
  Item& item = found->second;
  Touch(id);
  Unindex(id, item);
  const uint64_t wanted = state.parent;
  item.state = std::move(state);
  Resolve(item, wanted);
  Index(id, item);
  Touch(id);
  Changed();
}

void BoardCanvas::Destroy(uint64_t id) {
  const auto found = items_.find(id);
  if (found == items_.end()) return;
  // The area must be marked before the record goes, since it is computed from the record and its
  // panels.
  Touch(id);
  Unindex(id, found->second);
  ForgetAccessibleTile(id);
  items_.erase(found);
  index_.erase(id);
  if (id == board_panel_id_) board_panel_id_ = 0;
  if (frame_.holder == id) {
    // The frame stays, hidden, on the board panel.
    frame_.visible = false;
    frame_.holder = 0;
    update();
  }
  Changed();
}

// Placing and showing are separate requests: bars can move without changing visibility, and the
// reverse. An unknown holder becomes 0, which stands for the board panel.
void BoardCanvas::PlaceFrame(const SelectionFrameBars& bars, uint64_t holder) {
  update();  // the bars are thin and few: their old and new places are anywhere
  if (bars.place) {
    frame_.holder = holder != 0 && Find(holder) != nullptr ? holder : 0;
    frame_.bars = bars.bars;
  }
  if (bars.set_visibility) frame_.visible = bars.visible;
  Changed();
}

// ---- painting ----

void BoardCanvas::paintEvent(QPaintEvent* event) {
  const QRect clip = event->rect();
  // PaintItem adds each busy bar it draws, so those in the clip are dropped first; otherwise every
  // repaint would add duplicates. Bars outside the clip are not redrawn and stay listed.
  std::erase_if(busy_bars_, [&](const QRect& r) { return r.intersects(clip); });
  const Item* panel = Find(board_panel_id_);
  if (panel == nullptr) return;
  QPainter painter(this);
  painter.setFont(font());
  const QRect area = LocalRect(*panel);
  PaintPanel(painter, board_panel_id_, area.topLeft(), area.intersected(clip));
}

// Paints the panel's children, each followed by its own children, then the frame. The origin is
// the panel's corner on the canvas, and the clip narrows at each level so that no tile draws
// outside its panel.
void BoardCanvas::PaintPanel(QPainter& painter, uint64_t panel, QPoint origin, const QRect& clip) {
  if (clip.isEmpty()) return;
  std::vector<std::pair<const Item*, uint64_t>> in_sight;
  const auto index = index_.find(panel);
  if (index != index_.end()) {
    scratch_.clear();
    // The index holds positions relative to the panel, hence the subtraction. QRect's right edge
    // is its last pixel, hence the + 1: with the origin at 100 and a clip from 150 to 249, the
    // query runs from 50 to 150.
    index->second.Query(clip.left() - origin.x(), clip.right() + 1 - origin.x(), scratch_);
    in_sight.reserve(scratch_.size());
    for (const uint64_t id : scratch_) {
      const Item* item = Find(id);
      if (item != nullptr && item->state.visible &&
          LocalRect(*item).translated(origin).intersects(clip)) {
        in_sight.emplace_back(item, id);
      }
    }
    // Lower numbers are painted first, so later tiles cover them. ChainAt picks the highest number
    // to agree with this.
    std::sort(in_sight.begin(), in_sight.end(),
              [](const auto& a, const auto& b) { return a.first->z < b.first->z; });
  }
  // The scratch list is free again: the panels below reuse it.
  for (const auto& [item, id] : in_sight) {
    const QRect r = LocalRect(*item).translated(origin);
    const QRect inside = r.intersected(clip);
    // This replaces the painter's previous clip, which is why the frame sets its own again after
    // the loop.
    painter.setClipRect(inside);
    PaintItem(painter, *item, r);
    // Only a panel with filed children has an index entry, so labels, images and bars end the
    // recursion here.
    if (index_.count(id) != 0) PaintPanel(painter, id, r.topLeft(), inside);
  }
  if (frame_.visible &&
      (frame_.holder == panel || (frame_.holder == 0 && panel == board_panel_id_))) {
    painter.setClipRect(clip);
    for (const BoardRect& bar : frame_.bars) {
      painter.fillRect(ToQRect(bar).translated(origin), QColor::fromRgb(kFrameColour));
    }
  }
}

void BoardCanvas::PaintItem(QPainter& painter, const Item& item, const QRect& rect) {
  const BoardTileState& s = item.state;
  switch (s.kind) {
    case BoardControlKind::kBoardPanel:
      return;
    case BoardControlKind::kRowPanel:
      // A plain box one pixel wide, in the text colour, as a framed panel draws itself.
      qDrawPlainRect(&painter, rect, palette().color(QPalette::WindowText), 1);
      return;
    case BoardControlKind::kLabel: {
      const QColor background = ToQColor(s.colour, palette());
      painter.fillRect(rect, background);
      if (s.caption.isEmpty()) return;
      QRect text = rect;
      if (s.right_justified) {
        text.setRight(text.right() - kLabelIndent);
      } else {
        text.setLeft(text.left() + kLabelIndent);
      }
      painter.setPen(TextColourOn(background));
      painter.drawText(
          text, (s.right_justified ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, s.caption);
      return;
    }
    case BoardControlKind::kImage: {
      // Drawn straight from the thumbnail cache, decoded again if the cache let it go.
      const std::shared_ptr<const Bitmap24> picture = s.picture.Picture();
      if (picture == nullptr || picture->Empty()) return;
      // QImage wraps the pixels without copying them; the shared pointer above keeps them alive
      // until the drawing is done. The stride is passed because rows may be padded.
      const QImage image(picture->Row(0), picture->Width(), picture->Height(),
                         static_cast<qsizetype>(picture->Stride()), QImage::Format_BGR888);
      painter.drawImage(rect.topLeft(), image);
      return;
    }
    case BoardControlKind::kProgressBar: {
      // The style option holds ints, so larger sizes are scaled: 1,250,000,000 of 5,000,000,000
      // becomes 250 of 1000. A maximum of 0 is never large, so the division cannot meet it.
      const bool large = s.maximum > std::numeric_limits<int>::max();
      const int64_t maximum = large ? kProgressScale : std::max<int64_t>(s.maximum, 0);
      const int64_t position = large ? s.position * kProgressScale / s.maximum : s.position;
      QStyleOptionProgressBar option;
      option.initFrom(this);
      option.rect = rect;
      option.minimum = 0;
      option.maximum = static_cast<int>(maximum);
      // A position beyond the maximum shows a full bar, and a negative one an empty bar.
      option.progress = static_cast<int>(std::clamp<int64_t>(position, 0, maximum));
      option.textVisible = false;
      option.textAlignment = Qt::AlignLeft;
      option.state |= QStyle::State_Horizontal;
      // A bar without a size is busy: the style animates it, and the canvas repaints it.
      if (maximum == 0) busy_bars_.push_back(rect);
      style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
      return;
    }
  }
}

// ---- the mouse ----

std::vector<uint64_t> BoardCanvas::ChainAt(QPoint at) const {
  // Lists the visible items under the point, topmost first and the board panel last. It is empty
  // when the point misses the board panel or that panel is hidden. Each pass of the loop goes one
  // panel deeper.
  std::vector<uint64_t> chain;
  const Item* panel = Find(board_panel_id_);
  if (panel == nullptr || !panel->state.visible) return chain;
  QRect area = LocalRect(*panel);
  if (!area.contains(at)) return chain;
  chain.push_back(board_panel_id_);
  uint64_t panel_id = board_panel_id_;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const QPoint origin = area.topLeft();
    if (frame_.visible &&
        (frame_.holder == panel_id || (frame_.holder == 0 && panel_id == board_panel_id_))) {
      // The frame's bars lie above the panel's tiles and belong to the panel.
      const bool on_bar = std::any_of(
          frame_.bars.begin(), frame_.bars.end(),
          [&](const BoardRect& b) { return ToQRect(b).translated(origin).contains(at); });
      if (on_bar) break;
    }
    const auto index = index_.find(panel_id);
    if (index == index_.end()) break;
    scratch_.clear();
    // The query is one pixel wide and only narrows the candidates horizontally; the full rectangle
    // is tested below.
    index->second.Query(at.x() - origin.x(), at.x() - origin.x() + 1, scratch_);
    const Item* top = nullptr;
    uint64_t top_id = 0;
    for (const uint64_t id : scratch_) {
      const Item* item = Find(id);
      if (item == nullptr || !item->state.visible) continue;
      if (!LocalRect(*item).translated(origin).contains(at)) continue;
      if (top == nullptr || item->z > top->z) {
        top = item;
        top_id = id;
      }
    }
    // Nothing lies here, so the panel reached so far is the topmost entry.
    if (top == nullptr) break;
    chain.push_back(top_id);
    panel_id = top_id;
    area = LocalRect(*top).translated(origin);
  }
  // The chain was built from the board panel upwards; callers expect the tile at the front.
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Sends a copy of the event, with the position made relative to the board panel, straight to its
// widget. The global position stays as it was. Only context menu and mouse events may be passed,
// since anything else would be cast to QMouseEvent.
void BoardCanvas::ForwardToBoardPanel(QEvent& event, QPoint at) {
  const Item* panel = Find(board_panel_id_);
  const QPoint local = panel != nullptr ? at - LocalRect(*panel).topLeft() : at;
  if (event.type() == QEvent::ContextMenu) {
    const auto& menu = static_cast<const QContextMenuEvent&>(event);
    QContextMenuEvent copy(menu.reason(), local, menu.globalPos(), menu.modifiers());
    QCoreApplication::sendEvent(board_panel_widget_, &copy);
    return;
  }
  const auto& mouse = static_cast<const QMouseEvent&>(event);
  QMouseEvent copy(mouse.type(), QPointF(local), mouse.scenePosition(), mouse.globalPosition(),
                   mouse.button(), mouse.buttons(), mouse.modifiers(), mouse.pointingDevice());
  QCoreApplication::sendEvent(board_panel_widget_, &copy);
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::vector<uint64_t> chain = ChainAt(at);
  if (chain.empty()) {
    event->ignore();
    return;
  }
  // The tile first, then each panel under it, as the press would pass from widget to
  // widget; the board panel's own widget takes it last and passes it on.
  if (event->button() == Qt::LeftButton && hooks_.click) {
    for (const uint64_t id : chain) {
      // A click handler may destroy tiles, so each id is looked up again before its turn. The
      // chain holds ids and not pointers for the same reason.
      if (id != board_panel_id_ && Find(id) != nullptr) hooks_.click(id);
    }
  }
  ForwardToBoardPanel(*event, at);
  event->accept();
}

void BoardCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::vector<uint64_t> chain = ChainAt(at);
  if (chain.empty()) {
    event->ignore();
    return;
  }
  // Unlike a press, a double click goes to the topmost item alone. Other buttons, and clicks on
  // the bare board, go to the board panel.
  if (event->button() == Qt::LeftButton && chain.front() != board_panel_id_) {
    if (hooks_.double_click) hooks_.double_click(chain.front());
  } else {
    ForwardToBoardPanel(*event, at);
  }
  event->accept();
}

void BoardCanvas::contextMenuEvent(QContextMenuEvent* event) {
  const std::vector<uint64_t> chain = ChainAt(event->pos());
  if (chain.empty()) {
    event->ignore();  // the container's own menu
    return;
  }
  // The topmost item gets the menu request with the global position, where a menu can be opened
  // directly.
  if (chain.front() != board_panel_id_) {
    if (hooks_.context_menu) hooks_.context_menu(chain.front(), event->globalPos());
  } else {
    ForwardToBoardPanel(*event, event->pos());
  }
  event->accept();
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
  // The position is kept so that the cursor can be corrected when tiles change without any mouse
  // movement.
  hover_ = event->position().toPoint();
  UpdateCursor();
  // Ignoring the event lets Qt pass the move on to the parent widget.
  event->ignore();
}

void BoardCanvas::UpdateCursor() {
  cursor_update_pending_ = false;
  std::optional<Qt::CursorShape> shape;
  if (hover_) {
    const std::vector<uint64_t> chain = ChainAt(*hover_);
    // ChainAt returns only ids it has just found, so this lookup cannot be null.
    if (!chain.empty()) shape = CursorOf(Find(chain.front())->state.cursor);
  }
  // No shape means that the mouse is off the board: the canvas then drops its own cursor and shows
  // its parent's. Comparing first avoids setting the same cursor on every move.
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  if (shape) {
    setCursor(*shape);
  } else {
    unsetCursor();
  }
}

// A burst of changes leads to one hit test, run when control returns to the event loop. The timer
// is tied to the canvas, so it does not fire after its destruction.
void BoardCanvas::UpdateCursorLater() {
  if (cursor_update_pending_) return;
  cursor_update_pending_ = true;
  QTimer::singleShot(0, this, [this] { UpdateCursor(); });
}

void BoardCanvas::ShowToolTip(QHelpEvent& help) {
  // The first label from the top down that has a hint, as the tooltip event would climb.
  for (const uint64_t id : ChainAt(help.pos())) {
    const Item* item = Find(id);
    if (item == nullptr || item->state.kind != BoardControlKind::kLabel) continue;
    if (item->state.hint.isEmpty()) continue;
    QToolTip::showText(help.globalPos(), item->state.hint, this, RectOf(id));
    return;
  }
  // Without a hint under the mouse, a tooltip still open from another label is closed.
  QToolTip::hideText();
  help.ignore();
}

bool BoardCanvas::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      ShowToolTip(static_cast<QHelpEvent&>(*event));
      return true;
    case QEvent::StyleAnimationUpdate:
      // The style sends this event to advance its animation. Only repaints are requested here; the
      // list itself changes later, in paintEvent.
      for (const QRect& bar : busy_bars_) update(bar);
      return true;
    case QEvent::Leave:
      // Without a hover position, later changes no longer schedule cursor updates.
      hover_.reset();
      UpdateCursor();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool BoardCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_ && event->type() == QEvent::Resize) {
    setGeometry(container_->rect());
    // The tiles in sight depend on the canvas's size, so a resize must refresh the cached child
    // lists too.
    Changed();
  }
  // The container still handles its own events; the filter only observes them.
  return false;
}

// ---- what assistive technologies read ----

std::vector<uint64_t> BoardCanvas::ChildrenInSight(uint64_t panel) const {
  std::vector<uint64_t> children;
  if (panel == 0) panel = board_panel_id_;
  if (!Shown(panel)) return children;
  const QRect at = RectOf(panel);
  // Only the part of the panel inside the canvas counts. A panel at left -300 that spans a
  // 640-pixel canvas is queried from 300 to 940 in its own coordinates.
  const QRect sight = at.intersected(rect());
  const auto index = index_.find(panel);
  if (index == index_.end() || sight.isEmpty()) return children;
  std::vector<uint64_t> candidates;
  index->second.Query(sight.left() - at.left(), sight.right() + 1 - at.left(), candidates);
  std::vector<std::pair<const Item*, uint64_t>> shown;
  for (const uint64_t id : candidates) {
    const Item* item = Find(id);
    if (item == nullptr || !item->state.visible) continue;
    if (!LocalRect(*item).translated(at.topLeft()).intersects(sight)) continue;
    shown.emplace_back(item, id);
  }
  // Children are listed in reading order, top to bottom and then left to right, not in painting
  // order; z only settles equal corners.
  std::sort(shown.begin(), shown.end(), [this](const auto& a, const auto& b) {
    const QRect ra = LocalRect(*a.first);
    const QRect rb = LocalRect(*b.first);
    if (ra.top() != rb.top()) return ra.top() < rb.top();
    if (ra.left() != rb.left()) return ra.left() < rb.left();
    return a.first->z < b.first->z;
  });
  children.reserve(shown.size());
  for (const auto& [item, id] : shown) children.push_back(id);
  return children;
}

}  // namespace glanoir
