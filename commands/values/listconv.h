// Conversions between lists or texts and arrays under numbered keys:
// array_to_list, list_to_array, array_to_string, string_to_array.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterListConversionCommands(vormaInterp* interp);
