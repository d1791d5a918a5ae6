// Introspection commands: vars, walk, type, is_array, varname, explain and
// cmdcount.
#pragma once
#include "core/interp.h"

// vars ?pattern? ?-auto|-const|-all? ?-level n? ?-list? ?-quiet? ?-wide?
// (the single-step prompt calls it too).
int vormaCommandVars(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterIntrospectCommands(vormaInterp* interp);
