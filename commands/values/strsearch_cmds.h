// Searching, comparing, cutting at tokens and sets, and splitting texts into
// arrays and lists. Positions are 1-based; 0 means "not found".
#pragma once
#include "core/interp/interp.h"

void vormaRegisterStringSearchCommands(vormaInterp* interp);
