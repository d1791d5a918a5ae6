// Random numbers: srand, rnd, rndseq and rnd64.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterRandomCommands(vormaInterp* interp);
