// try, catch and error: script control over failures and the error variables.
#pragma once
#include "core/interp/interp.h"


// Registers catch, error and try.
void vormaRegisterErrorCommands(vormaInterp* interp);
