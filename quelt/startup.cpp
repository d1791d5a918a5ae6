/*
 * Builds interpreters, tears them down and runs them on a thread with a large stack. A new
 * interpreter is initialised, then gets its commands, then its start-up variables; a child takes
 * the same path with no texts. Teardown goes the other way, from variables and call frames to the
 * command table, and leaves an empty record that queltDeleteInterp frees. The trace stack is
 * shared by all interpreters and outlives each of them.
 */
#include "quelt/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/vars/arrays.h"
#include "quelt/builddate.h"  // generated in the build folder
#include "core/interp/cmdtable.h"
#include "core/plugins/libhost.h"
#include "commands/lang/unset.h"
#include "core/vars/vars.h"
#include "incw/containers.h"
#include "incw/dates.h"
#include "incw/heapstr.h"
#include "incw/paths.h"

extern char** environ;

namespace {

// With overwrite left at 0 the caller asks for no replacement; tcl_cli is the one name set here
// with 1.
void make_const(vormaInterp* interp, const char* name, const char* value, int overwrite = 0) {
  vormaCreateConst(interp, name, value, 1, overwrite);
}

// Takes over the buffer from vormaEscapeSpecials and frees it; a null answer becomes an empty
// string.
std::string escaped(const char* text) {
  char* e = vormaEscapeSpecials(text);
  std::string r = e ? e : "";
  std::free(e);
  return r;
}

}  // namespace

VORMA_STARTUP void vormaSetStartupVars(vormaInterp* interp, int count, char** texts) {
  std::string exe = queltProgramPath();
  if (!exe.empty()) make_const(interp, "exe_name", escaped(exe.c_str()).c_str());
  make_const(interp, "argv0", count >= 2 && texts[1] ? texts[1] : "");
  char num[16];
  // Item 0 is not counted. Three texts (placeholder, program, one argument) give argc 2 and argv
  // elements 0 and 1; a child with count 0 gets argc 0, an empty argv0 and no argv array.
  std::snprintf(num, sizeof num, "%i", count >= 2 ? count - 1 : 0);
  make_const(interp, "argc", num);
  if (count >= 2) {
    for (int i = 1; i < count; ++i) {
      std::snprintf(num, sizeof num, "%i", i - 1);
      queltArraySet(interp, "argv", num, escaped(texts[i] ? texts[i] : "").c_str(), -1, 1, 1);
    }
    // Made constant only after the last element is in.
    vormaSetConst(interp, "argv");
  }
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    // An entry that begins with "=" is its own key; its value still follows the first "=".
    std::string key = eq == *e ? std::string(*e) : std::string(*e, static_cast<size_t>(eq - *e));
    queltArraySet(interp, "env", key.c_str(), escaped(eq + 1).c_str(), -1, 1, 1);
  }
  vormaSetConst(interp, "env");
  make_const(interp, "tcl_precision", "2");
  make_const(interp, "tcl_version", "1.27");
  make_const(interp, "tcl_threaded", "0");
  make_const(interp, "tcl_cli", "0", 1);
  char* date = builddatetext(QUELT_BUILD_DATE);
  std::string stamp = std::string(date ? date : "") + "@" + QUELT_BUILD_TIME;
  std::free(date);
  make_const(interp, "tcl_date", stamp.c_str());
  make_const(interp, "win64", "False");
  make_const(interp, "NAN", "-1.#IND00000000000");
  make_const(interp, "pi", "3.14159265358979323");
  make_const(interp, "qbf", "The quick brown fox jumps over the lazy dog");
  make_const(interp, "eof", "-1");
  make_const(interp, "true", "1");
  make_const(interp, "false", "0");
  // These two are plain variables, not constants.
  vormaSetVar(interp, "autoexec_ran", "0", -1);
  vormaSetVar(interp, "tcl_cgi", "0", -1);
}

// Accepts null. The startup names are taken out first, so a name added to vormaSetStartupVars
// belongs in this list too. The record itself is reset, not freed, and no longer points at the
// deleted frames.
int32_t vormaFreeInterp(vormaInterp* interp) {
  if (!interp) return 0;
  static const char* const kStartupNames[] = {
      "argc",      "argv",         "argv0",        "env",          "eof",         "exe_name",   "false",
      "NAN",       "pi",           "qbf",          "autoexec_ran", "tcl_cli",     "tcl_cgi",    "tcl_date",
      "tcl_precision", "tcl_threaded", "tcl_config", "tcl_version",  "true",        "win64",      "errorCode",
      "errorInfo", "errorLine",    "errorMsg"};
  for (const char* name : kStartupNames) vormaUnsetConst(interp, name);
  // Every frame down to the global one goes, with all its variables.
  vormaCallFrame* f = interp->callframe;
  while (f) {
    // Read before the frame is deleted, as the loop goes on from it.
    vormaCallFrame* parent = f->parent;
    vormaFreeFrameVars(f);
    delete f;
    f = parent;
  }
  vormaFreeCommandTable(interp);
  // Result, trace and watch settings, counters: the record as a fresh one.
  *interp = vormaInterp();
  if (_pglobal_interp == interp) _pglobal_interp = nullptr;
  return 0;
}

vormaInterp* queltNewInterp(int count, char** texts) {
  // The command stack of the stack trace, one for the whole program.
  static Stack tracestack(100, true);
  // A stack that a host has already put in place is kept.
  if (!vormaTraceStack) vormaTraceStack = &tracestack;
  auto* interp = new vormaInterp();
  vormaInitInterp(interp);
  vormaRegisterCommands(interp, 0);
  vormaSetStartupVars(interp, count, texts);
  return interp;
}

vormaInterp* queltNewChildInterp() { return queltNewInterp(0, nullptr); }

void queltDeleteInterp(vormaInterp* interp) {
  vormaFreeInterp(interp);
  delete interp;
}

namespace {
void* thread_main(void* p) {
  // The pair lives in the frame of queltRunInterpreterThread, which waits for this thread, so the
  // pointer stays good and the result can be written back through it.
  auto* call = static_cast<std::pair<const std::function<int()>*, int>*>(p);
  call->second = (*call->first)();
  return nullptr;
}
}  // namespace

int queltRunInterpreterThread(const std::function<int()>& fn) {
  std::pair<const std::function<int()>*, int> call{&fn, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Deep recursion (1000 procedure levels, each several evaluations deep)
  // needs far more than the default 8 MB, more still under the sanitizers.
  pthread_attr_setstacksize(&attr, size_t(1) << 30);
  pthread_t t;
  int failed = pthread_create(&t, &attr, thread_main, &call);
  pthread_attr_destroy(&attr);
  // If no such thread can be made, fn still runs, on the caller's own stack and so with less room
  // for nesting.
  if (failed) return fn();
  pthread_join(t, nullptr);
  return call.second;
}
