// External programs and GUID text.
#pragma once
#include "core/interp/interp.h"

int vormaCommandExec(vormaInterp* interp, int argc, char** argv, void* data);
char* vormaNewGuidString();
// Registers `@` and `exec`.
void vormaRegisterExecCommands(vormaInterp* interp);
