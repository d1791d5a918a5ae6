// Registration of every built-in command: the families in start-up order.
// A new family adds one line here; its file ends with its own table.
#include "commands/lang/arraycmd.h"
#include "commands/lang/assign.h"
#include "commands/lang/cmdline.h"
#include "commands/lang/cmdlist.h"
#include "commands/lang/dictcmd.h"
#include "commands/lang/errors.h"
#include "commands/lang/evalcmd.h"
#include "commands/lang/exec.h"
#include "commands/lang/flow.h"
#include "commands/lang/flowmore.h"
#include "commands/lang/help.h"
#include "commands/lang/introspect.h"
#include "commands/lang/lib.h"
#include "commands/lang/links.h"
#include "commands/lang/numutil.h"
#include "commands/lang/optioncmd.h"
#include "commands/lang/procs.h"
#include "commands/lang/rawmem.h"
#include "commands/lang/scripts.h"
#include "commands/lang/stackvars.h"
#include "commands/lang/store.h"
#include "commands/lang/structcmd.h"
#include "commands/lang/tracing.h"
#include "commands/lang/unset.h"
#include "commands/system/channels.h"
#include "commands/system/clock.h"
#include "commands/system/console_cmds.h"
#include "commands/system/consolewin.h"
#include "commands/system/desktop.h"
#include "commands/system/dialogs.h"
#include "commands/system/dirs.h"
#include "commands/system/filecmd.h"
#include "commands/system/fileops.h"
#include "commands/system/http.h"
#include "commands/system/misccmds.h"
#include "commands/system/processes.h"
#include "commands/system/sound.h"
#include "commands/system/sysinfo.h"
#include "commands/system/timedate.h"
#include "commands/system/wholefile.h"
#include "commands/values/binary.h"
#include "commands/values/digests.h"
#include "commands/values/format.h"
#include "commands/values/listconv.h"
#include "commands/values/lists.h"
#include "commands/values/listsearch.h"
#include "commands/values/numconv.h"
#include "commands/values/numeric.h"
#include "commands/values/predicates.h"
#include "commands/values/randoms.h"
#include "commands/values/scan.h"
#include "commands/values/stringcmd.h"
#include "commands/values/strings.h"
#include "commands/values/strsearch_cmds.h"
#include "core/expr/expr.h"
#include "core/expr/functs.h"
#include "core/expr/operators.h"
#include "core/interp/cmdtable.h"
#include "core/interp/hooks.h"
#include "quelt/startup.h"

// One pointer serves the whole program. It is read at the end of each registration, so a host has
// to set it before it makes its first interpreter; those already filled are not visited again.
void (*queltAfterRegistration)(vormaInterp* interp) = nullptr;

// Fills one interpreter and answers the code of the last registration alone: that of exit for flag
// 0, otherwise that of writefile. The codes of the families before them are not looked at. The
// hooks are written again on each call with the same three functions, which does no harm. Through
// them a child comes back here by way of queltNewChildInterp and queltNewInterp, so it gets the
// same commands in the same order.
VORMA_STARTUP int32_t vormaRegisterCommands(vormaInterp* interp, int flag) {
  // What the engine asks of the layers above it: every interpreter that has
  // the built-in commands can make more, and runs unknown words as programs.
  queltHooks = {queltNewChildInterp, queltDeleteInterp, vormaCommandExec};
  // Opens the batch that vormaEndTableBatch closes below. Nothing between the two returns early; a
  // family that fails must not be made to leave here, or the batch would stay open.
  vormaBeginTableBatch(interp);
  // From here down the families receive only the interpreter. They never see flag, which matters
  // for the exit command alone.
  vormaRegisterOperators(interp);
  vormaRegisterTableCommands(interp);
  vormaRegisterEvalCommands(interp);
  vormaRegisterScriptCommands(interp);
  vormaRegisterLibCommands(interp);
  vormaRegisterExecCommands(interp);
  vormaRegisterHelpCommands(interp);
  vormaRegisterExprCommands(interp);
  vormaRegisterNumUtilCommands(interp);
  vormaRegisterFunctCommands(interp);
  vormaRegisterProcCommands(interp);
  vormaRegisterFlowCommands(interp);
  vormaRegisterErrorCommands(interp);
  vormaRegisterAssignCommands(interp);
  vormaRegisterOptionCommands(interp);
  vormaRegisterTracingCommands(interp);
  vormaRegisterIntrospectCommands(interp);
  vormaRegisterCmdLineCommands(interp);
  vormaRegisterFlowMoreCommands(interp);
  vormaRegisterArrayCommands(interp);
  vormaRegisterStructCommands(interp);
  vormaRegisterDictCommands(interp);
  vormaRegisterLinkCommands(interp);
  vormaRegisterUnsetCommands(interp);
  vormaRegisterStackCommands(interp);
  vormaRegisterRawMemoryCommands(interp);
  vormaRegisterStoreCommands(interp);
  // The families for strings, numbers and lists run from here to the list conversions; those that
  // deal with the console, files, processes and the rest of the system come after them.
  vormaRegisterStringCommands(interp);
  vormaRegisterStringEditCommands(interp);
  vormaRegisterStringSearchCommands(interp);
  vormaRegisterNumConvCommands(interp);
  vormaRegisterNumericCommands(interp);
  vormaRegisterFormatCommands(interp);
  vormaRegisterScanCommands(interp);
  vormaRegisterPredicateCommands(interp);
  vormaRegisterBinaryCommands(interp);
  vormaRegisterDigestCommands(interp);
  vormaRegisterRandomCommands(interp);
  vormaRegisterListCommands(interp);
  vormaRegisterListSearchCommands(interp);
  vormaRegisterListConversionCommands(interp);
  vormaRegisterConsoleCommands(interp);
  // The console window, dialogs and the clipboard.
  vormaRegisterConsoleWindowCommands(interp);
  vormaRegisterDialogCommands(interp);
  vormaRegisterDesktopCommands(interp);
  vormaRegisterChannelCommands(interp);
  vormaRegisterWholeFileCommands(interp);
  vormaRegisterProcessCommands(interp);
  vormaRegisterSystemInfoCommands(interp);
  vormaRegisterHttpCommands(interp);
  vormaRegisterSoundCommands(interp);
  vormaRegisterMiscCommands(interp);
  vormaRegisterTimeDateCommands(interp);
  vormaRegisterClockCommands(interp);
  vormaRegisterFileCommand(interp);
  vormaRegisterDirCommands(interp);
  vormaRegisterFileOpCommands(interp);
  // New families go above: writefile is the last but one, exit the last of
  // all and only for flag 0.
  int32_t rc = vormaRegisterWritefileCommand(interp);
  // queltNewInterp passes 0, so a program's interpreter and a child both get exit. With any other
  // flag the command is not added here and rc keeps the answer for writefile.
  if (flag == 0) rc = vormaRegisterCommand(interp, "exit", vormaCommandExit, nullptr, 0);
  vormaEndTableBatch(interp);
  // Called once the batch is closed, so the host finds the table complete and can take commands
  // out of it. In queltNewInterp this is still before vormaSetStartupVars: the hook can't count on
  // argv, env or the other start-up variables.
  if (queltAfterRegistration) queltAfterRegistration(interp);
  return rc;
}
