// The language switch's reach beyond the main window: the set browser and correlation
// windows open now. Windows made later take the language flag (support/console.h) when
// they are built.
#pragma once

namespace glanoir {

// Gives every open set browser window and correlation window its English captions. UI
// thread, with the application object made.
void OpenWindowsToEnglish();

}  // namespace glanoir
