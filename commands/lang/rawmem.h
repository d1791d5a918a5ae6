// Raw memory by address: addresses and handles of variables, reads and
// writes through pointers, dumps, and malloc/free/memcpy/memset. Every
// address goes through the memory registry before a byte is touched.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// Kind of a number literal: 0 none, 1 decimal, 3 hexadecimal, 4 base two,
// 5 octal with a leading 0, 6 octal with "0o". value and width (bytes its
// digits need; 0 for decimal) are 0 unless a kind is found.
int32_t vormaClassifyNumberLiteral(const char* text, int64_t* value, int32_t* width);

// Also reached through struct ofaddressb, dump and setb.
int vormaCommandOfAddressb(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandDump(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandSetb(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterRawMemoryCommands(vormaInterp* interp);
