// The clock command: clicks, seconds, milliseconds, format, scan and split.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// The local time of the value through the format ("%a %b %d %H:%M:%S %Y" when
// null or empty), with %o the day's ordinal suffix, %D the day and %N the
// month without leading zeros. A new heap text, or null when the value has
// no local time.
char* vormaFormatTime(int64_t value, const char* format);
// Seconds since 1970 of a free-form date text, counted as if UTC; *error
// (when given) gets 0 on success, else the reason (1 to 6).
int32_t vormaScanTime(const char* text, const char* unused, int32_t* error);
// A new variable NAME of the current frame holding the value: 2 for a name
// beginning with "-" (nothing done), 1 when it already exists, else the
// setter's code.
int32_t vormaNewIntVar(vormaInterp* interp, const char* name, int64_t value);

void vormaRegisterClockCommands(vormaInterp* interp);
