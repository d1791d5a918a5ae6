// Conditions and loops. A condition is a script while vormaFlowUsesEval is
// on and an infix expression while it is off.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// 1 for an empty text or one made only of "0", ".", "+" and "-"; 0 for any
// other text and for null.
int32_t vormaIsZeroText(const char* text);

// The array form of foreach, reached through the array command: words are
// the command word, the array, the value variable, the key variable (only
// with exactly five words) and the body (always last).
int vormaForeachArray(vormaInterp* interp, int argc, char** argv, void* data);

// Off: loop writes and reads its counter variable by the checked rules on
// every pass (the plain path the direct write is checked against).
extern int32_t vormaLoopCounters;

int vormaCommandHalt(vormaInterp* interp, int argc, char** argv, void* data);

// Registers the condition and loop commands.
void vormaRegisterFlowCommands(vormaInterp* interp);
