// The eight interface exports, the routines of the host, the lazy link with
// the host's commands and the exception report.
#include <cstring>

#include "incw/console.h"
#include "quelt_win/plugin.h"

using namespace qplugin;

// Takes in the host's routines, names the plug-in's commands and gives their handlers a shared way
// to start, answer and report. The routines have to arrive through _export_common_routines before
// a command runs, because quelt_init looks up the host's commands with them. A handler such as
// vormaINI calls quelt_init first, stops if it answers 1, and later hands back its text through
// WinSetResult. Failures go to vormaReportException, which prints the line last stored in
// WinSourceLine.
CommonRoutines WinHost = {};
int32_t WinSourceLine = 0;

namespace {

const char* kCommandList[] = {"win", "get_csidl", "ini", "bellcode", "rgb", nullptr};
// Pairs with kCommandList by position: win with vormaCommandWin, rgb with vormaCommandRGB. Unlike
// that list it has no closing null, so a new command needs an entry in both lists and a higher
// _get_export_count.
const char* kFunctionList[] = {"vormaCommandWin", "vormaGetCSIDL", "vormaINI", "vormaCommandBellcode",
                               "vormaCommandRGB"};

// The host's commands the plug-in relies on, looked up once.
const char* const kLinked[] = {"eval", "vars", "subst", "set", "expr", "run"};
const char* const kNotLinked[] = {
    "quelt_init: eval not linked\n",  "quelt_init: vars not linked\n", "quelt_init: subst not linked\n",
    "quelt_init: set not linked\n",   "quelt_init: expr not linked\n", "quelt_init: run not linked\n"};
uint16_t g_linked = 0;
vormaCommand* g_host_commands[6] = {};

// The report's switches: nothing changes them, so it always prints.
uint16_t g_report_on = 1;
uint16_t g_report_debug = 0;

}  // namespace

QUELT_EXPORT int32_t _get_dll_version() { return 109; }
QUELT_EXPORT const char* _get_dll_date() { return "20230512"; }
QUELT_EXPORT const char** _get_function_list() { return kFunctionList; }
QUELT_EXPORT const char** _get_command_list() { return kCommandList; }
QUELT_EXPORT int32_t _get_export_count() { return 5; }
QUELT_EXPORT const char* _get_dll_comment() { return "Console Window Graphics Plugin"; }
// Tests the open flag, not the active one: after Escape has ended the window this still answers
// 255, until win close clears the flag.
QUELT_EXPORT int32_t _lib_cleanup(int32_t) { return WinIsOpen() ? 255 : 0; }

QUELT_EXPORT int32_t _export_common_routines(GetVarProc r1, SetVarProc r2, AppendStrProc r3, FreeStrProc r4,
                                              GetFrameProc r5, FindIndexProc r6, GetCommandProc r7,
                                              TokeniseProc r8, FreeArrayProc r9, SetResultProc r10,
                                              MallocProc r11, FreeProc r12, ArrayGetProc r13, ArraySetProc r14,
                                              AppendArrayProc r15, DeleteVarProc r16, SetVarExProc r17) {
  WinHost = {r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15, r16, r17};
  const bool present[] = {r1 != nullptr,  r2 != nullptr,  r3 != nullptr,  r4 != nullptr,  r5 != nullptr,
                          r6 != nullptr,  r7 != nullptr,  r8 != nullptr,  r9 != nullptr,  r10 != nullptr,
                          r11 != nullptr, r12 != nullptr, r13 != nullptr, r14 != nullptr, r15 != nullptr,
                          r16 != nullptr, r17 != nullptr};
  // Null routines are stored too and only lower the count, so 17 with two missing answers 15. Code
  // that calls through WinHost has to test the pointer first.
  int32_t count = 0;
  for (bool p : present) count += p;
  return count;
}

int vormaReportException(const char* message, const char* detail) {
  if (!g_report_on && !g_report_debug) return 1;
  SetTextAttr(12);
  if (message) ConsolePrintf("\r\nException in [%s] at line %li", message, static_cast<long>(WinSourceLine));
  if (detail && *detail) ConsolePrintf(" (%s)", detail);
  SetTextAttr(7);
  ConsolePrintf("\n");
  return 1;
}

int quelt_init(vormaInterp* interp) {
  if (g_linked) return 0;
  try {
    // Without the routines to ask with, nothing is linked and nothing is called.
    if (!WinHost.get_command || !WinHost.set_result) {
      vormaReportException(kNotLinked[0], nullptr);
      return 1;
    }
    // The index ties kLinked, kNotLinked and g_host_commands together, so their order must agree.
    // g_linked is set only after the sixth success; a failure midway makes the next call start
    // again from eval.
    for (size_t i = 0; i < 6; ++i) {
      g_host_commands[i] = WinHost.get_command(interp, kLinked[i]);
      if (!g_host_commands[i]) {
        vormaReportException(kNotLinked[i], nullptr);
        return 1;
      }
    }
    g_linked = 1;
    return 0;
  } catch (...) {
    vormaReportException("quelt_init: Exception", nullptr);
    return 1;
  }
}

void WinSetResult(vormaInterp* interp, const char* text) {
  if (WinHost.set_result) WinHost.set_result(interp, text, 0);
}
