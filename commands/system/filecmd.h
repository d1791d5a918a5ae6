// The file command: file subcommand ?word ...?
#pragma once
#include "core/interp/interp.h"

int vormaCommandFile(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterFileCommand(vormaInterp* interp);
