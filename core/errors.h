// try, catch and error: script control over failures and the error variables.
#pragma once
#include "core/interp.h"

int vormaCommandTry(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandCatch(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandError(vormaInterp* interp, int argc, char** argv, void* data);

// Registers catch, error and try.
void vormaRegisterErrorCommands(vormaInterp* interp);
