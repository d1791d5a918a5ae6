// The string command and its neighbours: left, right, mids, match, slice,
// replacechar, tolower, toupper, trimprefix, trimsuffix, trim, len and the
// commands on wide (16-bit) text.
#pragma once
#include "core/interp/interp.h"

// string SUBCOMMAND TEXT ?ARG ...?
int vormaCommandString(vormaInterp* interp, int argc, char** argv, void* data);
// to_wchar SOURCE DEST: DEST holds the text of SOURCE as 16-bit units, each
// byte one unit, then a 16-bit zero. The words from to_wchar on, at least
// three: string's table holds the count.
int vormaStringToWide(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterStringCommands(vormaInterp* interp);
