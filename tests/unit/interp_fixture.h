// The interpreter fixture of the unit tests: a bare record (no commands) or
// a whole interpreter as quelt-run makes it, the global switches at their
// start-up values, and calls that reach handlers exactly as the evaluator does.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/expr/expr.h"
#include "core/interp/interp.h"
#include "core/vars/options.h"
#include "core/expr/realmemo.h"
#include "quelt/startup.h"
#include "core/vars/vars.h"
#include "console_capture.h"

// Every global switch back at its start-up value (autoexec off: no test
// runs programs by accident).
inline void queltTestResetSwitches() {
  vormaVerbose = 1;
  vormaDebugOn = vormaStackTraceOn = vormaSingleStep = vormaQuietError = vormaOnErrorActive = 0;
  vormaAutoexec = 0;
  vormaBackslashEscapes = 1;
  vormaFlowUsesEval = 1;
  vormaPreprocessorOn = 1;
  vormaConsoleEcho = 0;
  vormaBreakpointsOn = 0;
  vormaFoldConstants = 1;
  vormaExprDirectCalls = 1;
  vormaExprReplay = 1;
  vormaRealMemo = 1;
  vormaSharedValues = 1;
  vormaValueShareFrom = 64;
  vormaWordValues = 1;
  vormaExprNumbers = 1;
  vormaExprHints = 1;
  vormaExprPushNumbers = 1;
  vormaExprFlat = 1;
}

class InterpTest : public testing::Test {
 protected:
  // full: every built-in command and the start-up variables; else a bare record.
  explicit InterpTest(bool full = false) : full_(full) {}

  void SetUp() override {
    queltTestResetSwitches();
    if (full_) {
      char name[] = "swirlex.exe";
      char* texts[] = {name};
      ip = queltNewInterp(1, texts);
      vormaAutoexec = 0;
    } else {
      ip = new vormaInterp();
      vormaInitInterp(ip);
    }
  }
  void TearDown() override {
    while (ip->callframe != ip->globalframe) pop();
    if (full_) {
      vormaFreeInterp(ip);
    } else {
      vormaFreeCommandTable(ip);
      vormaFreeCallFrame(ip->globalframe);
    }
    delete ip;
    queltTestResetSwitches();
  }

  // Runs one command through its table entry; argv ends with a null as the
  // evaluator's does, and the words are copies the handler may not change.
  // Console output goes to `out`.
  int call(std::vector<std::string> words) {
    vormaCommand* c = words.empty() ? nullptr : queltGetCommand(ip, words[0].c_str());
    if (!c) {
      ADD_FAILURE() << (words.empty() ? std::string("(no words)") : words[0]) << " is not registered";
      return -1;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = 0;
    int n = static_cast<int>(words.size());
    // The entry's word counts, as the evaluator tests them.
    out = captured([&] {
      code = vormaOutsideCounts(c->counts, n) ? vormaWrongArgs(ip, n, argv.data()) : c->proc(ip, n, argv.data(), c->data);
    });
    return code;
  }
  // Calls a handler that need not be registered, with the words as call()
  // passes them; nothing is captured.
  int call_handler(vormaCommandProcType proc, std::vector<std::string> words, void* data = nullptr) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return proc(ip, static_cast<int>(words.size()), argv.data(), data);
  }
  // Evaluates a script; console output goes to `out`.
  int eval(const char* script) {
    int code = 0;
    out = captured([&] { code = queltEval(ip, script); });
    return code;
  }

  vormaCallFrame* push(const char* procname) {
    ip->callframe = vormaNewCallFrame(ip->callframe, procname);
    return ip->callframe;
  }
  void pop() {
    vormaCallFrame* f = ip->callframe;
    ip->callframe = f->parent;
    vormaFreeCallFrame(f);
  }
  std::string var(const char* name, int32_t level = -1) {
    vormaVar* v = queltGetVar(ip, name, level);
    return v ? v->value : "<none>";
  }
  std::string message() { return var("::errorMsg"); }

  vormaInterp* ip = nullptr;
  std::string out;

 private:
  bool full_;
};

// A whole interpreter.
class ScriptTest : public InterpTest {
 protected:
  ScriptTest() : InterpTest(true) {}
};
