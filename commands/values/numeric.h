// Numeric commands: the casts to C-like integer and real types, fmod, fib,
// truth words, fractional parts, fractions, rounding and truncation, enum and
// the diagnostic dummy.
#pragma once
#include "core/interp/interp.h"

// char, uchar, short, ushort, long, ulong, int, wide, signed, uint, unsigned,
// float and double: one handler that goes by its command word.
int vormaCommandCast(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterNumericCommands(vormaInterp* interp);
