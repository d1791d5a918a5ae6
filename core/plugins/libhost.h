// The plug-in host: `lib` loads plug-in libraries, registers the commands
// they export and hands them the host's 17 common routines.
#pragma once
#include <cstdint>
#include <vector>

#include "core/interp/interp.h"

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

// Forgets an interpreter whose command table is going away.
void vormaLibForgetInterp(vormaInterp* interp);

void vormaRegisterLibCommands(vormaInterp* interp);
