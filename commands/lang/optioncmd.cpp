// The option and autoexec commands over the interpreter's global switches.
#include "commands/lang/optioncmd.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/interp/interp.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/paths.h"

namespace {

// Saved values for push and pop, taken from the settings the first time
// `option` runs.
struct Saved {
  bool taken = false;
  int32_t autoexec, echo, escape, expression /* conditions are expressions */, preprocessor, stacktrace,
      breakpoint;
};
Saved saved;

// A boolean configuration key of the section Config; false when not found.
bool config_key(const char* key, int32_t* value) {
  if (vormaConfigFile.empty()) return false;
  int32_t flag = 0;
  if (!inireadbool(vormaConfigFile.c_str(), "Config", key, &flag)) return false;
  *value = flag ? 1 : 0;
  return true;
}

const char* onoff(int32_t v) { return v ? "on" : "off"; }

void print_settings() {
  ConsolePrintf("Option Settings:\r\n\r\n");
  ConsolePrintf("Subcommand    Arg  Comment\r\n");
  ConsolePrintf("%s\n", std::string(75, '-').c_str());
  ConsolePrintf("autoexec      %3s: Autoexec unknown (disables CLI C-like escapes if ON)\r\n", onoff(vormaAutoexec));
  ConsolePrintf("echo          %3s: Echo command and error results\r\n", onoff(vormaConsoleEcho));
  ConsolePrintf("escape        %3s: C-like escapes. (Disabled in CLI by autoexec ON)\r\n",
                onoff(vormaBackslashEscapes));
  ConsolePrintf("expression    %3s: Flow control uses %s\r\n", onoff(!vormaFlowUsesEval),
                vormaFlowUsesEval ? "[eval]" : "[expr]");
  ConsolePrintf("preprocessor  %3s: Macro preprocessor\r\n", onoff(vormaPreprocessorOn));
  ConsolePrintf("stacktrace    %3s: Debug stack trace\r\n", onoff(vormaStackTraceOn));
  ConsolePrintf("breakpoint    %3s: Debugging Breakpoints\r\n", onoff(vormaBreakpointsOn));
}

}  // namespace

static int vormaCommandOption(vormaInterp* interp, int argc, char** argv, void*) {
  if (!saved.taken) {
    saved = Saved{true,         vormaAutoexec,       vormaConsoleEcho,  vormaBackslashEscapes,
                  !vormaFlowUsesEval, vormaPreprocessorOn, vormaStackTraceOn, vormaBreakpointsOn};
  }
  if (argc < 2) {
    print_settings();
    return VORMA_OK;
  }
  bool on = false, off = false, push = false, pop = false, reset = false;
  for (int i = 2; i < argc; ++i) {
    if (!strcasecmp(argv[i], "on")) on = true;
    else if (!strcasecmp(argv[i], "off")) off = true;
    else if (!strcasecmp(argv[i], "push")) push = true;
    else if (!strcasecmp(argv[i], "pop")) pop = true;
    else if (!strcasecmp(argv[i], "reset")) reset = true;
  }
  // Reset reads the key, else push saves, else pop restores; then on or
  // off, which after a reset act only for preprocessor and breakpoint.
  auto apply = [&](int32_t& value, int32_t& save, const char* key) {
    if (reset) config_key(key, &value);
    else if (push) save = value;
    else if (pop) value = save;
    if (on && !reset) value = 1;
    if (off && !reset) value = 0;
  };
  const char* s = argv[1];
  const char* state = nullptr;
  if (!strcasecmp(s, "autoexec")) {
    apply(vormaAutoexec, saved.autoexec, "AutoExec");
    state = vormaAutoexec ? "ON" : "OFF";
  } else if (!strcasecmp(s, "echo")) {
    if (reset) {
      config_key("ConsoleEcho", &vormaConsoleEcho);
      config_key("Verbose", &vormaVerbose);
    } else if (push) {
      saved.echo = vormaConsoleEcho;
    } else if (pop) {
      vormaConsoleEcho = saved.echo;
    }
    if (on && !reset) vormaConsoleEcho = vormaVerbose = 1;
    if (off && !reset) vormaConsoleEcho = vormaVerbose = 0;
    state = vormaConsoleEcho && vormaVerbose ? "ON" : "OFF";
  } else if (!strcasecmp(s, "escape")) {
    bool found = false;
    if (reset) found = config_key("BackslashEscapes", &vormaBackslashEscapes);
    else if (push) saved.escape = vormaBackslashEscapes;
    else if (pop) vormaBackslashEscapes = saved.escape;
    if (on && !reset) vormaBackslashEscapes = 1;
    if (off && !reset) vormaBackslashEscapes = 0;
    if ((on && !reset) || (found && vormaBackslashEscapes)) vormaAutoexec = 0;
    state = vormaBackslashEscapes ? "ON" : "OFF";
  } else if (!strcasecmp(s, "expression")) {
    // The setting is "conditions are expressions", the switch its opposite.
    int32_t expr = vormaFlowUsesEval ? 0 : 1;
    apply(expr, saved.expression, "FlowControlUsesExpression");
    vormaFlowUsesEval = expr ? 0 : 1;
    state = expr ? "ON" : "OFF";
  } else if (!strcasecmp(s, "preprocessor")) {
    apply(vormaPreprocessorOn, saved.preprocessor, "EnablePreprocessor");
    if (reset && on) vormaPreprocessorOn = 1;
    if (reset && off) vormaPreprocessorOn = 0;
    state = vormaPreprocessorOn ? "ON" : "OFF";
  } else if (!strcasecmp(s, "stacktrace")) {
    apply(vormaStackTraceOn, saved.stacktrace, "StackTrace");
    state = vormaStackTraceOn ? "ON" : "OFF";
  } else if (!strcasecmp(s, "breakpoint")) {
    if (reset) vormaBreakpointsOn = 1;
    else if (push) saved.breakpoint = vormaBreakpointsOn;
    else if (pop) vormaBreakpointsOn = saved.breakpoint;
    if (on) vormaBreakpointsOn = 1;
    if (off) vormaBreakpointsOn = 0;
    if (vormaBreakpointsOn) vormaConsoleEcho = vormaStackTraceOn = 1;
    state = vormaBreakpointsOn ? "ON" : "OFF";
  } else {
    std::string msg = std::string(argv[0]) + ": Unknown option '" + s + "'\r\n";
    vormaSetErrorMsg(interp, "%s", msg.c_str());
    vormaSetResult(interp, msg.c_str(), 0);
    return VORMA_ERROR;
  }
  if (argc == 2) vormaSetResult(interp, state, 0);
  return VORMA_OK;
}

static int vormaCommandAutoexec(vormaInterp*, int argc, char** argv, void*) {
  if (argc != 2) {
    ConsolePrintf("Autoexec is %s", vormaAutoexec ? "ON\r\n" : "OFF\r\n");
    return VORMA_OK;
  }
  if (!strcasecmp(argv[1], "ON")) {
    vormaAutoexec = 1;
  } else {
    vormaAutoexec = 0;
    config_key("BackslashEscapes", &vormaBackslashEscapes);
  }
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"autoexec", vormaCommandAutoexec},
    {"option", vormaCommandOption},
};

VORMA_STARTUP void vormaRegisterOptionCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
