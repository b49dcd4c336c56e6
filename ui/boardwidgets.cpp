#include "ui/boardwidgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QThread>

#include <chrono>
#include <limits>

#include "board/board.h"
#include "engine/objhttp.h"
#include "window/workers.h"
#include "support/commandlock.h"
#include "ui/qtcolour.h"

namespace glanoir {
namespace {

constexpr const char* kIdProperty = "glanoirBoardId";
constexpr int kProgressBarHeight = 6;
// Progress bars count in ints; larger transfers are shown in thousandths.
constexpr int64_t kProgressScale = 1000;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A thumbnail tile. It keeps no pixels: each paint takes the picture from the thumbnail
// cache (decoding it again if the cache let it go) and draws it straight from there.
class ThumbnailTile : public QLabel {
 public:
  using QLabel::QLabel;

  void Show(const ThumbnailRef& picture) {
    if (picture == picture_) return;
    picture_ = picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    const std::shared_ptr<const Bitmap24> picture = picture_.Picture();
    if (picture == nullptr || picture->Empty()) return;
    // Reads the cache's bytes in place for as long as `picture` holds them.
    const QImage image(picture->Row(0), picture->Width(), picture->Height(),
                       static_cast<qsizetype>(picture->Stride()), QImage::Format_BGR888);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }

 private:
  ThumbnailRef picture_;
};

// Dark tiles get light text so that captions stay readable on every state colour.
QColor TextColourOn(const QColor& background) {
  return background.lightness() < 110 ? QColor(Qt::white) : QColor(Qt::black);
}

Qt::CursorShape CursorOf(int16_t cursor) {
  return cursor == WalkMark::kHourglass ? Qt::WaitCursor : Qt::ArrowCursor;
}

}  // namespace

QtBoardView::QtBoardView(const Widgets& widgets, CommandLock* lock,
                         std::function<void()> run_hand_overs)
    : widgets_(widgets),
      lock_(lock),
      run_hand_overs_(std::move(run_hand_overs)),
      font_(widgets.board_panel->font()),
      metrics_(font_) {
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
    const int position = widgets_.vertical->sliderPosition();
    HandOverLockHold hold(lock_, run_hand_overs_);
    (void)board_->ScrollVertical(code, position);
  });
  connect(widgets_.horizontal, &QScrollBar::valueChanged, this, [this](int value) {
    if (board_ == nullptr || updating_bars_) return;
    HandOverLockHold hold(lock_, run_hand_overs_);
    board_->ScrollHorizontal(value);
  });
}

QtBoardView::~QtBoardView() = default;

void QtBoardView::Attach(Board* board, Hooks hooks) {
  board_ = board;
  hooks_ = std::move(hooks);
}

bool QtBoardView::OnUiThread() const {
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtBoardView::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool QtBoardView::OnUiThreadInOrder() {
  if (!OnUiThread()) return false;
  // What workers queued comes first, so that widgets see the changes in their order.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  return true;
}

uint64_t QtBoardView::IdOf(const BoardControl& control) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(control.view));
}

QtBoardView::State QtBoardView::Capture(const BoardControl& control) const {
  State state;
  state.kind = control.kind;
  state.parent = control.parent != nullptr ? IdOf(*control.parent) : 0;
  state.bounds = control.Bounds();
  state.visible = control.visible;
  state.caption = control.caption;
  state.hint = control.hint;
  state.right_justified = control.right_justified;
  state.colour = control.colour;
  state.cursor = control.cursor;
  state.picture = control.picture;
  state.position = control.position;
  state.maximum = control.maximum;
  return state;
}

bool QtBoardView::ControlCreated(BoardControl& control) {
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

QWidget* QtBoardView::WidgetOfId(uint64_t id) const {
  const auto found = widgets_by_id_.find(id);
  return found == widgets_by_id_.end() ? nullptr : found->second.data();
}

QWidget* QtBoardView::WidgetOf(const BoardControl& control) const {
  return WidgetOfId(IdOf(control));
}

void QtBoardView::Create(uint64_t id, const State& state) {
  QWidget* parent = state.parent != 0 ? WidgetOfId(state.parent) : nullptr;
  if (parent == nullptr) parent = widgets_.board_panel;
  QWidget* widget = nullptr;
  switch (state.kind) {
    case BoardControlKind::kBoardPanel:
      widget = widgets_.board_panel;
      break;
    case BoardControlKind::kRowPanel: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::Box);
      frame->setFrameShadow(QFrame::Plain);
      frame->setLineWidth(1);
      widget = frame;
      break;
    }
    case BoardControlKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setAutoFillBackground(true);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(false);
      label->setIndent(2);
      widget = label;
      break;
    }
    case BoardControlKind::kImage: {
      widget = new ThumbnailTile(parent);
      break;
    }
    case BoardControlKind::kProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
  }
  widget->setProperty(kIdProperty, QVariant::fromValue<qulonglong>(id));
  if (state.kind != BoardControlKind::kBoardPanel) widget->installEventFilter(this);
  widgets_by_id_[id] = widget;
  Apply(id, state);
}

