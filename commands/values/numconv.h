// Number conversions: grouping, IPv4 and date numbers, octal, binary and
// hexadecimal texts, bases 2 to 16, Base64, packed number text, character
// codes, bit reversal and the process and thread numbers.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterNumConvCommands(vormaInterp* interp);
