/*
 * Defines the interpreter's global switches with their starting values, and a trace writer that
 * opens and closes its file anew for each command.
 */
#include "core/vars/options.h"

#include <cstdio>
#include <ctime>

#include "incw/dates.h"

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
  // An empty name ends the call before a file is touched; vormaTraceToFile is not tested here.
  if (vormaTraceFileName.empty()) return;
  std::FILE* f = std::fopen(vormaTraceFileName.c_str(), "ab");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  struct tm t;
  const char* stamp = localtime_r(&now, &t) ? formatdatestatic("Y-m-d@h:i:s", &t) : "";
  std::fprintf(f, "\"%s\",", stamp ? stamp : "");
  for (int i = 0; i < argc; ++i) {
    // A null word is written as "", so later words keep their column.
    std::fprintf(f, "\"%s\"", argv[i] ? argv[i] : "");
    if (i + 1 < argc) std::fputc(',', f);
  }
  std::fputs("\r\n", f);
  std::fclose(f);
}
