// The plug-in host's loader: the table of loaded plug-in libraries, their
// exports, the host's 17 common routines handed to them, and unloading. The
// `lib` command drives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"
#include "core/plugins/plugin_routines.h"
#include "platform/dynlib.h"

// One loaded plug-in. The table is shared by every interpreter of the
// process; each entry knows which interpreters carry its handlers, so that
// unloading leaves no table with a handler into freed code.
struct vormaLibModule {
  char* stem = nullptr;     // heapstr: the file name without folder and extension
  void* module = nullptr;   // the loader's handle
  uint32_t spare = 0;       // the handle scripts see: a number, never an address
  std::vector<vormaInterp*> users;
  std::vector<vormaCommandProcType> handlers;
};

// The loaded plug-ins in load order. Modules stay loaded until a script
// unloads them, so the table lives as long as the program.
const std::vector<vormaLibModule>& vormaLibModules();
// The module loaded under that stem (case ignored), or null.
vormaLibModule* vormaLibFind(const std::string& stem);
// Loads the library file and enters it under stem with the next handle;
// null when it does not load.
vormaLibModule* vormaLibLoad(const std::string& path, const std::string& stem);
// Takes every handler of the module out of every interpreter that registered
// one, frees the library and removes its entry (m dies here). Names are not
// used: a name the plug-in failed to take stays with its owner.
void vormaLibUnload(vormaLibModule* m);
// Notes that interp now carries handler of module m.
void vormaLibNoteHandler(vormaLibModule* m, vormaInterp* interp, vormaCommandProcType handler);
// Hands the plug-in the host's 17 common routines; answers its count.
int32_t vormaLibHandOver(qplugin::ExportRoutinesProc proc);
// Forgets an interpreter whose command table is going away.
void vormaLibForgetInterp(vormaInterp* interp);

// An export of a loaded module, or null.
template <class T>
T vormaLibExport(void* module, const char* name) {
  return reinterpret_cast<T>(qplat::library_symbol(module, name));
}

// The program file's full path, or "" when the system does not say.
std::string queltProgramPath();
// The folder of a module's file (the program's own for null), or null.
char* getexedir(void* module);
