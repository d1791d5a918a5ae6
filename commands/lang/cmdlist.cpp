// The commands over the command table: commands, is_command and procs.
#include "commands/lang/cmdlist.h"

#include <string>

#include "core/interp/cmdtable.h"
#include "incw/encodings.h"

namespace {

// The names of the entries that pass the filter and the pattern, as a list.
template <class Filter>
int list_names(vormaInterp* interp, int argc, char** argv, Filter keep) {
  const char* pattern = argc >= 2 && argv[1] ? argv[1] : nullptr;
  std::string list;
  bool first = true;
  for (const vormaCommand& c : interp->commands) {
    if (!keep(c)) continue;
    if (pattern && !wildmatch(c.name.c_str(), pattern, 1)) continue;
    if (!first) list += ' ';
    first = false;
    if (c.name.find_first_of(" \t") != std::string::npos)
      list.append("{").append(c.name).append("}");
    else
      list += c.name;
  }
  vormaSetResultStr(interp, list);
  return VORMA_OK;
}

}  // namespace

int vormaCommandIsCommand(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, queltGetCommand(interp, argv[1]) ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandCommands(vormaInterp* interp, int argc, char** argv, void*) {
  return list_names(interp, argc, argv, [](const vormaCommand&) { return true; });
}

int vormaCommandProcs(vormaInterp* interp, int argc, char** argv, void*) {
  return list_names(interp, argc, argv, [](const vormaCommand& c) { return c.is_proc != 0; });
}

const vormaCommandEntry kCommands[] = {
    {"commands", vormaCommandCommands},
    {"is_command", vormaCommandIsCommand, 2, 2},
    {"procs", vormaCommandProcs},
};

VORMA_STARTUP void vormaRegisterTableCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
