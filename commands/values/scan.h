// scan: text back into values by a format.
#pragma once
#include <cstddef>
#include <string>

#include "core/interp/interp.h"

// Length of the specifier that starts at fmt[0] (a "%"): up to and including
// the first of "%cdefgiosxnCSX" after it, else to the end of the text.
size_t vormaFormatSpecLength(const char* fmt);
// The width written after the "%" and an optional "*": 0 for none, -1 when a
// "-" follows it or the span holds a ".".
int64_t vormaScanWidth(const std::string& span);
// The span without its "*".
std::string vormaScanSuppress(const std::string& span);
// Characters up to the next blank or TAB, or the end.
size_t vormaTokenLength(const char* s);
int queltCommandScan(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterScanCommands(vormaInterp* interp);
