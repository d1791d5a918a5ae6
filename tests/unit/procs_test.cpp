// Procedure lifetimes that scripts cannot reach alone (a record removed under
// its running call, calls hidden below a frame made current elsewhere, frame
// teardown) and the loop conditions in expression mode, which no script can
// switch on yet.
#include "commands/lang/procs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "core/vars/arrays.h"
#include "core/eval/eval.h"
#include "commands/lang/flow.h"
#include "core/vars/options.h"
#include "core/interp/sanitizer.h"
#include "quelt/startup.h"
#include "core/vars/vars.h"
#include "incw/hashtable.h"

namespace {

class Procs : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // Already there once registration has them; a second time changes nothing.
    vormaRegisterProcCommands(ip);
    vormaRegisterFlowCommands(ip);
    vormaRegisterCommand(ip, "raw_undef", raw_undef, nullptr, 0);
    vormaRegisterCommand(ip, "at_global", at_global, nullptr, 0);
  }
  // Runs a script; answers the code and leaves the result and console text.
  int run(const char* script) { return eval(script); }
  std::string result() const { return ip->result; }

  // Removes a command with no regard for running calls.
  static int raw_undef(vormaInterp* interp, int, char** argv, void*) {
    vormaUnregisterCommand(interp, argv[1]);
    return VORMA_OK;
  }
  // Runs a script with the global frame current, as uplevel #0 does.
  static int at_global(vormaInterp* interp, int, char** argv, void*) {
    vormaCallFrame* saved = interp->callframe;
    interp->callframe = interp->globalframe;
    int code = queltEval(interp, argv[1]);
    interp->callframe = saved;
    return code;
  }
};

TEST_F(Procs, RunningBodyOutlivesItsRemovedEntry) {
  // The body goes on after its only entry went; the sanitizer build sees any
  // read of a freed record, and a leak if the record is never freed.
  ASSERT_EQ(run("proc p {a} {raw_undef p; + $a 1}; p 41"), VORMA_OK);
  EXPECT_EQ(result(), "42");
  EXPECT_EQ(queltGetCommand(ip, "p"), nullptr);
}

TEST_F(Procs, RecursiveCallsShareARemovedRecord) {
  ASSERT_EQ(run("proc p {n} {? {< $n 1} {raw_undef p; + 0 0} {+ [p [- $n 1]] 1}}; p 3"), VORMA_OK);
  EXPECT_EQ(result(), "3");
}

TEST_F(Procs, CallsHiddenBelowAnotherCurrentFrameStayActive) {
  ASSERT_EQ(run("proc p {} {at_global {is_active p}}; p"), VORMA_OK);
  EXPECT_EQ(result(), "2");
  EXPECT_EQ(run("proc q {} {at_global {undef q}}; q"), VORMA_ERROR);
  EXPECT_NE(out.find("undef: Can't undef active proc's parent:'q' at level 0 in root"), std::string::npos) << out;
  EXPECT_NE(queltGetCommand(ip, "q"), nullptr);
  EXPECT_EQ(run("proc r {} {at_global {rename r s -nocomplain}}; r"), VORMA_ERROR);
  EXPECT_NE(out.find("rename: Can't rename active proc's parent: 'r' at level 0 in root"), std::string::npos) << out;
  EXPECT_EQ(run("is_active p"), VORMA_OK);
  EXPECT_EQ(result(), "0");
}

TEST_F(Procs, DroppingAFrameFreesItsVariablesAndRestoresTheParent) {
  vormaCallFrame* global = ip->callframe;
  vormaCallFrame* f = vormaNewCallFrame(global, "x");
  ip->callframe = f;
  vormaSetVar(ip, "a", "1", -1);
  vormaSetVar(ip, "::g", "2", -1);
  queltDropCallFrame(ip);
  EXPECT_EQ(ip->callframe, global);
  EXPECT_EQ(queltGetVar(ip, "a", -1), nullptr);
  ASSERT_NE(queltGetVar(ip, "g", -1), nullptr);
}

TEST_F(Procs, AnExceptionInTheBodyEndsOnlyTheCall) {
  vormaRegisterCommand(ip, "thrower", [](vormaInterp*, int, char**, void*) -> int {
    throw std::runtime_error("boom");
  }, nullptr, 0);
  vormaCallFrame* global = ip->callframe;
  EXPECT_EQ(run("proc p {a} {thrower}; p 1"), VORMA_ERROR);
  EXPECT_NE(out.find("Exception in 'proc'"), std::string::npos) << out;
  EXPECT_EQ(ip->callframe, global);
  EXPECT_EQ(run("is_active p"), VORMA_OK);
  EXPECT_EQ(result(), "0");
}

TEST_F(Procs, ArgumentsAreBoundInTheNewFrame) {
  ASSERT_EQ(run("proc p {a} {level}; p 1"), VORMA_OK);
  EXPECT_EQ(result(), "1");
  EXPECT_EQ(queltGetVar(ip, "a", -1), nullptr);
}

