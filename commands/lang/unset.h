// Removing variables: unset, clear and vormaUnsetConst.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// The unset command's work; argv ends with a null.
int vormaUnset(vormaInterp* interp, int argc, char** argv);
// unset with words of the caller's own.
int vormaUnsetWords(vormaInterp* interp, std::vector<std::string> words);
// Removes a variable, constants included (an array's table goes first);
// 1 when there is no such variable, else the code of unset.
int32_t vormaUnsetConst(vormaInterp* interp, const char* name);
void vormaRegisterUnsetCommands(vormaInterp* interp);
