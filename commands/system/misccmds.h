// Small commands of no other family: tab, filter, content, sc, after and
// vwait.
#pragma once
#include "core/interp.h"

void vormaRegisterMiscCommands(vormaInterp* interp);
