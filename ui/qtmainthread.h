// Connects the engine's main-thread queue to Qt's event loop: a request queued by a
// worker wakes the loop, which runs it on the window's thread.
#pragma once

#include "support/mainthreadqueue.h"

namespace glanoir {

// Call on the thread that runs QApplication, after it exists.
void ConnectToEventLoop(MainThreadQueue& queue);

}  // namespace glanoir
