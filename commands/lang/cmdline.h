// The interactive command line and the commands typed at it: `load` keeps
// one script in memory, `run` runs it (or a named file) as a fresh program,
// `result`, `prompt`, `logo`, `cli` and `util`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// The prompt template, at most 255 characters; default "$u@$h$s$k$g".
extern std::string vormaPromptTemplate;
// The script kept by `load`; loaded when not empty.
extern std::string vormaLoadedScript;
// Set while a script started by `run`, or a command line beginning with
// `source`, runs: `load` and `run` refuse then.
extern int32_t vormaScriptRunning;

// Reads, evaluates and answers lines from standard input until a line ends
// with code 5 or the input ends; answers the number of the last non-empty
// result (0 when there was none).
int32_t vormaCommandLineLoop(vormaInterp* interp, const char* host, const char* prompt);

// The prompt text for a template (the blank after it not included).
std::string queltPromptText(vormaInterp* interp, const char* host, const char* tmpl);

// Runs a command from its words through the command table when it is
// registered (the words are copies); -1 when it is not.
int queltCallRegistered(vormaInterp* interp, std::vector<std::string> words);

// Registers load, run, result, prompt, logo, cli and util.
void vormaRegisterCmdLineCommands(vormaInterp* interp);
