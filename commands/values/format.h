// format and printf: text from a format and argument words.
#pragma once
#include <string>

#include "core/interp/interp.h"

// The text of FORMAT (argv[1]) applied to the words after it; 0, or 1 after
// reporting a refused specifier.
int vormaFormatText(vormaInterp* interp, int argc, char** argv, std::string& out);
int vormaCommandFormat(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandPrintf(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterFormatCommands(vormaInterp* interp);
