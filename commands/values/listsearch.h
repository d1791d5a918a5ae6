// List search and sort: lsearch, in, ni, lsort.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// The list sorted (order 1 ascending, 2 descending; stable both ways) as text,
// case-blind, as 64-bit integers or as reals; a new heap text the caller
// frees, or null for a null or empty text. info sorts its name lists with it.
char* vormaSortList(const char* text, int16_t order, int16_t nocase, int16_t integer, int16_t real);

void vormaRegisterListSearchCommands(vormaInterp* interp);
