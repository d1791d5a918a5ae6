// Small commands of no other family: tab, filter, content, sc, after and
// vwait.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterMiscCommands(vormaInterp* interp);
