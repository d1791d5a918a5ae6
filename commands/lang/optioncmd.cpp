// The option and autoexec commands over the interpreter's global switches.
#include "commands/lang/optioncmd.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/interp/interp.h"
#include "core/interp/subcommands.h"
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

// The switch words after the setting's name, in any order.
struct Switches {
  bool on = false, off = false, push = false, pop = false, reset = false;
};

Switches read_switches(int argc, char** argv) {
  Switches sw;
  for (int i = 2; i < argc; ++i) {
    if (!strcasecmp(argv[i], "on")) sw.on = true;
    else if (!strcasecmp(argv[i], "off")) sw.off = true;
    else if (!strcasecmp(argv[i], "push")) sw.push = true;
    else if (!strcasecmp(argv[i], "pop")) sw.pop = true;
    else if (!strcasecmp(argv[i], "reset")) sw.reset = true;
  }
  return sw;
}

// Reset reads the key, else push saves, else pop restores; then on or
// off, which after a reset act only for preprocessor and breakpoint.
void apply(const Switches& sw, int32_t& value, int32_t& save, const char* key) {
  if (sw.reset) config_key(key, &value);
  else if (sw.push) save = value;
  else if (sw.pop) value = save;
  if (sw.on && !sw.reset) value = 1;
  if (sw.off && !sw.reset) value = 0;
}

const char* upper(int32_t v) { return v ? "ON" : "OFF"; }

const char* set_autoexec(const Switches& sw) {
  apply(sw, vormaAutoexec, saved.autoexec, "AutoExec");
  return upper(vormaAutoexec);
}

const char* set_echo(const Switches& sw) {
  if (sw.reset) {
    config_key("ConsoleEcho", &vormaConsoleEcho);
    config_key("Verbose", &vormaVerbose);
  } else if (sw.push) {
    saved.echo = vormaConsoleEcho;
  } else if (sw.pop) {
    vormaConsoleEcho = saved.echo;
  }
  if (sw.on && !sw.reset) vormaConsoleEcho = vormaVerbose = 1;
  if (sw.off && !sw.reset) vormaConsoleEcho = vormaVerbose = 0;
  return upper(vormaConsoleEcho && vormaVerbose);
}

const char* set_escape(const Switches& sw) {
  bool found = false;
  if (sw.reset) found = config_key("BackslashEscapes", &vormaBackslashEscapes);
  else if (sw.push) saved.escape = vormaBackslashEscapes;
  else if (sw.pop) vormaBackslashEscapes = saved.escape;
  if (sw.on && !sw.reset) vormaBackslashEscapes = 1;
  if (sw.off && !sw.reset) vormaBackslashEscapes = 0;
  if ((sw.on && !sw.reset) || (found && vormaBackslashEscapes)) vormaAutoexec = 0;
  return upper(vormaBackslashEscapes);
}

const char* set_expression(const Switches& sw) {
  // The setting is "conditions are expressions", the switch its opposite.
  int32_t expr = vormaFlowUsesEval ? 0 : 1;
  apply(sw, expr, saved.expression, "FlowControlUsesExpression");
  vormaFlowUsesEval = expr ? 0 : 1;
  return upper(expr);
}

const char* set_preprocessor(const Switches& sw) {
  apply(sw, vormaPreprocessorOn, saved.preprocessor, "EnablePreprocessor");
  if (sw.reset && sw.on) vormaPreprocessorOn = 1;
  if (sw.reset && sw.off) vormaPreprocessorOn = 0;
  return upper(vormaPreprocessorOn);
}

const char* set_stacktrace(const Switches& sw) {
  apply(sw, vormaStackTraceOn, saved.stacktrace, "StackTrace");
  return upper(vormaStackTraceOn);
}

const char* set_breakpoint(const Switches& sw) {
  if (sw.reset) vormaBreakpointsOn = 1;
  else if (sw.push) saved.breakpoint = vormaBreakpointsOn;
  else if (sw.pop) vormaBreakpointsOn = saved.breakpoint;
  if (sw.on) vormaBreakpointsOn = 1;
  if (sw.off) vormaBreakpointsOn = 0;
  if (vormaBreakpointsOn) vormaConsoleEcho = vormaStackTraceOn = 1;
  return upper(vormaBreakpointsOn);
}

// A setting changed by the switch words; alone, its state is the result.
template <const char* (*Set)(const Switches&)>
int setting(vormaInterp* interp, int argc, char** argv) {
  const char* state = Set(read_switches(argc, argv));
  if (argc == 2) vormaSetResult(interp, state, 0);
  return VORMA_OK;
}

int unknown_option(vormaInterp* interp, int, char** argv) {
  std::string msg = std::string(argv[0]) + ": Unknown option '" + argv[1] + "'\r\n";
  vormaSetErrorMsg(interp, "%s", msg.c_str());
  vormaSetResult(interp, msg.c_str(), 0);
  return VORMA_ERROR;
}

// Names compared case-blind; any words after the name are switches.
const queltSubcommand kSettings[] = {
    {"autoexec", queltCaseBlind, 0, 0, setting<set_autoexec>},
    {"echo", queltCaseBlind, 0, 0, setting<set_echo>},
    {"escape", queltCaseBlind, 0, 0, setting<set_escape>},
    {"expression", queltCaseBlind, 0, 0, setting<set_expression>},
    {"preprocessor", queltCaseBlind, 0, 0, setting<set_preprocessor>},
    {"stacktrace", queltCaseBlind, 0, 0, setting<set_stacktrace>},
    {"breakpoint", queltCaseBlind, 0, 0, setting<set_breakpoint>},
};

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
  return queltDispatch(interp, argc, argv, kSettings, {unknown_option, nullptr});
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