// Expression mode: each row is a script and its result.
struct Row {
  const char* script;
  const char* result;
  int code;
};

// Frames and variable blocks of finished calls are kept for the next call,
// except under the address sanitizer: there they go back to the allocator,
// which holds freed blocks back, so that a use after a call ended is seen.
TEST_F(Procs, FinishedCallsLeaveTheirBlocksToTheSanitizer) {
  static std::vector<const void*> frames;
  frames.clear();
  vormaRegisterCommand(
      ip, "frame_here",
      [](vormaInterp* interp, int, char**, void*) -> int {
        frames.push_back(interp->callframe);
        frames.push_back(queltGetVar(interp, "v", -1));
        return VORMA_OK;
      },
      nullptr, 0);
  ASSERT_EQ(run("proc p {} {set v 1; frame_here}; p; p"), 0) << out;
  ASSERT_EQ(frames.size(), 4u);
  ASSERT_TRUE(frames[1] && frames[3]);
  if (vormaAddressSanitizer) {
    EXPECT_NE(frames[0], frames[2]);
    EXPECT_NE(frames[1], frames[3]);
  } else {
    EXPECT_EQ(frames[0], frames[2]);
    EXPECT_EQ(frames[1], frames[3]);
  }
}

TEST_F(Procs, ConditionsInExpressionMode) {
  const Row rows[] = {
      // if tests the value as a real; the first condition is substituted once
      {"if {0.5} {+ 0 1} else {+ 0 2}", "1", 0},
      {"if {abc} {+ 0 1} else {+ 0 2}", "2", 0},
      {"if {-0} {+ 0 1} else {+ 0 2}", "2", 0},
      {"if {2abc} {+ 0 1} else {+ 0 2}", "1", 0},
      {"if {\r\n  1 >\n 2 \n} {+ 0 1} else {+ 0 2}", "2", 0},
      {"if { } {+ 0 1} else {+ 0 2}", "2", 0},
      {"proc p {n} {if {$n < 2} {return low} elseif {$n < 5} {return mid} else {return high}}; p 3", "mid", 0},
      {"proc p {n} {if {$n < 2} {return low} elseif {$n < 5} {return mid} else {return high}}; p 7", "high", 0},
      {"proc p {n} {if {[+ $n 0] < 2} {return low}; return other}; p 1", "low", 0},
      // ? tests the value as a real too
      {"? {0.5} {+ 0 1} : {+ 0 2}", "1", 0},
      {"? {abc} {+ 0 1} {+ 0 2}", "2", 0},
      // while, do and for test the value as an integer
      {"while {0.7} {return -code error looped}", "", 0},
      {"while {2abc} {break}", "", 0},
      {"proc p {n} {while {$n < 3} {set_n [+ $n 1]}; return $n}; p 0", "3", 0},
      {"do {+ 1 1} {0.7}", "1", 0},
      {"do {+ 1 1} until {2abc}", "1", 0},
      {"for {} {0.7} {} {+ 4 4}", "8", 0},
      {"proc p {} {for {} {} {} {return ran}}; p", "ran", 0},
  };
  vormaRegisterCommand(ip, "set_n", [](vormaInterp* i, int, char** argv, void*) {
    return static_cast<int>(vormaSetVar(i, "n", argv[1], -1));
  }, nullptr, 0);
  vormaFlowUsesEval = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    run("clearprocs");
    EXPECT_EQ(run(r.script), r.code) << out;
    EXPECT_EQ(result(), r.result) << out;
  }
}

// The array form of foreach, as the array command calls it.
class ForeachArray : public Procs {
 protected:
  void SetUp() override {
    Procs::SetUp();
    for (const char* k : {"k1", "k2", "k3"}) queltArraySet(ip, "arr", k, (std::string("v") + k).c_str(), -1, 0, 0);
    vormaRegisterCommand(ip, "drop_key", drop_key, nullptr, 0);
    vormaRegisterCommand(ip, "seen", seen, nullptr, 0);
    visits.clear();
  }
  int walk(std::vector<const char*> words) {
    int code = 0;
    out = captured([&] {
      code = vormaForeachArray(ip, static_cast<int>(words.size()), const_cast<char**>(words.data()), nullptr);
    });
    return code;
  }
  // Removes an element behind the walk's back.
  static int drop_key(vormaInterp* interp, int, char** argv, void*) {
    vormaVar* v = queltGetVar(interp, "arr", -1);
    if (v && v->table) v->table->remove(argv[1]);
    return VORMA_OK;
  }
  static int seen(vormaInterp*, int argc, char** argv, void*) {
    std::string s;
    for (int i = 1; i < argc; ++i) s += std::string(i > 1 ? "=" : "") + argv[i];
    visits.push_back(s);
    return VORMA_OK;
  }
  static inline std::vector<std::string> visits;
};

