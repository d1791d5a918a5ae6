// Channels: open streams named by positive numbers, and the commands on
// them. The file command hands its channel subcommands to these handlers
// with its word list shifted by one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>

#include "core/interp/interp.h"

// The open channels; each entry owns its stream until close or the end of
// the program. The standard streams are never entries.
extern std::map<int32_t, FILE*> vormaChannelTable;

// The stream of an open channel; null for 0 and any number not open.
FILE* queltChannel(int32_t number);
// A channel word read as a decimal number.
FILE* queltChannelWord(const char* word);

int vormaCommandOpen(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandClose(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandEof(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandGets(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandRead(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandRewind(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandTell(vormaInterp* interp, int argc, char** argv, void* data);
// channel offset ?origin?: reached only as the seek subcommand of file.
int vormaCommandSeek(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterChannelCommands(vormaInterp* interp);
