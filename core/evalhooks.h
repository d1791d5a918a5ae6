// Routines of later families that the evaluator calls; each family installs
// its own when it is registered, and the evaluator answers without them.
#pragma once
#include "core/interp.h"

// The `item` subcommand of the structure command, for a field variable.
extern int (*vormaStructItemHook)(vormaInterp* interp, int argc, char** argv);
// Resolves a structure member below a value (name.field); a new text or null.
extern char* (*resolveStructMemberHook)(vormaInterp* interp, const char* value, const char* field);
