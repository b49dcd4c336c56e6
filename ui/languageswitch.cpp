#include "ui/languageswitch.h"

#include <QApplication>
#include <QWidget>

#include "ui/cordial.h"
#include "ui/seriedial.h"

namespace glanoir {

void OpenWindowsToEnglish() {
  // Whoever made them (the main window, another browser window, the tool's own start), the
  // application knows them all; hidden ones too, so that they show English when shown.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* correlation = qobject_cast<TCorDial*>(widget)) {
      correlation->SetEnglishCaptions();
    } else if (auto* browser = qobject_cast<TSerieDial*>(widget)) {
      browser->SetEnglishCaptions();
    }
  }
}

}  // namespace glanoir
