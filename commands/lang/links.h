// Scope links (upvar, global, static) and uplevel.
#pragma once
#include "core/interp/interp.h"

// The upvar command's work, for the commands built on it.
int vormaUpvar(vormaInterp* interp, int argc, char** argv);
void vormaRegisterLinkCommands(vormaInterp* interp);
