// A board view without a window: it keeps the controls it is told about, the scroll bars
// and the selection frame as plain values, measures text with a fixed character width,
// and can be told to refuse or fail the creation of a kind of control. The headless tool
// and the tests show the board with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "board/boardview.h"

namespace glanoir {

class MemoryBoardView : public BoardView {
 public:
  static constexpr int32_t kDefaultLineHeight = 13;
  static constexpr int32_t kDefaultCharWidth = 6;

  explicit MemoryBoardView(BoardSize container = {800, 600},
                           int32_t line_height = kDefaultLineHeight,
                           int32_t char_width = kDefaultCharWidth);

  // From now on, making a control of that kind is refused (ControlCreated returns false)
  // or throws; `false` undoes it.
  void Refuse(BoardControlKind kind, bool refuse = true);
  void Fail(BoardControlKind kind, bool fail = true);
  void SetContainerSize(BoardSize size) { container_ = size; }

  bool ControlCreated(BoardControl& control) override;
  void ControlChanged(BoardControl& control) override;
  void ControlDestroyed(BoardControl& control) override;
  int32_t LineHeight() const override { return line_height_; }
  int32_t TextWidth(const std::string& caption) const override;
  BoardSize ContainerSize() const override { return container_; }
  void ScrollBarsChanged(const BoardScrollBar& vertical, const BoardScrollBar& horizontal) override;
  void PlaceSelectionFrame(const SelectionFrameBars& frame) override;

  [[nodiscard]] bool IsLive(const BoardControl* control) const { return live_.count(control) != 0; }
  [[nodiscard]] size_t LiveCount() const { return live_.size(); }
  [[nodiscard]] size_t LiveCount(BoardControlKind kind) const;
  // Notifications received so far: changes and destructions of controls it never knew
  // count as errors.
  [[nodiscard]] size_t Changes() const { return changes_; }
  [[nodiscard]] size_t UnknownControls() const { return unknown_; }

  [[nodiscard]] const BoardScrollBar& Vertical() const { return vertical_; }
  [[nodiscard]] const BoardScrollBar& Horizontal() const { return horizontal_; }
  // The frame as last applied: where the bars are and whether they show.
  [[nodiscard]] const SelectionFrameBars& Frame() const { return frame_; }
  [[nodiscard]] size_t FramePlacements() const { return frame_placements_; }

 private:
  static size_t Index(BoardControlKind kind) { return static_cast<size_t>(kind); }

  BoardSize container_;
  int32_t line_height_;
  int32_t char_width_;
  std::array<bool, 5> refused_{};
  std::array<bool, 5> failing_{};
  std::unordered_set<const BoardControl*> live_;
  size_t changes_ = 0;
  size_t unknown_ = 0;
  BoardScrollBar vertical_;
  BoardScrollBar horizontal_;
  SelectionFrameBars frame_;
  size_t frame_placements_ = 0;
};

}  // namespace glanoir
