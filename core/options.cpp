/*
 * Defines the option switches with their starting values and appends traced commands to the trace
 * file, one line per call.
 */
#include "core/options.h"

#include <cstdio>

#include "core/eval.h"

int32_t vormaAutoexec = 1;
int32_t vormaBackslashEscapes = 1;
int32_t vormaFlowUsesEval = 1;
int32_t vormaPreprocessorOn = 1;
int32_t vormaConsoleEcho = 0;
int32_t vormaBreakpointsOn = 0;
int32_t vormaNdebug = 0;
int32_t vormaFoldConstants = 1;
int32_t vormaTraceToFile = 0;
std::string vormaTraceFileName = "trace.log";
std::string vormaConfigFile;

void vormaTraceLog(int argc, char** argv) {
  if (vormaTraceFileName.empty()) return;
  // Binary mode writes the CR LF below unchanged; a file that can't be opened drops the line
  // silently.
  std::FILE* f = std::fopen(vormaTraceFileName.c_str(), "ab");
  if (!f) return;
  std::fputc('"', f);
  // The date stamp joins when the date formatter is wired in.
  std::fputs("\",", f);
  for (int i = 0; i < argc; ++i) {
    // A null word becomes "", so later words keep their column.
    std::fprintf(f, "\"%s\"", argv[i] ? argv[i] : "");
    if (i + 1 < argc) std::fputc(',', f);
  }
  std::fputs("\r\n", f);
  std::fclose(f);
}
