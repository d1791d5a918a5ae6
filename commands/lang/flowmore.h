// Branching (switch, on), label jumps (goto, goto_block), the commands that
// end a script (exit, die, stop) and the small flow commands (pipe, K, apply,
// expand, sleep, ".").
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// Splits a braced switch body into its items, appending heap copies to *out,
// which must be null on entry. Answers the number of items appended (0 for a
// null or empty text or a filled array). An empty item is appended as "{}"
// when keepempty is set, else dropped.
int32_t vormaSplitSwitchBody(const char* text, char*** out, uint16_t keepempty);

int vormaCommandSwitch(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandOn(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandExit(vormaInterp* interp, int argc, char** argv, void* data);
// Also run by lmap for each element.
int vormaCommandApply(vormaInterp* interp, int argc, char** argv, void* data);

// Branching, jumps and the small flow commands (not exit).
void vormaRegisterFlowMoreCommands(vormaInterp* interp);
