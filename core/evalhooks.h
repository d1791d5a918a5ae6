// Routines of later families that the evaluator calls; each family installs
// its own when it is registered, and the evaluator answers without them.
#pragma once
#include "core/interp.h"

// The text form of a dictionary (a new heap text, or null).
extern char* (*vormaDictToStringHook)(vormaInterp* interp, vormaVar* dict);
