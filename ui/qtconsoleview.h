// The console's rich view on a QTextEdit (the window's Memo1). Owner thread only.
#pragma once

#include <QPointer>
#include <QTextEdit>

#include "support/console.h"

namespace glanoir {

class QtConsoleView : public RichConsoleView {
 public:
  explicit QtConsoleView(QTextEdit* edit);

  uint32_t DefaultColour() const override { return kColourWindowText; }
  uint8_t DefaultStyle() const override { return kStyleNone; }
  uint32_t InsertionColour() const override { return colour_; }
  uint8_t InsertionStyle() const override { return style_; }
  void SetInsertionColour(uint32_t colour) override { colour_ = colour; }
  void SetInsertionStyle(uint8_t style) override { style_ = style; }
  void MoveInsertionToEnd() override {}
  void InsertText(std::string_view text) override;
  void ShowEnd() override;

 private:
  QPointer<QTextEdit> edit_;  // the window may go before the console forgets the view
  uint32_t colour_ = kColourWindowText;
  uint8_t style_ = kStyleNone;
};

}  // namespace glanoir
