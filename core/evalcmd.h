// The eval command: runs its joined words as a script.
#pragma once
#include "core/interp.h"

int vormaCommandEval(vormaInterp* interp, int argc, char** argv, void* data);
