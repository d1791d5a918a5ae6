// Numeric utilities beside the operators: precision, mode, median, mean,
// ceil, atof, ftoa, max, min and inrange.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterNumUtilCommands(vormaInterp* interp);
