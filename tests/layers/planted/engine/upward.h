// A planted fault for the layer check: the engine may not use the window's model.
#pragma once

#include "support/console.h"
#include "window/workers.h"
