// The console command: the console window as a window.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterConsoleWindowCommands(vormaInterp* interp);
