// Dictionary variables (type 7, pairs in a table of 100 buckets) and the
// dict command with its subcommands.
#pragma once
#include <cstdint>
#include <string>

#include "core/interp/interp.h"
#include "incw/heapstr.h"

// The text form of a dictionary variable (a link reads its target's): a new
// heapstr the caller frees, or null when var is missing, no dictionary,
// without a table or without pairs.
heapstr vormaDictToString(vormaInterp* interp, vormaVar* var);
// The same text appended to out; false where vormaDictToString answers null.
// The text is kept until the table changes, so repeated reads walk it once.
bool vormaDictAppendText(vormaVar* var, std::string& out);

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
