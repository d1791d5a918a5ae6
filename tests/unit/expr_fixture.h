// A whole interpreter for the expression tests: verbose output off so that
// reports do not mix into compared output.
#pragma once
#include "interp_fixture.h"

// What a script left behind, for comparing two ways of running it.
struct ScriptOutcome {
  int code;
  std::string result, message;  // message: ::errorMsg
  uint32_t commands;            // executed by the script
};

class ExprFixture : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    vormaVerbose = 0;
  }
  // The outcome of a script in a fresh interpreter, with autoexec off.
  ScriptOutcome fresh_outcome_of(const std::string& script) {
    vormaFreeInterp(ip);
    delete ip;
    char name[] = "swirlex.exe";
    char* texts[] = {name};
    ip = queltNewInterp(1, texts);
    vormaAutoexec = 0;
    ScriptOutcome o = outcome_of(script);
    vormaFlowUsesEval = 1;  // a script may have switched it
    return o;
  }
  ScriptOutcome outcome_of(const std::string& script) {
    vormaSetVar(ip, "::errorMsg", "", 0);
    vormaSetResult(ip, "before", 0);
    uint32_t before = ip->cmdcount;
    int code = queltEval(ip, script.c_str());
    vormaVar* m = queltGetVar(ip, "::errorMsg", 0);
    return ScriptOutcome{code, ip->result, m ? m->value : "", ip->cmdcount - before};
  }
  static void expect_same(const ScriptOutcome& a, const ScriptOutcome& b, const std::string& script) {
    EXPECT_EQ(a.code, b.code) << script;
    EXPECT_EQ(a.result, b.result) << script;
    EXPECT_EQ(a.message, b.message) << script;
    EXPECT_EQ(a.commands, b.commands) << script;
  }
};
