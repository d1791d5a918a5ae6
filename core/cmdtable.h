// The command table: a vector kept sorted by name, searched by binary search.
#pragma once
#include "core/interp.h"

int32_t vormaRegisterCommand(vormaInterp* interp, const char* name, vormaCommandProcType proc,
                             void* data, uint16_t is_proc);
vormaCommand* queltGetCommand(vormaInterp* interp, const char* name);
int32_t vormaFindCommandIndex(const vormaCommand* table, int32_t count, const char* name, int32_t unused);
int32_t vormaUnregisterCommand(vormaInterp* interp, const char* name);
int32_t vormaUnregisterHandler(vormaInterp* interp, vormaCommandProcType proc);
const char* vormaFindCommandByHandler(vormaInterp* interp, vormaCommandProcType proc);
int32_t vormaCountCommandUses(vormaInterp* interp, void* data);
void vormaFreeCommandTable(vormaInterp* interp);

// Procedure records are owned by the table entries that carry them; the
// procedure code installs how one is freed.
extern void (*vormaFreeProcRecord)(void* record);

int vormaCommandIsCommand(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandCommands(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandProcs(vormaInterp* interp, int argc, char** argv, void* data);
