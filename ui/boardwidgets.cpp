/*
 * Carries the board's notifications to the canvas and the user's input back to the board. Each
 * control gets a number, kept in its view field and in live_; its state is captured as a plain
 * record on the calling thread and applied at once on the UI thread, or queued to it. Input comes
 * back with that number, and WithNodeOf turns it into a node under the command lock. Until Attach
 * has given the board, clicks and scrolling are dropped.
 */
#include "ui/boardwidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThread>

#include <chrono>

#include "board/board.h"
#include "engine/objhttp.h"
#include "support/commandlock.h"
#include "window/workers.h"

namespace glanoir {
namespace {

// Set on the board panel's widget by Create; eventFilter passes over the mouse events of a widget
// without it.
constexpr const char* kIdProperty = "glanoirBoardId";

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// font_ is declared before metrics_, which is built from it. The canvas is given the same font
// that LineHeight and TextWidth measure.
QtBoardView::QtBoardView(const Widgets& widgets, CommandLock* lock,
                         std::function<void()> run_hand_overs)
    : widgets_(widgets),
      lock_(lock),
      run_hand_overs_(std::move(run_hand_overs)),
      font_(widgets.board_panel->font()),
      metrics_(font_) {
  BoardCanvas::Hooks hooks;
  hooks.click = [this](uint64_t id) {
    WithNodeOf(id, [this](TWinHTTP& node) { board_->Click(node, NowMs()); });
  };
  hooks.double_click = [this](uint64_t id) {
    WithNodeOf(id, [this](TWinHTTP& node) { board_->DoubleClick(node); });
    // Called once WithNodeOf has returned and its hold has ended, and even when the id no longer
    // has a node.
    if (hooks_.double_click) hooks_.double_click();
  };
  hooks.context_menu = [this](uint64_t id, QPoint global) {
    WithNodeOf(id, [this](TWinHTTP& node) { board_->ContextClick(node, NowMs()); });
    if (hooks_.context_menu) hooks_.context_menu(global);
  };
  canvas_ = new BoardCanvas(widgets_.container, widgets_.board_panel, std::move(hooks));
  canvas_->setFont(font_);
  canvas_->SetLineHeight(LineHeight());
  // Without this first reading ContainerSize would answer 0 by 0 until the first resize.
  UpdateContainerSize();
  widgets_.container->installEventFilter(this);
  widgets_.board_panel->installEventFilter(this);
  connect(widgets_.vertical, &QScrollBar::actionTriggered, this, [this](int action) {
    if (board_ == nullptr || updating_bars_) return;
    ScrollCode code = ScrollCode::kEndScroll;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        code = ScrollCode::kLineDown;
        break;
      case QAbstractSlider::SliderSingleStepSub:
        code = ScrollCode::kLineUp;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        code = ScrollCode::kPageDown;
        break;
      case QAbstractSlider::SliderPageStepSub:
        code = ScrollCode::kPageUp;
        break;
      case QAbstractSlider::SliderToMinimum:
        code = ScrollCode::kTop;
        break;
      case QAbstractSlider::SliderToMaximum:
        code = ScrollCode::kBottom;
        break;
      case QAbstractSlider::SliderMove:
        code = ScrollCode::kTrack;
        break;
      default:
        return;
    }
    // During actionTriggered the slider position is already the new one, while value() is still
    // the old one.
    const int position = widgets_.vertical->sliderPosition();
    HandOverLockHold hold(lock_, run_hand_overs_);
    (void)board_->ScrollVertical(code, position);
  });
  connect(widgets_.horizontal, &QScrollBar::valueChanged, this, [this](int value) {
    // valueChanged also fires when ScrollBarsChanged sets the bar; without the flag that update
    // would come back to the board as a scroll.
    if (board_ == nullptr || updating_bars_) return;
    HandOverLockHold hold(lock_, run_hand_overs_);
    board_->ScrollHorizontal(value);
  });
}

// The QPointer is null when the container has already deleted the canvas, and deleting null does
// nothing.
QtBoardView::~QtBoardView() { delete canvas_.data(); }

void QtBoardView::Attach(Board* board, Hooks hooks) {
  board_ = board;
  hooks_ = std::move(hooks);
}

bool QtBoardView::OnUiThread() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtBoardView::Post(std::function<void()> work) {
  // Queued work is dropped if the view is destroyed first, and it runs later than the caller, so
  // it must own copies of what it needs.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool QtBoardView::OnUiThreadInOrder() {
  if (!OnUiThread()) return false;
  // What workers queued comes first, so that widgets see the changes in their order.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  return true;
}

// The view field holds a number, not an address. Numbers start at 1, which leaves 0 to mean the
// board panel as a parent.
uint64_t QtBoardView::IdOf(const BoardControl& control) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(control.view));
}

