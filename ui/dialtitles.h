// The titles of the main window's file dialogs that change with the language. A dialog is
// made when its command runs, so its title waits meanwhile on a non-visual object named as
// the dialog: the English table reaches it as it reaches a control, and the command reads
// it when it asks.
#pragma once

#include <string>

class QObject;

namespace glanoir {

// The property of such an object that holds the title (a QString).
inline constexpr char kDialogTitleProperty[] = "glanoirDialogTitle";

// Makes the objects inside `window`, with their French design titles.
void BuildDialogTitles(QObject& window);

// The title of the dialog named `dialog` in `window` now; empty when there is none.
[[nodiscard]] std::string DialogTitle(const QObject& window, const char* dialog);

}  // namespace glanoir
