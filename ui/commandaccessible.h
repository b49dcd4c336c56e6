// The toolbar's command buttons and assistive technologies. Qt offers a checkable button
// only "Toggle", which shows it pressed but runs nothing; a command button answers with
// "Press" and "Toggle", both clicking it, so that the command runs as a mouse click runs
// it, and names its key.
#pragma once

#include <QToolButton>

namespace glanoir {

class CommandButton : public QToolButton {
  Q_OBJECT

 public:
  // Lets Qt find the buttons' interface (once per process).
  explicit CommandButton(QWidget* parent = nullptr);
};

}  // namespace glanoir
