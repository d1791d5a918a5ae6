// Time and date commands: time, date, now, ticks, timer, dateserial,
// date_to_ctime, day_of_week, is_leapyear, is_date and is_dst.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// "CMD: Invalid argument 'TEXT' at level ..." through the error reporter.
void vormaInvalidArgError(vormaInterp* interp, const char* command, const char* text);
// Milliseconds since boot, continuous; the timer is its low 32 bits.
int64_t vormaTickCount();

void vormaRegisterTimeDateCommands(vormaInterp* interp);
