// The board's controls as plain records, and the interface through which the user
// interface gives them a face. The board owns every control and changes it only on the
// main thread; a view mirrors the records it is told about and owns nothing of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/colours.h"
#include "engine/thumbnails.h"

namespace glanoir {

class TWinHTTP;

enum class BoardControlKind : uint8_t { kBoardPanel, kRowPanel, kLabel, kImage, kProgressBar };

struct BoardRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const BoardRect&, const BoardRect&) = default;
};

struct BoardSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const BoardSize&, const BoardSize&) = default;
};

// One control of the board. Coordinates are in pixels inside `parent`.
struct BoardControl {
  BoardControlKind kind = BoardControlKind::kLabel;
  BoardControl* parent = nullptr;  // none: on no control (the board panel itself)
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t min_width = 0;  // row panels never get narrower than this
  bool visible = false;
  std::string caption;
  std::string hint;  // the tooltip; empty: none
  // Labels of failed (red) nodes: why the load failed, or "stopped"; the tooltip gives it
  // after the address. Empty: the node did not fail.
  std::string failure;
  bool right_justified = false;
  uint32_t colour = kStateNeutral;  // 0x00BBGGRR; 0xFF0000nn is system colour nn
  int16_t cursor = 0;               // the node's WalkCursor: 0 default, -11 hourglass
  ThumbnailRef picture;             // image controls: what they show, drawn from the cache
  int64_t position = 0;             // progress bars: bytes received
  int64_t maximum = 0;              // progress bars: bytes announced (0: unknown)
  TWinHTTP* node = nullptr;         // the node whose clicks the control reports
  void* view = nullptr;             // the user interface's counterpart; the board never reads it

  [[nodiscard]] BoardRect Bounds() const { return {left, top, width, height}; }
};

// Plain values of one scroll bar.
struct BoardScrollBar {
  int32_t maximum = 0;
  int32_t page_size = 0;
  int32_t position = 0;
  int32_t large_step = 1;
  friend bool operator==(const BoardScrollBar&, const BoardScrollBar&) = default;
};

// The four 2-pixel bars drawn around the current tile.
struct SelectionFrameBars {
  bool place = false;           // the bars go on `parent` at `bars` and to the front
  bool set_visibility = false;  // the bars are shown exactly when `visible`
  bool visible = false;
  const BoardControl* parent = nullptr;  // none: on no control
  std::array<BoardRect, 4> bars{};  // Shape1 (top), Shape2 (bottom), Shape3 (left), Shape4 (right)
};

// What the user interface does for the board. Every call comes on the main thread. Only
// ControlCreated may fail; the other notifications must not throw.
class BoardView {
 public:
  virtual ~BoardView() = default;

  // A control was made with its first state. False, or an exception, when the toolkit
  // cannot make its counterpart: the board then reports it and forgets the control.
  [[nodiscard]] virtual bool ControlCreated(BoardControl& control) = 0;
  // Fields of the control changed; the view reads them again.
  virtual void ControlChanged(BoardControl& control) = 0;
  // The control goes; its record is freed after the call. Controls placed on it have
  // gone or been taken off it before.
  virtual void ControlDestroyed(BoardControl& control) = 0;

  // Height of one line of label text.
  [[nodiscard]] virtual int32_t LineHeight() const = 0;
  // Width of a caption on one line, as a label that sizes itself would take.
  [[nodiscard]] virtual int32_t TextWidth(const std::string& caption) const = 0;
  // Client size of the control that holds the board panel.
  [[nodiscard]] virtual BoardSize ContainerSize() const = 0;

  // The scroll bars took new values.
  virtual void ScrollBarsChanged(const BoardScrollBar& vertical,
                                 const BoardScrollBar& horizontal) = 0;
  // Applies the selection frame: with `place`, gives the four bars the parent (when it
  // differs), places them and raises them above the tiles; with `set_visibility`, shows
  // or hides them.
  virtual void PlaceSelectionFrame(const SelectionFrameBars& frame) = 0;
};

}  // namespace glanoir