void QtBoardView::Apply(uint64_t id, const State& state) {
  QWidget* widget = WidgetOfId(id);
  if (widget == nullptr) return;
  if (state.kind != BoardControlKind::kBoardPanel) {
    QWidget* parent = state.parent != 0 ? WidgetOfId(state.parent) : widgets_.board_panel;
    if (parent != nullptr && widget->parentWidget() != parent) {
      const bool shown = state.visible;
      widget->setParent(parent);
      widget->setVisible(shown);
    }
  }
  int height = state.bounds.height;
  if (state.kind == BoardControlKind::kProgressBar) height = kProgressBarHeight;
  if (state.kind == BoardControlKind::kLabel && height <= 0) height = LineHeight();
  if (state.kind == BoardControlKind::kBoardPanel) {
    widget->setGeometry(state.bounds.left, 0, std::max(state.bounds.width, 1),
                        std::max(state.bounds.height, 1));
  } else {
    widget->setGeometry(state.bounds.left, state.bounds.top, std::max(state.bounds.width, 1),
                        std::max(height, 1));
  }
  widget->setCursor(CursorOf(state.cursor));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (state.kind == BoardControlKind::kLabel) {
      label->setText(
          QString::fromUtf8(state.caption.data(), static_cast<qsizetype>(state.caption.size())));
      label->setAlignment((state.right_justified ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter);
      QPalette palette = label->palette();
      const QColor background = ToQColor(state.colour, palette);
      palette.setColor(QPalette::Window, background);
      palette.setColor(QPalette::WindowText, TextColourOn(background));
      label->setPalette(palette);
      label->setToolTip(QString::fromStdString(state.hint));
      label->setAccessibleName(
          QString::fromStdString(state.hint.empty() ? state.caption : state.hint));
    } else if (state.kind == BoardControlKind::kImage) {
      static_cast<ThumbnailTile*>(label)->Show(state.picture);
    }
  } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    const bool large = state.maximum > std::numeric_limits<int>::max();
    const int64_t maximum = large ? kProgressScale : std::max<int64_t>(state.maximum, 0);
    const int64_t position =
        large ? state.position * kProgressScale / state.maximum : state.position;
    bar->setRange(0, static_cast<int>(maximum));
    bar->setValue(static_cast<int>(std::clamp<int64_t>(position, 0, maximum)));
  }
  if (state.kind != BoardControlKind::kBoardPanel) widget->setVisible(state.visible);
}

void QtBoardView::Destroy(uint64_t id) {
  const auto found = widgets_by_id_.find(id);
  if (found == widgets_by_id_.end()) return;
  QPointer<QWidget> widget = found->second;
  widgets_by_id_.erase(found);
  if (!widget || widget == widgets_.board_panel) return;
  // The frame may sit on the tile that goes: keep it alive on the board panel.
  for (QFrame* shape : widgets_.shapes) {
    if (shape->parentWidget() == widget) {
      shape->hide();
      shape->setParent(widgets_.board_panel);
    }
  }
  widget->hide();
  // Its own event (a click that deleted the node) may still be running.
  widget->deleteLater();
}

void QtBoardView::ScrollBarsChanged(const BoardScrollBar& vertical,
                                    const BoardScrollBar& horizontal) {
  auto apply = [this](QScrollBar* bar, const BoardScrollBar& values) {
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
  const uint64_t parent = frame.parent != nullptr ? IdOf(*frame.parent) : 0;
  if (OnUiThreadInOrder())
    Place(frame, parent);
  else
    Post([this, frame, parent] { Place(frame, parent); });
}

void QtBoardView::Place(const SelectionFrameBars& frame, uint64_t parent) {
  if (frame.place) {
    QWidget* holder = parent != 0 ? WidgetOfId(parent) : widgets_.board_panel;
    if (holder == nullptr) holder = widgets_.board_panel;
    for (size_t i = 0; i < widgets_.shapes.size(); ++i) {
      QFrame* shape = widgets_.shapes[i];
      if (shape->parentWidget() != holder) {
        const bool shown = shape->isVisible();
        shape->setParent(holder);
        shape->setVisible(shown);
      }
      const BoardRect& r = frame.bars[i];
      shape->setGeometry(r.left, r.top, std::max(r.width, 1), std::max(r.height, 1));
      shape->raise();
    }
  }
  if (frame.set_visibility) {
    for (QFrame* shape : widgets_.shapes) shape->setVisible(frame.visible);
  }
}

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
