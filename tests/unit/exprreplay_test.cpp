// Remembered plans against the engine reading every text: random `expr`
// words over numbers, operators and parentheses, each shape met again with
// other digits; with operations that fail inside groups, operators that are
// procedures (running expressions of their own, failing, answering text)
// and variables named like numbers. Result, code, ::errorMsg and the
// executed-command counter must agree. A lone operand ending a group is
// looked up as a variable: the procedure that runs each text first names
// two numbers.
#include "core/expr/expr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "expr_fixture.h"
#include "core/vars/setvar.h"
#include "core/eval/eval.h"
#include "core/expr/functs.h"
#include "core/vars/options.h"
#include "commands/lang/procs.h"
#include "quelt/startup.h"

namespace {

struct Outcome {
  int code;
  std::string result;
  std::string message;
  uint32_t commands;
};

class ExprReplay : public ExprFixture {
 protected:
  int eval(const std::string& script) { return queltEval(ip, script.c_str()); }
  // Each fast path of a replay has a switch: hints (plans found through
  // the hint of words alike), pushes (number operands read from their
  // digits) and flat plans (run on numbers alone).
  Outcome outcome(const std::string& script, int replay, int numbers = 1, int hints = 1, int pushes = 1,
                  int flat = 1) {
    vormaExprReplay = replay;
    vormaExprNumbers = numbers;
    vormaExprHints = hints;
    vormaExprPushNumbers = pushes;
    vormaExprFlat = flat;
    vormaSetVar(ip, "::errorMsg", "", 0);
    vormaSetResult(ip, "before", 0);
    uint32_t before = ip->cmdcount;
    int code = eval(script);
    vormaVar* m = queltGetVar(ip, "::errorMsg", 0);
    return Outcome{code, ip->result, m ? m->value : "", ip->cmdcount - before};
  }
  // Runs the words as the body of a procedure, so that both ways start
  // from the same variables: operators such as "=" and "+=" assign.
  void agree(const std::string& words) {
    std::string script = "set 12 twelve; set 3 4.5; " + words;
    vormaUnregisterCommand(ip, "t");
    ASSERT_EQ(eval("proc t {} {" + script + "}"), 0) << words;
    Outcome remembered, hinted, unhinted, unpushed, stepwise, texts, read;
    captured([&] {
      // A shape gets its plan the second time it is met in a row, and its
      // hint when it is found the third time.
      outcome("t", 1);
      remembered = outcome("t", 1);
      hinted = outcome("t", 1);
      unhinted = outcome("t", 1, 1, 0);
      unpushed = outcome("t", 1, 1, 1, 0);
      stepwise = outcome("t", 1, 1, 1, 1, 0);
      texts = outcome("t", 1, 0);
      read = outcome("t", 0);
    });
    vormaExprNumbers = vormaExprHints = vormaExprPushNumbers = vormaExprFlat = 1;
    for (const Outcome* o : {&remembered, &hinted, &unhinted, &unpushed, &stepwise, &texts}) {
      ASSERT_EQ(o->code, read.code) << script;
      ASSERT_EQ(o->result, read.result) << script;
      ASSERT_EQ(o->message, read.message) << script;
      ASSERT_EQ(o->commands, read.commands) << script;
    }
  }
};

// Digits are written '#' and filled per evaluation.
std::string random_number(std::mt19937& g) {
  static const char* const forms[] = {"#", "#", "#.#", "-#.#", "-#", "0", "0.0", "-0.0", "#.", ".#", "#.#.#", "12", "3",
                                      "#.#", "-#.#", "0.#", "7.999999999999999", "3037000500.5"};
  return forms[g() % (sizeof forms / sizeof *forms)];
}

std::string random_shape(std::mt19937& g, int depth) {
  static const char* const ops[] = {"+", "-", "*", "/", "%", "+", "-", "*", "**", "<", ">=", "==", "!=",
                                    "&&", "||", "&", "|", "^", "<<", "=", "+-", "--", "- -"};
  static const char* const blanks[] = {" ", "", "  ", "\t"};
  int k = static_cast<int>(g() % 20);
  if (depth > 4 || k < 6) return random_number(g);
  if (k < 9) return "(" + random_shape(g, depth + 1) + ")";
  if (k < 10) return std::string(g() % 2 ? "-" : "+") + "(" + random_shape(g, depth + 1) + ")";
  if (k < 11) return std::string(g() % 2 ? "!" : "~") + random_shape(g, depth + 1);
  if (k == 11 && g() % 4 == 0) return "()";
  std::string b = blanks[g() % 4];
  std::string op = ops[g() % 3 ? g() % 8 : g() % (sizeof ops / sizeof *ops)];
  return random_shape(g, depth + 1) + b + op + b + random_shape(g, depth + 1);
}

std::string fill(const std::string& shape, std::mt19937& g) {
  std::string s;
  for (char c : shape) {
    if (c != '#') {
      s += c;
      continue;
    }
    // Small numbers often, so that zero divisors and the procedures'
    // failing cases come up; long ones for the readers.
    int n = g() % 3 ? 1 : 1 + static_cast<int>(g() % 16);
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + g() % (i ? 10 : 6));
  }
  return s;
}

