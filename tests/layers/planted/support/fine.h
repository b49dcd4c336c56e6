// Beside the planted fault: an include that points down is accepted.
#pragma once

#include "support/console.h"
