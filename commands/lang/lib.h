// The lib command over the plug-in host's loader (core/plugins/libhost.h).
#pragma once

#include "core/interp/interp.h"

void vormaRegisterLibCommands(vormaInterp* interp);
