// Assistive technologies and the painted board: the canvas answers as a container whose
// children are the row panels in sight, and each row panel's children are its tiles in
// sight (labels named by their hint, or their caption without one; thumbnails; progress
// bars), each an accessible interface of its own although no widget stands behind it.
#pragma once

namespace glanoir {

// Lets Qt find the canvas's interface; once per process, any number of calls.
void InstallBoardAccessibility();

}  // namespace glanoir