TEST_F(ExprReplay, AgreesWithTheEngineReadingEveryText) {
  std::mt19937 g(20261218);
  for (int direct : {1, 0}) {
    vormaExprDirectCalls = direct;
    for (int i = 0; i < 1500; ++i) {
      std::string shape = random_shape(g, 0);
      for (int j = 0; j < 4; ++j) {
        agree("expr " + fill(shape, g));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(ExprReplay, AgreesWithOperatorsThatAreProcedures) {
  for (const char* op : {"|", "^", "&", "%"}) vormaUnregisterCommand(ip, op);
  // A nested expression, a failure for large right operands, an answer
  // with a blank in it, and a remainder that counts its calls.
  ASSERT_EQ(eval("proc | {a b} {expr $a * 2 + $b}"), 0);
  ASSERT_EQ(eval("proc ^ {a b} {if {> $b 3} {error big}; - $a $b}"), 0);
  ASSERT_EQ(eval("proc & {a b} {return \"$a $b\"}"), 0);
  ASSERT_EQ(eval("set ::calls 0; proc % {a b} {++ ::calls; - $a $b}"), 0);
  std::mt19937 g(7);
  for (int i = 0; i < 1500; ++i) {
    std::string shape = random_shape(g, 0);
    for (int j = 0; j < 3; ++j) {
      agree("expr " + fill(shape, g));
      if (HasFatalFailure()) return;
    }
  }
  for (const char* text : {"expr (12) + 1", "expr 2 + ((12))", "expr (3) * 2", "expr 1 ^ 5 + (2 ^ 9) * 3",
                           "expr (7 & 8) + 1", "expr 5 - (1 / 0) * (2 ^ 7)", "expr ((1 ^ 5)) + 2 | 3"})
    agree(text);
}

// Where the replay's own arithmetic must stop and leave the operation to
// the handler, or write an answer's text at once.
TEST_F(ExprReplay, RealArithmeticAtItsEdges) {
  std::string huge = "99999999999999999999.5";
  std::string overflow = huge;
  // A negative factor keeps each product off the exact way of large factors.
  for (int i = 0; i < 16; ++i) overflow += " * -" + huge;
  const std::string texts[] = {
      "expr 3037000500.5 * 3037000500.5 + 0.5", "expr 2147483647.0 * 2147483647.0 - 1.5", "expr 3037000499.0 * 3037000499.0",
      "expr 2147483647.0 * 2147483646.0 - 1.5", "expr " + overflow + " + 1.5", "expr -(" + overflow + ") * 2.5",
      "expr 1.5 / 0.0 + 2.5", "expr 1.5 / 0 + 2.5", "expr 5 - (1 / 0) * 2.5", "expr 0.1 + 0.2 - 0.3",
      "expr 7.9999999999999995 * 1.0000000000000001 - 0.5", "expr 7.999999999999999 + 0.000000000000001 * 3.0",
      "expr -0.0 * 1.5 + 0.0", "expr 0.0 - 0.0000000000000004 * 1.5", "expr 0.0000000000000004 * -1.5 * 2.5",
      "expr 7 / 2 + 0.5", "expr 7 / 2.0 * 3", "expr (1.5 + 2) * (3 - 4.25) / 0.5", "expr -(1.5 * 2) + 12",
      "expr 12 + 3 * 1.5", "expr 1.5 + 12", "expr 3 * 1.5 + 3", "expr 9223372036854775807.5 * 2.0 + 0.5",
      "expr 0.002 * (-10.0 * 0.0 + 10.0 * 60.0) + 0.0", "expr 1.5 % 0.5 + 0.25 * 2.5",
      "expr 1.5 < 2.5 + 0.5", "expr 1.5 ** 2 + 0.5 * 3.5",
      // Operands read from their digits, and where their text must be read.
      "expr 123456789012345678 * 0.5 - -123456789012345678", "expr 1234567890123456789 * 1.5 + 0.5",
      "expr -1234567890123456789 * 1.5", "expr 0.0000000000000000001 + 1.5", "expr 0.00000000000000000001 + 1.5",
      "expr 000000000000000000001.5 * 2.0", "expr 1234567890.123456789 * 1.0", "expr 1234567890.1234567891 * 1.0",
      "expr -0 * 1.5 + -0.0", "expr 5. * .5 - -.5", "expr 0.1 * 3 + 007 * 0.5", "expr 3 * 5 + 0.5 * -2",
      "expr 9007199254740993.0 + 0.0", "expr 0.30000000000000004 * 1.0", "expr 1.5 * (2) + (-3) * 0.5",
      // A lone operand of a group names a variable, or one with no value.
      "set 3.000000000000000 7; expr ((1.5 * 2)) + 1.5", "set 2.5 {}; expr (2.5) * 2", "set -1.5 4; expr (-1.5) * 2.0",
      "set 0.750000000000000 x; expr -((0.5 * 1.5)) + 1.0",
  };
  for (const std::string& text : texts) agree(text);
  // An operator that is a procedure takes no shortcut.
  vormaUnregisterCommand(ip, "*");
  ASSERT_EQ(eval("proc * {a b} {return [+ $a $b]}"), 0);
  for (const char* text : {"expr 1.5 * 2.5 + 0.5", "expr (0.5 * 0.5) * 4.0"}) agree(text);
}

// Words of one count and the same first bytes find one hint: the plan it
// names must be checked against all of their bytes (a sign, a point, a
// blank or a digit run more or fewer, words split otherwise).
TEST_F(ExprReplay, HintsOfWordsAlike) {
  const char* const groups[][4] = {
      {"expr 1 + 2*3", "expr 1 + 2-3", "expr 1 + 2/3", "expr 1 + 2.3"},
      {"expr 1.5 * (2)", "expr 1.5 * (-2)", "expr 1 * (2.0)", "expr 1.5 * (2+3)"},
      {"expr {1 } {+2}", "expr {1 +} {2}", "expr {1  } {+2}", "expr {1 } {+2 }"},
      {"expr 7 - (3) * 2", "expr 7 - (3.) * 2", "expr 7 - (3)*2", "expr 7 - (3) * -2"},
      {"expr 8 - {2 - 1}", "expr 8 - {2 * 1}", "expr 8 - {2 +-1}", "expr 8 - {2 / 1}"},
  };
  for (const auto& group : groups) {
    std::string script;
    for (const char* text : group) script += std::string(script.empty() ? "" : "; ") + "lappend r [" + text + "]";
    agree("set r {}; " + script + "; set r");
    if (HasFatalFailure()) return;
    // Each one again after the others, its hint now another's.
    for (const char* text : group) agree(text);
  }
}

// A plan too big to keep serves the one evaluation that built it, on
// numbers alone or step by step.
TEST_F(ExprReplay, APlanTooBigToKeep) {
  for (const char* term : {" + 1.5", " + 2", " - 0.25 * 3"}) {
    std::string text = "expr 1";
    for (int i = 0; i < 30000; ++i) text += term;
    agree(text);
    if (HasFatalFailure()) return;
  }
}

TEST_F(ExprReplay, TheLoopOfTheEmbeddedScript) {
  const char* step =
      "set xx [expr $x + 0.002 * ($a * $x + $b * $y)]; set yy [expr $y + 0.002 * ($c * $x - $y - $x * $z)]; "
      "set zz [expr $z + 0.002 * ($d * $z / $e + $x * $y)]; set x1 [expr $x * 10 + 400]; "
      "set y1 [expr -($z) * 10 + 640]; set x $xx; set y $yy; set z $zz; set r \"$x $y $z $x1 $y1\"";
  std::string answers[3];
  for (int replay : {2, 1, 0}) {
    vormaExprReplay = replay != 0;
    vormaExprNumbers = replay == 2;
    ASSERT_EQ(eval("set x 0; set y 60; set z 40; set a -10.0; set b 10.0; set c 28.0; set d -8.0; set e 3.0"), 0);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(eval(step), 0) << ip->result;
    answers[replay] = ip->result;
  }
  vormaExprNumbers = 1;
  EXPECT_EQ(answers[1], answers[0]);
  EXPECT_EQ(answers[2], answers[0]);
}

}  // namespace