// Reads the control on the thread that reports it; the record does not refer back to the control,
// which may be gone when queued work runs.
QtBoardView::State QtBoardView::Capture(const BoardControl& control) const {
  State state;
  state.kind = control.kind;
  state.parent = control.parent != nullptr ? IdOf(*control.parent) : 0;
  state.bounds = control.Bounds();
  state.visible = control.visible;
  state.caption =
      QString::fromUtf8(control.caption.data(), static_cast<qsizetype>(control.caption.size()));
  state.hint = QString::fromStdString(control.hint);
  // With no hint, caption "p1.jpg" and failure "timeout", the hint becomes "p1.jpg", a line break,
  // then "timeout".
  if (!control.failure.empty()) {
    // A red tile says what it is (its address, or a page's caption) and why it failed.
    state.hint = (state.hint.isEmpty() ? state.caption : state.hint) + '\n' +
                 QString::fromStdString(control.failure);
  }
  state.right_justified = control.right_justified;
  state.colour = control.colour;
  state.cursor = control.cursor;
  state.picture = control.picture;
  state.position = control.position;
  state.maximum = control.maximum;
  return state;
}

bool QtBoardView::ControlCreated(BoardControl& control) {
  // Stored in the control at once: children captured later read their parent's id from it, so a
  // parent must be reported before its children.
  const uint64_t id = next_id_++;
  control.view = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  {
    std::lock_guard guard(live_mutex_);
    live_[id] = &control;
  }
  if (OnUiThreadInOrder()) {
    Create(id, Capture(control));
  } else {
    Post([this, id, state = Capture(control)] { Create(id, state); });
  }
  return true;
}

void QtBoardView::ControlChanged(BoardControl& control) {
  const uint64_t id = IdOf(control);
  if (OnUiThreadInOrder()) {
    Apply(id, Capture(control));
  } else {
    Post([this, id, state = Capture(control)] { Apply(id, state); });
  }
}

// The id leaves live_ at once, even if the canvas drops the tile later: a click on the leftover
// tile then finds no node instead of a dead control.
void QtBoardView::ControlDestroyed(BoardControl& control) {
  const uint64_t id = IdOf(control);
  {
    std::lock_guard guard(live_mutex_);
    live_.erase(id);
  }
  if (OnUiThreadInOrder()) {
    Destroy(id);
  } else {
    Post([this, id] { Destroy(id); });
  }
}

int32_t QtBoardView::LineHeight() const { return metrics_.height() + 2; }

int32_t QtBoardView::TextWidth(const std::string& caption) const {
  return metrics_.horizontalAdvance(QString::fromStdString(caption)) + 6;
}

BoardSize QtBoardView::ContainerSize() const {
  return {container_width_.load(), container_height_.load()};
}

void QtBoardView::UpdateContainerSize() {
  container_width_ = widgets_.container->contentsRect().width();
  container_height_ = widgets_.container->contentsRect().height();
}

QRect QtBoardView::TileRect(const BoardControl& control) const {
  return canvas_ ? canvas_->RectOf(IdOf(control)) : QRect();
}

bool QtBoardView::TileShown(const BoardControl& control) const {
  return canvas_ && canvas_->Shown(IdOf(control));
}

QColor QtBoardView::TileColour(const BoardControl& control) const {
  return canvas_ ? canvas_->BackgroundOf(IdOf(control)) : QColor();
}

// Only the left edge, width and height come from the record; the top is fixed at 0, and an empty
// size becomes 1 pixel.
void QtBoardView::PlaceBoardPanel(const State& state) {
  // The board panel's widget paints nothing: it keeps the panel's place for the events
  // of the board's background that the canvas sends on to it.
  widgets_.board_panel->setGeometry(state.bounds.left, 0, std::max(state.bounds.width, 1),
                                    std::max(state.bounds.height, 1));
}

