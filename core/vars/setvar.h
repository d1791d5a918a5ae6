// Assignment and value commands: `set` (also `=` and `variable`) with the
// reading and writing rules of every variable kind, `let`, `const`, `swap`,
// `setresult`, `unwrap`, `item`, `chain`, `new`, `inspect` and `sysfree`.
#pragma once
#include <cstdint>
#include <vector>

#include "core/interp/interp.h"

struct vormaVarCache;

// Reads (value null) or writes a variable of any kind, an element reference
// name(key) included, leaving the value as the interpreter's result. 0 or 1;
// complain selects whether failures are reported. Messages name "set".
int32_t vormaSetVarEx(vormaInterp* interp, const char* name, const char* value, uint16_t complain);

// vormaSetVar for commands that write a variable the script names: a
// constant, or a link that reaches one, is refused with the message of
// `set` naming cmd. 0 or 1. A loop that writes the same name again and
// again keeps a cache for it, which saves the look-up of the check.
int32_t vormaSetVarChecked(vormaInterp* interp, const char* cmd, const char* name, const char* value,
                           vormaVarCache* cache = nullptr);

// The number a record or table is shown by in place of its address (inspect
// and the dump subcommands); 0 for null.
uint32_t vormaShownId(const void* p);

int vormaCommandSwap(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandSetResult(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandUnwrap(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandItem(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandChain(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandNew(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandInspect(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandSysfree(vormaInterp* interp, int argc, char** argv, void* data);

// Registers the 13 command names and installs the evaluator's reading of a
// variable as `set` reads it.
void vormaRegisterAssignCommands(vormaInterp* interp);
