// Predicates: the is_ family, defined, all and any.
#pragma once
#include "core/interp/interp.h"

// is_set NAME ?-nocase?: "1" when the variable or array element exists; info
// calls it with its own words (the second is the name).
int vormaCommandIsSet(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterPredicateCommands(vormaInterp* interp);
