// A whole interpreter for the expression tests: verbose output off so that
// reports do not mix into compared output.
#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "console_capture.h"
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
  // Each script in a fresh interpreter once per way of running it (a way sets
  // the switches it runs under; restore sets them back afterwards), every
  // outcome compared with the first way's.
  void expect_ways_agree(std::initializer_list<const char*> scripts, const std::vector<std::function<void()>>& ways,
                         const std::function<void()>& restore) {
    for (const char* script : scripts) {
      std::vector<ScriptOutcome> outcomes;
      captured([&] {
        for (const auto& way : ways) {
          way();
          outcomes.push_back(fresh_outcome_of(script));
          restore();
        }
      });
      for (const ScriptOutcome& o : outcomes) expect_same(outcomes.front(), o, script);
    }
  }
  static void expect_same(const ScriptOutcome& a, const ScriptOutcome& b, const std::string& script) {
    EXPECT_EQ(a.code, b.code) << script;
    EXPECT_EQ(a.result, b.result) << script;
    EXPECT_EQ(a.message, b.message) << script;
    EXPECT_EQ(a.commands, b.commands) << script;
  }
};