TEST_F(ForeachArray, VisitsEveryElementAndDeletesItsIterators) {
  ASSERT_EQ(walk({"foreach", "arr", "v", "k", "seen $k $v"}), VORMA_OK) << out;
  std::vector<std::string> sorted = visits;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"k1=vk1", "k2=vk2", "k3=vk3"}));
  EXPECT_EQ(queltGetVar(ip, "v", -1), nullptr);
  EXPECT_EQ(queltGetVar(ip, "k", -1), nullptr);
}

TEST_F(ForeachArray, SkipsKeysTheBodyRemoves) {
  // Whatever key comes first removes all the others.
  ASSERT_EQ(walk({"foreach", "arr", "v", "k", "drop_key k1; drop_key k2; drop_key k3; seen $k"}), VORMA_OK);
  EXPECT_EQ(visits.size(), 1u);
}

TEST_F(ForeachArray, BreakEndsWithZeroOtherCodesPassOn) {
  EXPECT_EQ(walk({"foreach", "arr", "v", "seen $v; break"}), VORMA_OK);
  EXPECT_EQ(visits.size(), 1u);
  EXPECT_EQ(walk({"foreach", "arr", "v", "return -code error x"}), VORMA_ERROR);
  EXPECT_EQ(queltGetVar(ip, "v", -1), nullptr);
}

TEST_F(ForeachArray, RefusesExistingIteratorsAndNonArrays) {
  vormaSetVar(ip, "v", "taken", -1);
  EXPECT_EQ(walk({"foreach", "arr", "v", "seen"}), VORMA_ERROR);
  EXPECT_NE(out.find("foreach: Value iterator 'v' already exists at level 0 in root"), std::string::npos) << out;
  vormaSetVar(ip, "k", "taken", -1);
  EXPECT_EQ(walk({"foreach", "arr", "w", "k", "seen"}), VORMA_ERROR);
  EXPECT_NE(out.find("foreach: Subscript iterator 'k' already exists"), std::string::npos) << out;
  EXPECT_EQ(walk({"foreach", "v", "w", "seen"}), VORMA_ERROR);
  EXPECT_NE(out.find("foreach: 'v' is not an array at level 0 in root"), std::string::npos) << out;
  EXPECT_TRUE(visits.empty());
}

TEST_F(ForeachArray, AnArrayWithoutElementsAnswersZero) {
  vormaVar* v = queltGetVar(ip, "arr", -1);
  for (const char* k : {"k1", "k2", "k3"}) v->table->remove(k);
  EXPECT_EQ(walk({"foreach", "arr", "v", "seen"}), VORMA_OK);
  EXPECT_TRUE(visits.empty());
}

TEST_F(Procs, ConsoleReportsLeaveErrorMsgAlone) {
  // The clause error of if and the pair error of foreach go to the console
  // only; a report through the error reporter (for's init) is the contrast.
  const Row rows[] = {
      {"if {+ 0 0} {} elsif {+ 0 1} {}", "if: expected 'elseif' / 'else': found 'elsif' as arg 3...\r\n", 1},
      {"foreach a {1 2} b {}", "foreach requires matching pairs of lvalue and rvalue (3 found)\r\n", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    vormaSetVar(ip, "::errorMsg", "untouched", -1);
    EXPECT_EQ(run(r.script), r.code);
    EXPECT_EQ(out, r.result);
    ASSERT_NE(queltGetVar(ip, "::errorMsg", -1), nullptr);
    EXPECT_EQ(queltGetVar(ip, "::errorMsg", -1)->value, "untouched");
  }
  vormaSetVar(ip, "::errorMsg", "untouched", -1);
  EXPECT_EQ(run("for {return -code error x} {} {} {}"), VORMA_ERROR);
  EXPECT_NE(queltGetVar(ip, "::errorMsg", -1)->value, "untouched");
}

TEST_F(Procs, HaltStepsOnlyWhileBreakpointsAreOn) {
  int32_t saved = vormaBreakpointsOn;
  vormaBreakpointsOn = 0;
  vormaSingleStep = 0;
  EXPECT_EQ(run("halt now"), VORMA_OK);
  EXPECT_EQ(vormaSingleStep, 0);
  vormaBreakpointsOn = 1;
  EXPECT_EQ(call_handler(vormaCommandHalt, {"HALT"}), VORMA_OK);
  EXPECT_EQ(vormaSingleStep, 1);
  EXPECT_EQ(call_handler(vormaCommandHalt, {"Resume", "x"}), VORMA_OK);
  EXPECT_EQ(vormaSingleStep, 0);
  vormaBreakpointsOn = saved;
}

TEST_F(Procs, FailingExpressionEndsWhileQuietly) {
  vormaFlowUsesEval = 0;
  EXPECT_EQ(run("while {$missing < 3} {return -code error looped}"), VORMA_OK);
  EXPECT_NE(run("if {$missing < 3} {+ 0 1}"), VORMA_OK);
}

}  // namespace