void QtBoardView::Create(uint64_t id, const State& state) {
  if (state.kind == BoardControlKind::kBoardPanel) {
    widgets_.board_panel->setProperty(kIdProperty, QVariant::fromValue<qulonglong>(id));
    PlaceBoardPanel(state);
  }
  if (canvas_) canvas_->Create(id, state);
}

void QtBoardView::Apply(uint64_t id, const State& state) {
  if (state.kind == BoardControlKind::kBoardPanel) PlaceBoardPanel(state);
  if (canvas_) canvas_->Apply(id, state);
}

void QtBoardView::Destroy(uint64_t id) {
  if (canvas_) canvas_->Destroy(id);
}

void QtBoardView::ScrollBarsChanged(const BoardScrollBar& vertical,
                                    const BoardScrollBar& horizontal) {
  // With maximum 1000, page 300 and large step 300, the bar runs from 0 to 700 in single steps of
  // 30. The range is set before the value, because setValue clamps to the current range.
  auto apply = [](QScrollBar* bar, const BoardScrollBar& values) {
    // A Windows bar's maximum includes its page; Qt's range ends where the page starts.
    bar->setRange(0, std::max(0, values.maximum - values.page_size));
    bar->setPageStep(std::max(1, values.page_size));
    bar->setSingleStep(std::max(1, values.large_step / 10));
    bar->setValue(values.position);
  };
  auto run = [this, apply, vertical, horizontal] {
    updating_bars_ = true;
    apply(widgets_.vertical, vertical);
    apply(widgets_.horizontal, horizontal);
    updating_bars_ = false;
  };
  if (OnUiThreadInOrder())
    run();
  else
    Post(run);
}

void QtBoardView::PlaceSelectionFrame(const SelectionFrameBars& frame) {
  // Turned into an id now, since the parent control may be gone when queued work runs.
  const uint64_t parent = frame.parent != nullptr ? IdOf(*frame.parent) : 0;
  if (OnUiThreadInOrder())
    Place(frame, parent);
  else
    Post([this, frame, parent] { Place(frame, parent); });
}

void QtBoardView::Place(const SelectionFrameBars& frame, uint64_t parent) {
  if (canvas_) canvas_->PlaceFrame(frame, parent);
}

// live_mutex_ guards only the look-up and is released before the action: if the board creates or
// destroys controls in it, those notifications lock the same mutex. The command lock is held
// throughout, so the node is used under it.
void QtBoardView::WithNodeOf(uint64_t id, const std::function<void(TWinHTTP&)>& action) {
  if (board_ == nullptr) return;
  HandOverLockHold hold(lock_, run_hand_overs_);
  TWinHTTP* node = nullptr;
  {
    std::lock_guard guard(live_mutex_);
    const auto found = live_.find(id);
    if (found != live_.end()) node = found->second->node;
  }
  if (node != nullptr) action(*node);
}

// Sees the container's resizes and the board panel's own mouse events; clicks on tiles come
// through the canvas hooks instead. Returning true stops the event here, while a press returns
// false and goes on to the widget.
bool QtBoardView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widgets_.container && event->type() == QEvent::Resize) {
    UpdateContainerSize();
    if (board_ != nullptr) {
      HandOverLockHold hold(lock_, run_hand_overs_);
      board_->ResizeBoard();
    }
    return false;
  }
  const QVariant id_value = watched->property(kIdProperty);
  if (!id_value.isValid()) return false;
  const uint64_t id = id_value.toULongLong();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        WithNodeOf(id, [this](TWinHTTP& node) { board_->Click(node, NowMs()); });
      }
      return false;
    }
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      WithNodeOf(id, [this](TWinHTTP& node) { board_->DoubleClick(node); });
      if (hooks_.double_click) hooks_.double_click();
      return true;
    }
    case QEvent::ContextMenu: {
      const auto* menu = static_cast<QContextMenuEvent*>(event);
      WithNodeOf(id, [this](TWinHTTP& node) { board_->ContextClick(node, NowMs()); });
      if (hooks_.context_menu) hooks_.context_menu(menu->globalPos());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace glanoir
