/*
 * Gives console output somewhere to go without a window. The terminal view wraps each message in
 * escapes built from the kept colour and style, and flushes when asked to show the end. The memory
 * views store what they receive, as attributed runs or as lines, for reading back.
 */
#include "support/consoleviews.h"

#include <unistd.h>

namespace glanoir {

TerminalConsoleView::TerminalConsoleView(std::FILE* stream)
    : TerminalConsoleView(stream, isatty(fileno(stream)) != 0) {}

TerminalConsoleView::TerminalConsoleView(std::FILE* stream, bool use_escapes)
    : stream_(stream), use_escapes_(use_escapes) {}

std::string TerminalConsoleView::EscapeFor(uint32_t colour, uint8_t style) {
  std::string escape;
  if (style & kStyleBold) escape += "\x1b[1m";
  if (style & kStyleItalic) escape += "\x1b[3m";
  if (style & kStyleUnderline) escape += "\x1b[4m";
  if (style & kStyleStrikeOut) escape += "\x1b[9m";
  // System colours (0xFF0000nn) are the terminal's own; others are 0x00BBGGRR.
  if ((colour & 0xFF000000u) == 0) {
    if (colour == kColourRed) {
      escape += "\x1b[31m";
    } else if (colour == kColourGreen) {
      escape += "\x1b[32m";
    } else {
      char rgb[32];
      // Red is the low byte: 0x00FF8000 gives 0;128;255.
      std::snprintf(rgb, sizeof rgb, "\x1b[38;2;%u;%u;%um", colour & 0xFF, (colour >> 8) & 0xFF,
                    (colour >> 16) & 0xFF);
      escape += rgb;
    }
  }
  return escape;
}

void TerminalConsoleView::InsertText(std::string_view text) {
  const std::string escape = use_escapes_ ? EscapeFor(colour_, style_) : std::string();
  if (!escape.empty()) std::fputs(escape.c_str(), stream_);
  std::fwrite(text.data(), 1, text.size(), stream_);
  // Resets after each message, so its attributes do not leak into later output on the terminal.
  if (!escape.empty()) std::fputs("\x1b[0m", stream_);
}

void TerminalConsoleView::ShowEnd() { std::fflush(stream_); }

void MemoryRichView::SetInsertionColour(uint32_t colour) {
  colour_ = colour;
  // Counts every call, even one that sets the same value.
  ++attribute_changes_;
}

void MemoryRichView::SetInsertionStyle(uint8_t style) {
  style_ = style;
  ++attribute_changes_;
}

void MemoryRichView::InsertText(std::string_view text) {
  if (text.empty()) return;
  // Text with unchanged attributes extends the last run, so runs do not mirror the calls.
  if (!runs_.empty() && runs_.back().colour == colour_ && runs_.back().style == style_) {
    runs_.back().text.append(text);
  } else {
    runs_.push_back({std::string(text), colour_, style_});
  }
}

std::string MemoryRichView::Text() const {
  std::string text;
  for (const Run& run : runs_) text += run.text;
  return text;
}

void MemoryPlainView::AddLine(std::string_view text) {
  // Capacity 0 means no limit. A refusal shows only in the unchanged line count, which
  // TConsole::OutputPlain checks before it drops the oldest line.
  if (capacity_ != 0 && lines_.size() >= capacity_) return;
  lines_.emplace_back(text);
}

void MemoryPlainView::DeleteLine(size_t index) {
  if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace glanoir
