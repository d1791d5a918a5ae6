// Expression functions: the built-in mathematical functions that an infix
// expression calls as name(arguments), computed directly rather than through
// commands, with the table look-ups and the commands `arity` and `funct`.
#pragma once
#include <cstdint>
#include "core/interp/interp.h"

struct vormaFunctEntry {
  const char* name;
  int32_t arity;  // declared arity; calls decide by the arguments given
};

// 41 entries; the last, "error", is not a function.
constexpr int32_t VORMA_FUNCT_COUNT = 41;
extern const vormaFunctEntry vormaFunctTable[VORMA_FUNCT_COUNT];

// 1 when name is one of the 40 functions, ignoring case; 0 otherwise and for
// a null name.
uint16_t vormaIsFunct(const char* name);

// Declared arity of the entry named exactly name ("error" included), or -1.
int32_t vormaFunctArity(const char* name);

// Evaluates the call of function name whose argument list starts at
// *position (blanks and TABs before "(" allowed). Returns a new heapstr with
// the value (the caller frees it with freestr) or null after a report. On
// success *position points at the closing ")".
char* vormaEvalFunct(vormaInterp* interp, const char* name, const char** position);

// `arity` name
// `funct` name ?argument ...?

// Registers `arity` and `funct`.
void vormaRegisterFunctCommands(vormaInterp* interp);
