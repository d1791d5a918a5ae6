// The commands over the command table: commands, is_command and procs
// (info commands and info procs answer through them too).
#pragma once

#include "core/interp/interp.h"

int vormaCommandIsCommand(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandCommands(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandProcs(vormaInterp* interp, int argc, char** argv, void* data);
// Registers `commands`, `is_command` and `procs`.
void vormaRegisterTableCommands(vormaInterp* interp);
