// try, catch and error.
#include "commands/lang/errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/vars/setvar.h"
#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/vars/vars.h"
#include "incw/numtext.h"

namespace {


// Quiet mode for one script: the flag is set while the script runs and
// gets back what it held before, so a nested quiet try or catch leaves the
// outer one its own flag (and nothing stays set after the outermost).
int eval_quiet(vormaInterp* interp, const char* script, bool quiet) {
  if (!quiet) return queltEval(interp, script);
  struct Restore {
    int32_t saved = vormaQuietError;
    ~Restore() { vormaQuietError = saved; }
  } restore;
  vormaQuietError = 1;
  return queltEval(interp, script);
}

// The three error variables that try and catch reset; prefix "" names the
// current frame, "::" the global one.
void reset_error_vars(vormaInterp* interp, const char* prefix) {
  std::string p = prefix;
  vormaSetVar(interp, (p + "errorInfo").c_str(), "", 0);
  vormaSetVar(interp, (p + "errorCode").c_str(), "0", 0);
  vormaSetVar(interp, (p + "errorLine").c_str(), "0", 0);
}

}  // namespace

static int vormaCommandTry(vormaInterp* interp, int argc, char** argv, void*) {
  if (std::strcmp(argv[2], "catch") != 0) {
    queltError(interp, "%s: Error: Syntax is: try {code} catch {code}", argv[0]);
    return VORMA_ERROR;
  }
  reset_error_vars(interp, "");
  bool quiet = queltHasOption(argc, argv, 4, "-quiet");
  int code = eval_quiet(interp, argv[1], quiet);
  if (code != VORMA_ERROR && code != VORMA_STOP) return code;
  return eval_quiet(interp, argv[3], quiet);
}

static int vormaCommandCatch(vormaInterp* interp, int argc, char** argv, void*) {
  bool quiet = queltHasOption(argc, argv, 2, "-quiet");
  std::string varname;
  if (argc >= 3 && std::strcmp(argv[2], "-quiet") != 0) {
    varname = argv[2];
    // A variable that cannot take the result (a constant, an array) is
    // refused before the script runs.
    if (vormaSetVarChecked(interp, argv[0], varname.c_str(), "")) return VORMA_ERROR;
  }
  if (interp == _pglobal_interp) reset_error_vars(interp, "::");
  int code = eval_quiet(interp, argv[1], quiet);
  std::string copy = interp->result;
  if (code == VORMA_OK) {
    if (!varname.empty() && !copy.empty()) vormaSetVarChecked(interp, argv[0], varname.c_str(), copy.c_str());
  } else if (queltGetVar(interp, "::errorMsg", -1)) {
    vormaSetVar(interp, "::errorMsg", copy.c_str(), 0);  // marks it changed
    if (!varname.empty())
      vormaSetVarChecked(interp, argv[0], varname.c_str(),
                         copy.empty() ? "catch: Exception trapped setting variable arg" : copy.c_str());
  } else if (!varname.empty()) {
    vormaSetVarChecked(interp, argv[0], varname.c_str(), "catch: Exception accessing errorMsg");
  }
  char text[16];
  std::snprintf(text, sizeof text, "%i", code);
  vormaSetResult(interp, text, 0);
  return VORMA_OK;
}

static int vormaCommandError(vormaInterp* interp, int argc, char** argv, void*) {
  int code = VORMA_ERROR;
  if (vormaInterp* g = _pglobal_interp) {
    vormaSetVar(g, "::errorMsg", argv[1], 0);
    if (argc >= 3) vormaSetVar(g, "::errorInfo", argv[2], 0);
    if (argc >= 4) {
      code = readint32(argv[3]);
      vormaSetVar(g, "::errorCode", argv[3], 0);
    }
    if (argc >= 5) vormaSetVar(g, "::errorLine", argv[4], 0);
  }
  vormaSetResult(interp, argv[1], 0);
  return code;
}

const vormaCommandEntry kCommands[] = {
    {"catch", vormaCommandCatch, 2},
    {"error", vormaCommandError, 2},
    {"try", vormaCommandTry, 4},
};

VORMA_STARTUP void vormaRegisterErrorCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
