// Debugging commands: trace, watch, debug and assert.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterTracingCommands(vormaInterp* interp);
