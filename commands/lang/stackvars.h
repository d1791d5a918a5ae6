// Stack variables and the stack command.
#pragma once
#include "core/interp/interp.h"

// The stack command; static -unset and clear call it directly.
int vormaCommandStack(vormaInterp* interp, int argc, char** argv, void* data);
// stack unset name -nocomplain: the answer of the stack command.
int vormaStackUnset(vormaInterp* interp, const char* name);
void vormaRegisterStackCommands(vormaInterp* interp);
