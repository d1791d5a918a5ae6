// clipboard, screen and doevents: the desktop around the program.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterDesktopCommands(vormaInterp* interp);
