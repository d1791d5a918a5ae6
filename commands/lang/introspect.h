// Introspection commands: vars, walk, type, is_array, varname, explain and
// cmdcount.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// vars ?pattern? ?-auto|-const|-all? ?-level n? ?-list? ?-quiet? ?-wide?
// (the single-step prompt calls it too).
int vormaCommandVars(vormaInterp* interp, int argc, char** argv, void* data);

// Shows script lines in the pager with the command names and the procedures
// the text defines as keywords (longest first); the flags go to the pager
// as its end-marker and paging flags.
int32_t vormaListProcs(char** lines, int32_t count, int16_t endmarker, int16_t paging);

// The keywords of that listing: the command names of the interpreter's
// table and "#name" for each name after "proc" or "sub", longest first.
std::vector<std::string> queltListKeywords(vormaInterp* interp, char** lines, int32_t count);

void vormaRegisterIntrospectCommands(vormaInterp* interp);
