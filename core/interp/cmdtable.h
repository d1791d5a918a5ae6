// The command table: a vector kept sorted by name (unsigned byte order),
// searched by binary search. A leading "::" names the same command: it is
// stripped on registration, look-up and removal. Every change raises the
// interpreter's table_generation; entry pointers last until the next change.
#pragma once
#include <cstddef>

#include "core/interp/interp.h"

// 0 registered, 1 null name or no memory, 8 (VORMA_DEFINED) already there.
int32_t vormaRegisterCommand(vormaInterp* interp, const char* name, vormaCommandProcType proc,
                             void* data, uint16_t is_proc);
// One built-in command of a family's registration table. least and most are
// the word counts (the name included) outside which the evaluator answers
// vormaWrongArgs before the handler runs; 0: no bound. A command that answers
// a wrong count in its own way leaves them 0 and tests the count itself.
struct vormaCommandEntry {
  const char* name;
  vormaCommandProcType proc;
  uint16_t least = 0;
  uint16_t most = 0;
  void* data = nullptr;
};
// The counts of a command record.
constexpr uint32_t vormaPackCounts(uint16_t least, uint16_t most) {
  return least | static_cast<uint32_t>(most) << 16;
}
// Whether a call of nwords words lies outside a record's counts.
inline bool vormaOutsideCounts(uint32_t counts, int nwords) {
  uint32_t n = static_cast<uint32_t>(nwords), most = counts >> 16;
  return n < (counts & 0xFFFF) || (most && n > most);
}
// Marks a routine that runs once as an interpreter is made (a family's
// registration): cold code is placed together, so making an interpreter
// touches a few pages of the program instead of one in every family's file.
#define VORMA_STARTUP __attribute__((cold))
// Registers the entries in their order; the code of the last registration.
int32_t vormaRegisterTable(vormaInterp* interp, const vormaCommandEntry* table, size_t count);
// Between these, the tables registered for interp go into its table at the
// end, in one pass, or sooner when the table is read or changed through the
// routines here. Answers and the table are as without them.
void vormaBeginTableBatch(vormaInterp* interp);
void vormaEndTableBatch(vormaInterp* interp);
// Sets the counts of a registered command (rename and alias carry them).
void vormaSetCommandCounts(vormaInterp* interp, const char* name, uint32_t counts);
template <size_t N>
int32_t vormaRegisterTable(vormaInterp* interp, const vormaCommandEntry (&table)[N]) {
  return vormaRegisterTable(interp, table, N);
}
vormaCommand* queltGetCommand(vormaInterp* interp, const char* name);
// 1-based index of the entry with the name, or 0.
int32_t vormaFindCommandIndex(const vormaCommand* table, int32_t count, const char* name, int32_t unused);
// 1 removed, 0 no such entry. A procedure record no other entry carries is freed.
int32_t vormaUnregisterCommand(vormaInterp* interp, const char* name);
// Removes every entry with the handler; 0 only for a null handler.
int32_t vormaUnregisterHandler(vormaInterp* interp, vormaCommandProcType proc);
const char* vormaFindCommandByHandler(vormaInterp* interp, vormaCommandProcType proc);
int32_t vormaCountCommandUses(vormaInterp* interp, void* data);
// Empties the table, freeing each procedure record once.
void vormaFreeCommandTable(vormaInterp* interp);

// Procedure records are owned by the table entries that carry them; the
// procedure code installs how one is freed (null: nothing to free).
extern void (*vormaFreeProcRecord)(void* record);
// Told when an interpreter's table is emptied (the plug-in host forgets it).
extern void (*vormaTableFreedHook)(vormaInterp* interp);
