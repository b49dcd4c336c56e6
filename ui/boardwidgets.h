// The board's face in Qt: one widget per board control (row panels, labels, thumbnails,
// progress bars) on the window's board panel, the scroll bars and the selection frame.
// Widgets are touched on the UI thread only; a notification from another thread is
// copied and handed to the UI thread without waiting, so a worker that holds the command
// lock never waits for a UI thread that may itself be waiting for that lock.
#pragma once

#include <array>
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

#include "board/boardview.h"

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
    QFrame* board_panel;  // PanelMaster
    QWidget* container;   // PanelClient
    QScrollBar* vertical;
    QScrollBar* horizontal;
    std::array<QFrame*, 4> shapes;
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

  // The widget that shows a control (tests look tiles up through it); null when none.
  QWidget* WidgetOf(const BoardControl& control) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A control's state as widgets need it, copied when it must travel between threads.
  struct State {
    BoardControlKind kind = BoardControlKind::kLabel;
    uint64_t parent = 0;
    BoardRect bounds;
    bool visible = false;
    std::string caption;
    std::string hint;
    bool right_justified = false;
    uint32_t colour = 0;
    int16_t cursor = 0;
    ThumbnailRef picture;  // image controls
    int64_t position = 0;
    int64_t maximum = 0;
  };

  static uint64_t IdOf(const BoardControl& control);
  State Capture(const BoardControl& control) const;
  bool OnUiThread() const;
  // On the UI thread, after running what other threads queued: true. Elsewhere false.
  bool OnUiThreadInOrder();
  void Post(std::function<void()> work);
  void Create(uint64_t id, const State& state);
  void Apply(uint64_t id, const State& state);
  void Destroy(uint64_t id);
  void Place(const SelectionFrameBars& frame, uint64_t parent);
  QWidget* WidgetOfId(uint64_t id) const;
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
  // Widgets by id (UI thread only).
  std::unordered_map<uint64_t, QPointer<QWidget>> widgets_by_id_;
  bool updating_bars_ = false;
};

}  // namespace glanoir
