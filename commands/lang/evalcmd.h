// The eval command: runs its joined words as a script.
#pragma once
#include "core/interp/interp.h"

// Registers `subst` and `eval`.
void vormaRegisterEvalCommands(vormaInterp* interp);
