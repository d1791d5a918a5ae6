// Console commands: writing text, painting on the text console, reading
// keys and lines.
#pragma once
#include "core/interp/interp.h"

// The file command hands its flush subcommand here.
int vormaCommandFlush(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterConsoleCommands(vormaInterp* interp);
