// source and interp.
#pragma once
#include "core/interp.h"

void vormaRegisterScriptCommands(vormaInterp* interp);
