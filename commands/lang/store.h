// Named buffers: the store command.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterStoreCommands(vormaInterp* interp);
