// The console's rich view on a QTextEdit (the window's Memo1). Owner thread only.
#pragma once

#include <QPointer>
#include <QTextEdit>

#include "support/consoleviews.h"

namespace glanoir {

class QtConsoleView : public KeptAttributesView {
 public:
  explicit QtConsoleView(QTextEdit* edit);

  void InsertText(std::string_view text) override;
  void ShowEnd() override;

 private:
  QPointer<QTextEdit> edit_;  // the window may go before the console forgets the view
};

}  // namespace glanoir
