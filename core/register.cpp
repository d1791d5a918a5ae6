// Registration of every built-in command.
#include "core/cmdtable.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/flow.h"
#include "core/functs.h"
#include "core/operators.h"
#include "core/procs.h"
#include "core/startup.h"

namespace {

struct Entry {
  const char* name;
  vormaCommandProcType proc;
};

// One registration per command, in registration order; the table sorts them.
const Entry builtins[] = {
    {"subst", vormaCommandSubst},
    {"commands", vormaCommandCommands},
    {"is_command", vormaCommandIsCommand},
    {"procs", vormaCommandProcs},
    {"@", vormaCommandExec},
    {"exec", vormaCommandExec},
};

}  // namespace

int32_t vormaRegisterCommands(vormaInterp* interp, int flag) {
  (void)flag;
  // The table-driven operator families come first.
  vormaRegisterOperators(interp);
  int32_t rc = 0;
  for (const Entry& e : builtins) rc = vormaRegisterCommand(interp, e.name, e.proc, nullptr, 0);
  // vormaRegisterFunctCommands(interp);
  vormaRegisterProcCommands(interp);
  // vormaRegisterFlowCommands(interp);
  return rc;
}
