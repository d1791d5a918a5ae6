// The interpreter's global switches.
#pragma once
#include <cstdint>
#include <string>

// An unknown command word runs as a program while this is on.
extern int32_t vormaAutoexec;
extern int32_t vormaBackslashEscapes;
extern int32_t vormaFlowUsesEval;
extern int32_t vormaPreprocessorOn;
extern int32_t vormaConsoleEcho;
extern int32_t vormaBreakpointsOn;
extern int32_t vormaNdebug;
extern int32_t vormaFoldConstants;
extern int32_t vormaTraceToFile;
extern std::string vormaTraceFileName;
extern std::string vormaConfigFile;

// Appends one traced command to the trace log file.
void vormaTraceLog(int argc, char** argv);
