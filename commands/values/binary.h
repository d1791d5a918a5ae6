// binary: raw bytes, zero bytes included, kept in plain variables.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterBinaryCommands(vormaInterp* interp);
