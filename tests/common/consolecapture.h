// Catches what MainConsole prints while it lives, with the colours of each run; the
// language flag may be set for its lifetime and is put back afterwards.
#pragma once

#include <string>
#include <vector>

#include "support/console.h"
#include "support/consoleviews.h"

namespace glanoir::testing {

class ConsoleCapture {
 public:
  enum class Language { kAsIs, kEnglish, kFrench };

  explicit ConsoleCapture(Language language = Language::kAsIs) : french_(LanguageFrench.load()) {
    if (language != Language::kAsIs) LanguageFrench = language == Language::kFrench;
    MainConsole.AttachRichEdit(&view_);
  }
  ~ConsoleCapture() {
    MainConsole.Detach();
    LanguageFrench = french_;
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  [[nodiscard]] std::string Text() const { return view_.Text(); }
  // The text printed in red.
  [[nodiscard]] std::string Red() const {
    std::string text;
    for (const MemoryRichView::Run& run : view_.Runs()) {
      if (run.colour == kColourRed) text += run.text;
    }
    return text;
  }
  // Whether every run came in this colour (true when nothing was printed).
  [[nodiscard]] bool AllIn(uint32_t colour) const {
    for (const MemoryRichView::Run& run : view_.Runs()) {
      if (run.colour != colour) return false;
    }
    return true;
  }
  [[nodiscard]] const std::vector<MemoryRichView::Run>& Runs() const { return view_.Runs(); }
  [[nodiscard]] const MemoryRichView& View() const { return view_; }

 private:
  bool french_;
  MemoryRichView view_;
};

}  // namespace glanoir::testing
