// Command plans against the token replay: a text goes through the replay
// the first time it is seen and through its plan from then on; both must
// answer the same code, result and console output. Plans also remember the
// command a literal name found, which must follow every change of the table
// and never pass from one interpreter to another.
#include "core/eval/evalplan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "core/eval/eval.h"
#include "core/vars/options.h"
#include "quelt/startup.h"

namespace {

struct Outcome {
  int code;
  std::string result;
  std::string out;
  bool operator==(const Outcome&) const = default;
};

vormaInterp* fresh() {
  char placeholder[] = "swirlex.exe";
  char* texts[] = {placeholder};
  queltTestResetSwitches();  // autoexec off: an unknown command must not reach the shell
  return queltNewInterp(1, texts);
}

void drop(vormaInterp* ip) {
  vormaFreeInterp(ip);
  delete ip;
}

// One evaluation of text in a new interpreter.
Outcome run_once(const char* text) {
  vormaInterp* ip = fresh();
  Outcome r{};
  r.out = captured([&] { r.code = queltEval(ip, text); });
  r.result = ip->result;
  drop(ip);
  return r;
}

struct Case {
  const char* script;
  bool planned;  // the plan covers the text
};

const Case kCases[] = {
    {"set a 5; set b pre$a[+ $a 1]post", true},
    {"set a [12 34]", true},                      // a bracket starting with a digit
    {"3.5", true},                                // a number as command
    {"set x []", true},                           // an empty bracket
    {"set a 1; ::set b 2; set b", true},
    {"set a \"q $missing\"", true},               // reported with its place
    {"set a [nosuch 1 2]", true},
    {"catch {set a [error x]}; result -code", true},   // a failed bracket's code is kept
    {"catch {set a [set b [continue]]}; result -code", true},
    {"nosuchcommand 1 2", true},
    {"# a comment\nset a 1;;\n\n  set b \"x\\ty\" ; set b", true},
    {"set n se; [set n]t a 5; set a", true},      // a name built from pieces
    {"set c set; $c q 7; set q", true},
    {"proc f {n} {if {< $n 2} {return $n}; return [+ [f [- $n 1]] [f [- $n 2]]]}; f 10", true},
    {"set {*}{a 1}; set a", false},
    {"set a(1) x; set b $a(1)", false},
    {"set a 1; set r ${a}x", false},
    {"set v a; set a 3; set r $$v", false},
};

TEST(EvalPlan, SameAnswersAsTheTokenReplay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    std::vector<char> text(c.script, c.script + std::strlen(c.script) + 1);
    Outcome first = run_once(text.data());
    Outcome second = run_once(text.data());
    Outcome third = run_once(text.data());
    // A copy at another address finds the same plan by its text.
    std::vector<char> copy = text;
    Outcome moved = run_once(copy.data());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(first, moved);
    auto len = static_cast<int32_t>(text.size() - 1);
    EXPECT_EQ(static_cast<bool>(vormaCachedPlan(text.data(), len, nullptr)), c.planned);
  }
}

TEST(EvalPlan, RememberedCommandsFollowTheTable) {
  // Each round inserts a command before f (moving it in the table), then
  // replaces f: the same planned [f] must find the new one every time.
  vormaInterp* ip = fresh();
  const char* script =
      "proc f {} {return x}; set out {}; set i 0\n"
      "while {< $i 4} {set out $out[f]; proc a$i {} {}; undef f; proc f {} \"return $i\"; ++ i}\n"
      "set out";
  std::string out = captured([&] { EXPECT_EQ(queltEval(ip, script), VORMA_OK); });
  EXPECT_EQ(ip->result, "x012") << out;
  // Gone: the plan must not call the removed command.
  EXPECT_EQ(queltEval(ip, "undef f"), VORMA_OK);
  std::string text = "set r [f]";
  for (int i = 0; i < 3; ++i) {
    out = captured([&] { EXPECT_EQ(queltEval(ip, text.c_str()), VORMA_ERROR); });
    EXPECT_NE(out.find("'f' was not found"), std::string::npos) << out;
  }
  drop(ip);
}

TEST(EvalPlan, RememberedCommandsStayWithTheirInterpreter) {
  // Same number of table changes in both, so the same generation, but f
  // stands at another place in each table.
  vormaInterp* a = fresh();
  vormaInterp* b = fresh();
  std::string out = captured([&] {
    queltEval(a, "proc f {} {return A}; proc zz {} {}");
    queltEval(b, "proc b {} {return wrong}; proc f {} {return B}");
  });
  ASSERT_EQ(a->table_generation, b->table_generation) << out;
  std::string text = "set r [f]";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(queltEval(a, text.c_str()), VORMA_OK);
    EXPECT_EQ(a->result, "A");
    ASSERT_EQ(queltEval(b, text.c_str()), VORMA_OK);
    EXPECT_EQ(b->result, "B");
  }
  drop(a);
  drop(b);
}

}  // namespace

namespace {

TEST(EvalPlan, LiteralBodiesAnswerAsCopiedOnes) {
  // A braced body runs through the plan of the command that holds it; the
  // same body from a variable runs through the token cache like any text.
  const char* pairs[][2] = {
      {"if 1 {set a \"q $missing\"}", "set b {set a \"q $missing\"}; if 1 $b"},
      {"set i 0; while {< $i 3} {++ i}; set i", "set c {< $i 3}; set b {++ i}; set i 0; while $c $b; set i"},
      {"if 0 {set a 1} else {nosuch x}", "set b {nosuch x}; if 0 {set a 1} else $b"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(run_once(pair[0]), run_once(pair[1]));
  }
}

}  // namespace
