// Console views that need no window: a terminal view for the headless tool and
// in-memory views whose contents can be read back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/console.h"

namespace glanoir {

// A rich view that keeps its insertion colour and style as plain values, the window text
// colour and no style by default, and always inserts at its end.
class KeptAttributesView : public RichConsoleView {
 public:
  uint32_t DefaultColour() const override { return kColourWindowText; }
  uint8_t DefaultStyle() const override { return kStyleNone; }
  uint32_t InsertionColour() const override { return colour_; }
  uint8_t InsertionStyle() const override { return style_; }
  void SetInsertionColour(uint32_t colour) override { colour_ = colour; }
  void SetInsertionStyle(uint8_t style) override { style_ = style; }
  void MoveInsertionToEnd() override {}

 protected:
  uint32_t colour_ = kColourWindowText;
  uint8_t style_ = kStyleNone;
};

// Writes messages to a stream (standard error for the headless tool). Colours and
// styles become ANSI escapes only when the stream is a terminal.
class TerminalConsoleView : public KeptAttributesView {
 public:
  explicit TerminalConsoleView(std::FILE* stream);
  TerminalConsoleView(std::FILE* stream, bool use_escapes);

  void InsertText(std::string_view text) override;
  void ShowEnd() override;

  // Escape sequence that shows a colour and a style, empty for the defaults.
  static std::string EscapeFor(uint32_t colour, uint8_t style);

 private:
  std::FILE* stream_;
  bool use_escapes_;
};

// A rich view that keeps every inserted run with its attributes.
class MemoryRichView : public KeptAttributesView {
 public:
  struct Run {
    std::string text;
    uint32_t colour;
    uint8_t style;
  };

  // These count the changes.
  void SetInsertionColour(uint32_t colour) override;
  void SetInsertionStyle(uint8_t style) override;
  void InsertText(std::string_view text) override;
  void ShowEnd() override {}

  const std::vector<Run>& Runs() const { return runs_; }
  std::string Text() const;
  // How many times an insertion attribute was changed.
  int AttributeChanges() const { return attribute_changes_; }

 private:
  std::vector<Run> runs_;
  int attribute_changes_ = 0;
};

// A plain view of lines; with a capacity it refuses lines beyond it, like a
// multi-line edit that is full.
class MemoryPlainView : public PlainConsoleView {
 public:
  explicit MemoryPlainView(size_t capacity = 0) : capacity_(capacity) {}

  size_t LineCount() const override { return lines_.size(); }
  std::string_view Line(size_t index) const override { return lines_.at(index); }
  void AddLine(std::string_view text) override;
  void SetLine(size_t index, std::string_view text) override { lines_.at(index) = text; }
  void DeleteLine(size_t index) override;

  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  size_t capacity_;
  std::vector<std::string> lines_;
};

}  // namespace glanoir
