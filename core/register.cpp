// Registration of every built-in command.
#include "core/assign.h"
#include "core/cmdtable.h"
#include "core/errors.h"
#include "core/eval.h"
#include "core/evalcmd.h"
#include "core/exec.h"
#include "core/expr.h"
#include "core/flow.h"
#include "core/flowmore.h"
#include "core/functs.h"
#include "core/operators.h"
#include "core/options.h"
#include "core/procs.h"
#include "core/startup.h"

namespace {

struct Entry {
  const char* name;
  vormaCommandProcType proc;
};

// Single commands of the core, in registration order; the table sorts them.
const Entry builtins[] = {
    {"subst", vormaCommandSubst},
    {"commands", vormaCommandCommands},
    {"is_command", vormaCommandIsCommand},
    {"procs", vormaCommandProcs},
    {"eval", vormaCommandEval},
    {"@", vormaCommandExec},
    {"exec", vormaCommandExec},
};

// Branching, jumps and the small flow commands; exit is registered apart, last of all.
const Entry flow_more[] = {
    {".", vormaCommandDot},         {"apply", vormaCommandApply}, {"die", vormaCommandDie},
    {"expand", vormaCommandExpand}, {"goto", vormaCommandGoto},   {"goto_block", vormaCommandGotoBlock},
    {"K", vormaCommandK},           {"on", vormaCommandOn},       {"pipe", vormaCommandPipe},
    {"sleep", vormaCommandSleep},   {"stop", vormaCommandStop},   {"switch", vormaCommandSwitch},
};

}  // namespace

int32_t vormaRegisterCommands(vormaInterp* interp, int flag) {
  // The table-driven operator families come first.
  vormaRegisterOperators(interp);
  int32_t rc = 0;
  for (const Entry& e : builtins) rc = vormaRegisterCommand(interp, e.name, e.proc, nullptr, 0);
  vormaRegisterExprCommands(interp);
  vormaRegisterFunctCommands(interp);
  vormaRegisterProcCommands(interp);
  vormaRegisterFlowCommands(interp);
  vormaRegisterErrorCommands(interp);
  vormaRegisterAssignCommands(interp);
  rc = vormaRegisterCommand(interp, "option", vormaCommandOption, nullptr, 0);
  for (const Entry& e : flow_more) rc = vormaRegisterCommand(interp, e.name, e.proc, nullptr, 0);
  // New registrations go above: exit is the last of all, and only for flag 0.
  if (flag == 0) rc = vormaRegisterCommand(interp, "exit", vormaCommandExit, nullptr, 0);
  return rc;
}
