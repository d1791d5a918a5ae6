// source and interp.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterScriptCommands(vormaInterp* interp);
