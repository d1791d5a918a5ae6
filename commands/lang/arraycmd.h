// Whole arrays: dim, array_set, the array command and the comparators the
// list sort shares.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// Off: array names, get and list answer their text without the split of it
// kept beside (list commands then split it themselves).
extern int32_t vormaListingSplits;
// Off: array set has every list of pairs read by the list splitter, also
// one written as a listing writes it.
extern int32_t vormaListingReads;
// `source`, `run` and `unset` call these with word arrays of their own.
int queltCommandArray(vormaInterp* interp, int argc, char** argv, void* data);
int queltCommandArraySet(vormaInterp* interp, int argc, char** argv, void* data);
// Stores the list's items under the keys base, base + 1, ...; 0 or 1.
int32_t queltArraySetInt(vormaInterp* interp, const char* name, const char* list, int32_t* count, int32_t base,
                         uint16_t constant, uint16_t nocase);
// For sorts over arrays of text pointers: -1, 0 or 1.
int vormaCompareInt64Asc(const void* a, const void* b);
int vormaCompareInt64Desc(const void* a, const void* b);
int vormaCompareRealAsc(const void* a, const void* b);
int vormaCompareRealDesc(const void* a, const void* b);
void vormaRegisterArrayCommands(vormaInterp* interp);
