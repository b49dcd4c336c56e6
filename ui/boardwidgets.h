// The board's face in Qt: the board's controls (row panels, labels, thumbnails, progress
// bars) and the selection frame painted by one canvas over the board's container
// (ui/boardcanvas.h), and the scroll bars. The canvas is touched on the UI thread only; a
// notification from another thread is copied and handed to the UI thread without
// waiting, so a worker that holds the command lock never waits for a UI thread that may
// itself be waiting for that lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "board/boardview.h"
#include "ui/boardcanvas.h"

class QFrame;
class QScrollBar;
class QWidget;

namespace glanoir {

class Board;
class CommandLock;

class QtBoardView : public QObject, public BoardView {
  Q_OBJECT

 public:
  struct Widgets {
    QFrame* board_panel;  // PanelMaster: takes the events of the board's background
    QWidget* container;   // PanelClient: the canvas covers it
    QScrollBar* vertical;
    QScrollBar* horizontal;
  };
  // What the window does with mouse events that the board passes on.
  struct Hooks {
    std::function<void(QPoint global)> context_menu;  // after the context node was set
    std::function<void()> double_click;               // after the double-clicked node was set
  };

  // Scrolling, resizing and clicks take the command lock, running the hand-overs that
  // workers queued for this thread while they wait.
  QtBoardView(const Widgets& widgets, CommandLock* lock, std::function<void()> run_hand_overs);
  ~QtBoardView() override;

  // The board whose cursors the mouse moves; set once it exists.
  void Attach(Board* board, Hooks hooks);

  bool ControlCreated(BoardControl& control) override;
  void ControlChanged(BoardControl& control) override;
  void ControlDestroyed(BoardControl& control) override;
  int32_t LineHeight() const override;
  int32_t TextWidth(const std::string& caption) const override;
  BoardSize ContainerSize() const override;
  void ScrollBarsChanged(const BoardScrollBar& vertical, const BoardScrollBar& horizontal) override;
  void PlaceSelectionFrame(const SelectionFrameBars& frame) override;

  // The canvas that paints the board.
  [[nodiscard]] BoardCanvas& Canvas() const { return *canvas_; }
  // The canvas's id of a control (its record there: BoardCanvas::StateOf).
  [[nodiscard]] static uint64_t IdOf(const BoardControl& control);
  // Where the control lies in the canvas; empty when the canvas does not know it.
  [[nodiscard]] QRect TileRect(const BoardControl& control) const;
  // The control is visible on visible panels.
  [[nodiscard]] bool TileShown(const BoardControl& control) const;
  // A label's background as painted.
  [[nodiscard]] QColor TileColour(const BoardControl& control) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A control's state as the canvas needs it, copied when it must travel between threads.
  using State = BoardTileState;

  State Capture(const BoardControl& control) const;
  bool OnUiThread() const;
  // On the UI thread, after running what other threads queued: true. Elsewhere false.
  bool OnUiThreadInOrder();
  void Post(std::function<void()> work);
  void Create(uint64_t id, const State& state);
  void Apply(uint64_t id, const State& state);
  void Destroy(uint64_t id);
  void Place(const SelectionFrameBars& frame, uint64_t parent);
  void PlaceBoardPanel(const State& state);
  void UpdateContainerSize();
  // The node of the control with that id, under the command lock; null when it went.
  void WithNodeOf(uint64_t id, const std::function<void(TWinHTTP&)>& action);

  Widgets widgets_;
  CommandLock* lock_;
  std::function<void()> run_hand_overs_;
  Board* board_ = nullptr;
  Hooks hooks_;
  QFont font_;
  QFontMetrics metrics_;
  std::atomic<int32_t> container_width_{0};
  std::atomic<int32_t> container_height_{0};
  std::atomic<uint64_t> next_id_{1};

  // Controls alive on the board side, by id (any thread, under the mutex).
  mutable std::mutex live_mutex_;
  std::unordered_map<uint64_t, BoardControl*> live_;
  // Owned by the container, as its child widget; the view takes it along when it goes first.
  QPointer<BoardCanvas> canvas_;  // UI thread only
  bool updating_bars_ = false;
};

}  // namespace glanoir
