// The dict command with its subcommands.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"
#include "incw/heapstr.h"

// Empties the dictionary variable of that name, keeping its table: 1, or 0
// when the name is empty or names no dictionary.
uint16_t vormaDictClear(vormaInterp* interp, const char* name);

// The list text with the value after the key path keys[0..n-1] replaced: a
// new heapstr, or null (no keys, an empty text, a null value). start 1 begins
// an update (*depth becomes 0); nested updates pass 0 and share the counter.
// A null depth gives the update a counter of its own.
heapstr vormaDictSetPath(const char* text, const char* const* keys, int32_t n, const char* value, uint16_t start,
                         int32_t* depth = nullptr);

int vormaCommandDict(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterDictCommands(vormaInterp* interp);
