// The expression engine, the precedence pass and the decomposition: operator
// readers, the pass's rewriting, `expr` and `calc` on the edge cases, their
// errors and limits; the direct operator calls against the textual way on
// random expressions; and + - * with parentheses against tclsh.
#include "core/expr/expr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "expr_fixture.h"
#include "core/vars/setvar.h"
#include "core/eval/eval.h"
#include "core/expr/functs.h"
#include "core/expr/optable.h"
#include "core/vars/options.h"
#include "core/expr/precedence.h"
#include "commands/lang/procs.h"
#include "quelt/startup.h"
#include "incw/heapstr.h"

namespace {

struct Answer {
  int code;
  std::string result;
};

// Tests drive one interpreter, ip, that lives through the whole test. Variables, procedures and
// ::errorMsg left by one script are still there for the next, so a test that checks a message
// clears it first.
class Expr : public ExprFixture {
 protected:
  // The result is copied into a string, so an Answer keeps its text when the next script replaces
  // ip->result.
  Answer run(const std::string& script) {
    int code = queltEval(ip, script.c_str());
    return {code, ip->result};
  }
  // A variable that does not exist reads as the empty string, so a test cannot tell "no message"
  // from "no variable".
  std::string error_msg() {
    vormaVar* v = queltGetVar(ip, "::errorMsg", 0);
    return v ? v->value : "";
  }
  void clear_error() { vormaSetVar(ip, "::errorMsg", "", 0); }
};

// The length is how much text the operator took, not the size of what was stored: "+-" is stored
// as "-" but has length 2. Leading blanks are not counted, so "  >= x" also has length 2.
struct OperatorCase {
  const char* text;
  const char* op;  // null: no operator
  int32_t length;
};

TEST(ExprOperators, ReadingAnOperator) {
  // Word operators count only with a blank after them: "eq x" is read, while "eqx" and a bare "eq"
  // are not. Two minus signs give one "-" of length 1, which leaves the second to be read as a
  // sign.
  const OperatorCase cases[] = {
      {"+", "+", 1},       {"**2", "**", 2},   {"*=", "*=", 2},   {"/ 2", "/", 1},   {"%=", "%=", 2},
      {"+-", "-", 2},      {"-+", "-", 2},     {"--", "-", 1},    {"++", "+", 1},    {"<-1", "<", 1},
      {"<=", "<=", 2},     {"&&", "&&", 2},    {"!=", "!=", 2},   {"  >= x", ">=", 2}, {"eq x", "eq", 2},
      {"Lt\tx", "Lt", 2},  {"?", "?", 1},      {",", ",", 1},     {"~3", "~", 1},    {"!x", "!", 1},
      {"eqx", nullptr, 0}, {"eq", nullptr, 0}, {"abc", nullptr, 0}, {"", nullptr, 0}, {"  ", nullptr, 0},
      {"(1)", nullptr, 0},
  };
  for (const OperatorCase& c : cases) {
    // Buffer and length start with values no row expects, so the reader has to write both even
    // when it finds no operator; then they must be "" and 0.
    char op[8] = "junk";
    int32_t length = -1;
    char* r = vormaGetOperator(c.text, op, &length);
    if (c.op) {
      // This compares pointers: on success the answer is the caller's own buffer, so there is
      // nothing extra to free.
      EXPECT_EQ(r, op) << c.text;
      EXPECT_STREQ(op, c.op) << c.text;
    } else {
      EXPECT_EQ(r, nullptr) << c.text;
      EXPECT_STREQ(op, "") << c.text;
    }
    EXPECT_EQ(length, c.length) << c.text;
  }
  char op[8];
  int32_t length = 0;
  EXPECT_EQ(vormaGetOperator(nullptr, op, &length), nullptr);
  EXPECT_EQ(vormaGetOperator("+", nullptr, &length), nullptr);
}

TEST(ExprOperators, Arity) {
  // Arity is judged by how the text begins, more loosely than the reader above: "gex" has arity 2
  // here, though "eqx" is not read as an operator there. Doubling the plus changes the answer, "+"
  // taking two operands and "++" one.
  const std::pair<const char*, int32_t> cases[] = {
      {"+", 2},  {"++", 1}, {"!", 1},  {"!=", 2},  {"**", 2}, {"-*", 2}, {"  -", 2}, {"~", 1},  {",", 1},
      {"?", 3},  {"eq", 2}, {"LT", 2}, {"gex", 2}, {"abc", 0}, {"", 0},   {":", 0},   {"(", 0},
  };
  for (const auto& [text, arity] : cases) EXPECT_EQ(vormaOperatorArity(text), arity) << text;
  EXPECT_EQ(vormaOperatorArity(nullptr), 0);
}

struct PassCase {
  const char* text;
  const char* out;  // null: improper combination (answer 1)
};

TEST(Precedence, RewritesTheText) {
  // Brackets go in where plain left-to-right evaluation would go wrong. "2*3+1" stays as it is,
  // whereas "1+2*3" must become "1+(2*3)" to give 7 and not 9. A leading minus gets a zero before
  // it: "0-5*2" taken from the left is -5*2, that is -10.
  const PassCase cases[] = {
      {"1+2*3", "1+(2*3)"},
      {"2*3+1", "2*3+1"},
      {"1+2*3-4/5", "1+(2*3)-(4/5)"},
      {"-5*2", "0-5*2"},
      {"- 5", "0- 5"},
      {"-(2 + 3)", "0-(2 + 3)"},
      {"a < b*c", "a < b*c"},
      {"1+--2", nullptr},
      {"1+-2", "1+-2"},
      {"1 - -2", "1 - -2"},
      {"[f] + 2*3", "[f] +( 2*3)"},
      {"~5+1", "~5+1"},
      {"\"a b\" eq \"a b\" || 0", "(\"a b\" eq \"a b\" )||( 0)"},
      {"a<b && c>d || e", "(a<b )&&( c>d )||( e)"},
      {"[x && y] + {p || q}", "[x && y] + {p || q}"},
      {"\"p && q\" eq 1", "\"p && q\" eq 1"},
      {"sin(x)*2+1", "sin(x)*2+1"},
      {"1+sin(x)*2", "1+(sin(x)*2)"},
      {"(1+2", "1+2"},
      {"1+()2", "1+2"},
      {"2*(1+3*4)", "2*(1+(3*4))"},
      {"1 + 2 * 3 * 4", "1 +(( 2 * 3 * 4))"},
      {"1-(2)*3", "1-((2)*3)"},
      {"x\t+\t1", "x + 1"},
      {"$a*$b-c**2", "$a*$b-(c**2)"},
  };
  for (const PassCase& c : cases) {
    char* text = nullptr;
    makestr(&text, 0, 0);
    appendstr(&text, c.text, 0);
    int16_t code = vormaBracketPrecedence(&text);
    if (c.out) {
      EXPECT_EQ(code, 0) << c.text;
      EXPECT_STREQ(text, c.out) << c.text;
    } else {
      EXPECT_EQ(code, 1) << c.text;
      // A refused text has to come back untouched, because the error messages quote it.
      EXPECT_STREQ(text, c.text) << c.text;
    }
    // The second run answers from what the first remembered.
    char* again = nullptr;
    // The string is built anew from the original text, since the first run has rewritten its own
    // copy. Code and text must both match, for refused texts too.
    appendstr(&again, c.text, 0);
    EXPECT_EQ(vormaBracketPrecedence(&again), code) << c.text;
    EXPECT_STREQ(again, text) << c.text;
    freestr(&text);
    freestr(&again);
  }
}

TEST(Precedence, SmallTextRoutines) {
  EXPECT_EQ(vormaIsWrapped("(a+b)"), 1);
  EXPECT_EQ(vormaIsWrapped("f(g(x))"), 1);
  EXPECT_EQ(vormaIsWrapped("(a)+(b)"), 0);
  EXPECT_EQ(vormaIsWrapped("a+b"), 0);
  EXPECT_EQ(vormaHasTopLevelComma("max(a,b)"), 0);
  EXPECT_EQ(vormaHasTopLevelComma("a,max(b,c)"), 1);
  char** parts = nullptr;
  // The empty piece between the two commas is dropped, and the comma inside max(b,c) does not
  // split, so four commas give three parts.
  ASSERT_EQ(vormaSplitTopLevel("a,,max(b,c),d", &parts, ','), 3);
  EXPECT_STREQ(parts[0], "a");
  EXPECT_STREQ(parts[1], "max(b,c)");
  EXPECT_STREQ(parts[2], "d");
  // A slot that is already filled is refused with 0 and left alone, so the three parts from before
  // are still there to be freed with their count.
  EXPECT_EQ(vormaSplitTopLevel("x", &parts, ','), 0);  // a filled slot
  freestrarray(&parts, 3);
  EXPECT_EQ(vormaSplitTopLevel("", &parts, ','), 0);
  EXPECT_EQ(vormaIsConstantExpr("[+ 1 [* 2 3]]"), 1);
  EXPECT_EQ(vormaIsConstantExpr("[funct sqrt 16]"), 1);
  EXPECT_EQ(vormaIsConstantExpr("[+ x 1]"), 0);
  EXPECT_EQ(vormaIsConstantExpr(nullptr), 0);
}

TEST_F(Expr, EdgeCases) {
  // A lone operand is looked up as a variable. With v set, "0 ? abc : v" gives 42, while "nosuch"
  // has no variable and stands for its own text.
  run("set v 42");
  // Two integers divide as integers, so 10 / 4 is 2; one real operand makes the answer real, with
  // fifteen decimals. In "1+2*3-4/5" the quotient is 0, which leaves 1 + 6 - 0 = 7.
  const struct {
    const char* script;
    int code;
    const char* result;
  } cases[] = {
      {"expr 1 + 2 * 3", 0, "7"},
      {"expr 1+2*3", 0, "7"},
      {"expr (1 + 2) * 3", 0, "9"},
      {"expr 10 / 4", 0, "2"},
      {"expr 10.0 / 4", 0, "2.500000000000000"},
      {"expr 3 > 2", 0, "1"},
      {"expr abc eq abc", 0, "1"},
      {"expr 1 < 2 && 2 < 3", 0, "1"},
      {"expr 1 < 2 && 3 < 2", 0, "0"},
      {"expr -(2 + 3)", 0, "-5"},
      {"expr - 5", 0, "-5"},
      {"expr 2 * -3", 0, "-6"},
      {"expr 1 - -2", 0, "3"},
      {"expr -5*2", 0, "-10"},
      {"expr ~5+1", 0, "-5"},
      {"expr 1 ? 10 : 20", 0, "10"},
      {"expr 0 ? 10 : 20", 0, "20"},
      {"expr 1 ? abc : def", 0, "abc"},
      {"expr 0 ? abc : v", 0, "42"},
      {"expr 2 > 1 ? 3 * 4 : 0", 0, "12"},
      {"expr 1 + !0", 0, "1"},
      {"expr v", 0, "42"},
      {"expr nosuch", 0, "nosuch"},
      {"expr {$v}", 0, "42"},
      {"expr {$v ? 1 : 2}", 0, "1"},
      {"expr {$v + 1}", 0, "43"},
      {"expr [set a 5] + 1", 0, "6"},
      {"expr [set a 5]+1", 0, "6"},
      {"expr {[set a 5]+1}", 0, "6"},
      {"expr {[+ [+ 1 1] 1] * 2}", 0, "6"},
      {"expr sqrt(16) + 1", 0, "5.000000000000000"},
      {"expr sqrt(16)*2", 0, "8.000000000000000"},
      {"expr 1 + max(2, 3)", 0, "4.000000000000000"},
      {"expr sqrt($v - 26)", 0, "4.000000000000000"},
      {"expr pow(10,50)", 0, "100000000000000007629769841091887003294964970946560.000000000000000"},
      {"expr 2147483647 + 1", 0, "2147483648"},
      {"expr 1+2*3-4/5", 0, "7"},
      {"expr {\"a b\" eq \"a b\" || 0}", 0, "1"},
      {"expr 7", 0, "7"},
      {"expr 1 2", 0, "1 2"},
      {"expr (2 + 3", 0, "5"},
      {"expr (2 * 3", 1, "Error found in expr. Check expression arguments"},
      {"expr foo(1)", 1, "Error found in expr. Check expression arguments"},
      {"expr 1/0", 1, "Error found in expr. Check expression arguments"},
      {"expr sqrt(-1)", 1, "Error found in expr. Check expression arguments"},
      {"expr (1/0) + 1", 1, "Error found in expr. Check expression arguments"},
      {"expr 1 *", 1, "Error found in expr. Check expression arguments"},
  };
  for (const auto& c : cases) {
    Answer a = run(c.script);
    EXPECT_EQ(a.code, c.code) << c.script;
    EXPECT_EQ(a.result, c.result) << c.script;
  }
}

TEST_F(Expr, Messages) {
  const struct {
    const char* script;
    // An empty message is a real expectation: foo(1) fails with code 1 but writes nothing to
    // ::errorMsg. That row would fail on the text of the row before it if the variable were not
    // cleared in the loop.
    const char* message;  // ::errorMsg afterwards
  } cases[] = {
      {"expr 1+--2", "expr: Improper combination of + or - in '1+--2' at level 0 in root\r\n"},
      {"expr 1 *", "expr@102: Missing operand at '*' (arity 2) at level 0 in root\r\n"},
      {"expr !", "expr@101: Missing operand at '!' (arity 1) in root at level 0 in root\r\n"},
      {"expr 5 / 0", "Integer division by zero (5 / 0) at level 0 in root\r\n"},
      {"expr {[/ 1 0] + 1}", "expr@201: Code 1 (error) returned from sub-expression '/ 1 0'\r\n"},
      {"expr {[+ [/ 1 0] 1] + 1}", "expr@201: Code 1 (error) returned from sub-expression '+ [/ 1 0] 1'\r\n"},
      {"expr ()", "expr: Empty expression at level 0 in root\r\n"},
      {"expr foo(1)", ""},
  };
  for (const auto& c : cases) {
    clear_error();
    EXPECT_EQ(run(c.script).code, 1) << c.script;
    EXPECT_EQ(error_msg(), c.message) << c.script;
  }
  // With no arguments the command answers 6, which tells wrong usage apart from an expression that
  // fails with 1.
  EXPECT_EQ(run("expr").code, 6);
}

TEST_F(Expr, BracketMismatchIsShownWhileVerbose) {
  // The fixture's SetUp switches verbose off, so the test turns it on itself. The code is 1 for
  // both texts; the console line adds which bracket is in excess and by how many.
  vormaVerbose = 1;
  std::string shown = captured([&] { EXPECT_EQ(run("expr (2 * 3").code, 1); });
  EXPECT_EQ(shown, "expr: bracket mismatch: '(2 * 3' - 1 too many (\n");
  shown = captured([&] { EXPECT_EQ(run("expr 2 * 3)").code, 1); });
  EXPECT_EQ(shown, "expr: bracket mismatch: '2 * 3)' - 1 too many )\n");
}

TEST_F(Expr, EvalExpressionAnswersTheBracketCode) {
  char* out = nullptr;
  // The function answers with lastbracketcode, so the field is set before the calls whose answer
  // is checked. The 7 further down shows why: an empty text does no work and hands back whatever
  // code was there.
  ip->lastbracketcode = 0;
  EXPECT_EQ(vormaEvalExpression(ip, "1 + 2", &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "3");
  freestr(&out);
  ip->lastbracketcode = 7;
  EXPECT_EQ(vormaEvalExpression(ip, "", &out), 7);  // nothing done
  EXPECT_EQ(out, nullptr);
  ip->lastbracketcode = 0;
  EXPECT_EQ(vormaEvalExpression(ip, "foo(1)", &out), 1);
  EXPECT_EQ(out, nullptr);
  ip->lastbracketcode = 0;
  EXPECT_EQ(vormaEvalExpression(ip, "[/ 1 0]", &out), 1);
  EXPECT_EQ(out, nullptr);
  ip->lastbracketcode = 0;
  // A stopping code does not discard the value: the left operand's 5 is still handed out along
  // with 4, the code of continue. The caller therefore owns a string here although the answer is
  // not 0, and must free it.
  EXPECT_EQ(vormaEvalExpression(ip, "[set r 5] + [continue]", &out), 4);
  EXPECT_STREQ(out, "5");
  freestr(&out);
  // A braced section keeps its brackets literal: nothing runs.
  ip->lastbracketcode = 0;
  vormaEvalExpression(ip, "{[set q 5]}", &out);
  freestr(&out);
  EXPECT_EQ(queltGetVar(ip, "q", 0), nullptr);
  char* filled = nullptr;
  appendstr(&filled, "x", 0);
  // A filled output slot ends the process. The death test runs the call in a child process, so
  // this test carries on and can free the string; the empty pattern accepts whatever is printed.
  EXPECT_DEATH(vormaEvalExpression(ip, "1", &filled), "");
  freestr(&filled);
}

TEST_F(Expr, InfixStopsAtTheEnd) {
  const char* text = "2 * 21";
  // The evaluator moves p forward, so text keeps the start. "2 * 21" is six characters long, and p
  // must end on the terminating null at text + 6.
  const char* p = text;
  int32_t error = -1;
  char* v = vormaEvalInfix(ip, &p, &error);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "42");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(p, text + 6);
  freestr(&v);
  const char* empty = "";
  EXPECT_EQ(vormaEvalInfix(ip, &empty, &error), nullptr);
  EXPECT_EQ(error, 1);
  const char* div = "1 / 0";
  EXPECT_EQ(vormaEvalInfix(ip, &div, &error), nullptr);
  EXPECT_EQ(error, 1);
  // The failure is reported twice, in the error slot and in the interpreter's lastbracketcode, and
  // callers may read either.
  EXPECT_EQ(ip->lastbracketcode, 1);
}

TEST_F(Expr, AFailingGroupFailsTheInfixWithItsCode) {
  // An operator that stops the script: its code reaches the error slot
  // from any depth, as it does outside parentheses.
  vormaUnregisterCommand(ip, "^");
  // The third argument of error is the code the procedure fails with. 6 differs from the ordinary
  // 1, so a group that replaced the inner code with a plain error would be noticed.
  ASSERT_EQ(run("proc ^ {a b} {error halted {} 6}").code, 0) << error_msg();
  const struct {
    const char* text;
    // The slot can be 0 although there is no value, as for foo(1) + 1. A caller has to test the
    // returned pointer as well as the error.
    int32_t error;
  } cases[] = {
      {"2 ^ 3 + 1", 6},      {"(2 ^ 3) + 1", 6},    {"1 + ((2 ^ 3))", 6}, {"sqrt(-1) + 1", 1},
      {"(sqrt(-1)) + 1", 1}, {"foo(1) + 1", 0},     {"(foo(1)) + 1", 0},  {"() + 1", 1},
      {"( ) + 1", 0},        {"(1 / 0) * 2", 1},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    int32_t error = -1;
    char* v = vormaEvalInfix(ip, &p, &error);
    EXPECT_EQ(v, nullptr) << c.text << " gave " << (v ? v : "");
    EXPECT_EQ(error, c.error) << c.text;
    freestr(&v);
  }
  const char* fine = "(2 + (3 * 4)) - 1";
  int32_t error = -1;
  char* v = vormaEvalInfix(ip, &fine, &error);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "13");
  EXPECT_EQ(error, 0);
  freestr(&v);
}

TEST_F(Expr, RedefinedOperatorsAndMissingOnes) {
  EXPECT_EQ(run("expr 1 + 2").result, "3");  // the operator's entry is now kept
  vormaUnregisterCommand(ip, "+");
  ASSERT_EQ(run("proc + {a b} {return plus}").code, 0) << error_msg();
  // Both ways must reach the new procedure. The direct way would still answer 3 if it went on
  // using the entry kept from the first evaluation.
  for (int direct : {1, 0}) {
    vormaExprDirectCalls = direct;
    EXPECT_EQ(run("expr 1 + 2").result, "plus") << direct;
  }
  // A missing operator command is an error of its own; unknown never runs.
  ASSERT_EQ(run("proc unknown {args} {set ::called 1}").code, 0);
  vormaUnregisterCommand(ip, "*");
  for (int direct : {1, 0}) {
    vormaExprDirectCalls = direct;
    clear_error();
    EXPECT_EQ(run("expr 2 * 3").code, 1);
    EXPECT_EQ(error_msg(), "expr: Operator '*' is not a command at level 0 in root\r\n");
    // Had the unknown procedure run, it would have created ::called, so the variable's absence
    // proves it did not.
    EXPECT_EQ(queltGetVar(ip, "called", 0), nullptr);
  }
}

int run_deep(void* p) {
  auto* ip = static_cast<vormaInterp*>(p);
  // Ten levels above the limit are enough to trip it, and taking the count from the constant keeps
  // the test right when the limit changes.
  size_t n = static_cast<size_t>(VORMA_MAX_NESTING) + 10;
  std::string deep = "expr " + std::string(n, '(') + "1+1" + std::string(n, ')');
  return queltEval(ip, deep.c_str());
}

TEST_F(Expr, Limits) {
  // Parentheses nested beyond the limit answer an error instead of
  // exhausting the native stack (on the interpreter's own deep stack).
  clear_error();
  EXPECT_EQ(queltRunInterpreterThread([&] { return run_deep(ip); }), 1);
  EXPECT_EQ(error_msg(), "expr: Stack overflow (nesting above " + std::to_string(VORMA_MAX_NESTING) +
                             ") at level 0 in root\r\n");
  std::string fine = "expr " + std::string(200, '(') + "1+2*3" + std::string(200, ')');
  EXPECT_EQ(run(fine).result, "7");
  std::string many = "expr";
  // The limit is 1000 operands, so 1001 is the smallest count that must fail.
  for (int i = 0; i < 1001; ++i) many += " 1";
  clear_error();
  EXPECT_EQ(run(many).code, 1);
  EXPECT_EQ(error_msg(), "expr: Too many operands (above 1000) at level 0 in root\r\n");
}

TEST_F(Expr, Decomposition) {
  // Folding works from the inside out: in x+(2*3) the group becomes 6 but x has no known value, so
  // [+ x 6] remains, while 1+(2*3) collapses to 7. Without folding the same texts keep their
  // nested commands.
  const struct {
    const char* text;
    int fold;
    const char* out;
  } cases[] = {
      {"x+(2*3)", 1, "[+ x 6]"},
      {"x+(2*3)", 0, "[+ x [* 2 3]]"},
      {"1+(2*3)", 1, "7"},
      {"1+(2*3)", 0, "[+ 1 [* 2 3]]"},
      {"c ? a : b", 0, "[? c a b]"},
      {"max(a,b)", 0, "[funct max a b]"},
      {"max(1,2)", 1, "2.000000000000000"},
      {"a(1)+2", 0, "[+ a(1) 2]"},
      {"a(i+1)", 0, "a([+ i 1])"},
      {"[f 1]*2", 0, "[* [f 1] 2]"},
      {"\"x+1\"", 0, "[+ x 1]"},
      {"a,b+1", 0, "a [+ b 1]"},
      {"~x", 0, "[~ x]"},
  };
  for (const auto& c : cases) {
    vormaFoldConstants = c.fold;
    char* out = nullptr;
    EXPECT_EQ(DecomposeExpression(c.text, &out, nullptr), 0) << c.text;
    EXPECT_STREQ(out ? out : "<null>", c.out) << c.text;
    freestr(&out);
  }
  // The switch is global and the last row left it at 0, so it is set back before the remaining
  // checks.
  vormaFoldConstants = 1;
  char* out = nullptr;
  appendstr(&out, "kept", 0);
  // The answer 0 does not prove that the slot holds a new decomposition. Unlike
  // vormaEvalExpression, which ends the process, this function leaves a filled slot as it is.
  EXPECT_EQ(DecomposeExpression("1+2", &out, nullptr), 0);  // a filled slot: nothing done
  EXPECT_STREQ(out, "kept");
  freestr(&out);
  EXPECT_EQ(DecomposeExpression("[+ 1", &out, nullptr), 1);
  freestr(&out);
}

TEST_F(Expr, DecompositionReportsMismatchedArguments) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1+", "decompose_expression: Mismatched arguments\r\n"},
      {"c?a:b", "decompose_expression: Mismatched arguments\r\n"},  // "a:b" is one word
  };
  for (const auto& c : cases) {
    vormaVerbose = 1;
    char* out = nullptr;
    std::string shown =
        captured([&] { EXPECT_EQ(DecomposeExpression(c.text, &out, nullptr), 1) << c.text; });  // the program goes on
    vormaVerbose = 0;
    EXPECT_EQ(shown, c.message) << c.text;
    freestr(&out);
  }
  char* out = nullptr;
  // The verbose switch changes the answer, not just the output: "1+" gives 1 and a message while
  // verbose, but 0 and the text "1" here.
  EXPECT_EQ(DecomposeExpression("1+", &out, nullptr), 0);  // quietly, the operator is passed over
  EXPECT_STREQ(out, "1");
  freestr(&out);
}

TEST_F(Expr, Calc) {
  const struct {
    const char* script;
    int code;
    const char* result;
  } cases[] = {
      {"calc 2*3 +1", 0, "7"},
      {"calc 1 + 2 * 3", 0, "7"},
      {"calc max(3,7)", 0, "7.000000000000000"},
      {"calc 1+2*3 -explain", 0, "[+ 1 [* 2 3]]"},
      {"calc -explain", 1, ""},
  };
  run("set x 4");
  for (const auto& c : cases) {
    Answer a = run(c.script);
    EXPECT_EQ(a.code, c.code) << c.script;
    EXPECT_EQ(a.result, c.result) << c.script;
  }
  EXPECT_EQ(run("calc $x*2+1").result, "9");
  // The -explain row shows the expression unfolded, so the global switch must be back at 1
  // afterwards. The same check at the end covers the calls that fail.
  EXPECT_EQ(vormaFoldConstants, 1);
  run("set r kept");
  EXPECT_EQ(run("calc").code, 0);
  clear_error();
  EXPECT_EQ(run("calc 10/0").code, 1);
  EXPECT_EQ(error_msg(), "calc: (Runtime) Failed to decompose expression '10/0'\r\n");
  clear_error();
  EXPECT_EQ(run("calc 1+--2").code, 1);
  EXPECT_EQ(error_msg(), "calc: (Runtime) Improper combination of + or - in '1+--2'\r\n");
  // ::errorMsg is not cleared before this call, so the new message must replace the earlier one
  // and not be added to it.
  EXPECT_EQ(run("calc 1+--2 -explain").code, 1);
  EXPECT_EQ(error_msg(), "calc: Improper combination of + or - at level 0 in root\r\n");
  EXPECT_EQ(vormaFoldConstants, 1);
}

// ---- the direct calls against the textual way ------------------------------------

std::string random_operand(std::mt19937& g, int depth);

std::string random_expr(std::mt19937& g, int depth) {
  static const char* ops[] = {"+", "-", "*", "/", "%", "**", "&", "|", "^", "<<", ">>", "&&", "||",
                              ">", "<", ">=", "<=", "==", "!=", "eq", "ne", "lt", "ge", "+=", "+-"};
  std::string s = random_operand(g, depth);
  int n = static_cast<int>(g() % 4);
  for (int i = 0; i < n; ++i) {
    const char* op = ops[g() % (sizeof ops / sizeof *ops)];
    // The test looks at the first character, which is also true of "|" and "||", so they get
    // blanks as the words do. A word operator needs them: "1eq2" would run together with its
    // operands.
    bool word = op[0] >= 'a';
    bool blanks = word || g() % 2;
    s += blanks ? " " : "";
    s += op;
    s += blanks ? " " : "";
    s += random_operand(g, depth);
  }
  return s;
}

// From depth 3 on, the draws for groups and sqrt fall through to the table, which ends the
// recursion. The first four words must stay plain integers, as "!" and "~" pick from them. Braces
// in a word must balance, because the script wraps the expression in braces.
std::string random_operand(std::mt19937& g, int depth) {
  static const char* words[] = {"0",   "1",    "2",   "7",    "-3",   "1.5",  "-0.25", "0x10", "&b11",
                                "&x1", "abc",  "$v",  "$w",   "a.b",  "2.",   "v",     "{}",   "\"a b\"",
                                "_q",  "9999999999", "3000000000.0"};
  int k = static_cast<int>(g() % 10);
  if (depth < 3 && k == 0) return "(" + random_expr(g, depth + 1) + ")";
  if (depth < 3 && k == 1) return "sqrt(" + random_expr(g, depth + 1) + ")";
  if (k == 2) return "!" + std::string(words[g() % 4]);
  if (k == 3) return "~" + std::string(words[g() % 4]);
  return words[g() % (sizeof words / sizeof *words)];
}

struct Outcome {
  int code;
  std::string result, message;
  uint32_t commands;
};

TEST_F(Expr, DirectCallsAgreeWithTheTextualWay) {
  // The fixed seed yields the same expressions on each run, so a failure can be repeated. Adding a
  // draw or a table entry changes the expressions that follow.
  std::mt19937 g(20240611);
  // An operator that is a procedure runs a script of its own, one level up.
  vormaUnregisterCommand(ip, "|");
  ASSERT_EQ(run("proc | {a b} {expr $a * 2 + $b}").code, 0);
  auto outcome = [&](const std::string& script, int direct) {
    vormaExprDirectCalls = direct;
    // Operators such as "+=" may assign, so v and w are set again; otherwise the second way would
    // start from what the first one left.
    run("set v 5");
    run("set w 2.5");
    clear_error();
    vormaSetResult(ip, "before", 0);
    // The counter is read after the preparations, so the difference covers the script alone.
    // Unsigned subtraction keeps it right even if the counter wraps.
    uint32_t before = ip->cmdcount;
    int code = queltEval(ip, script.c_str());
    return Outcome{code, ip->result, error_msg(), ip->cmdcount - before};
  };
  for (int i = 0; i < 3000; ++i) {
    std::string script = "expr {" + random_expr(g, 0) + "}";
    Outcome fast, textual;
    // Wrong word counts print their help text whatever the switches say.
    captured([&] {
      fast = outcome(script, 1);
      textual = outcome(script, 0);
    });
    EXPECT_EQ(fast.code, textual.code) << script;
    EXPECT_EQ(fast.result, textual.result) << script;
    EXPECT_EQ(fast.message, textual.message) << script;
    EXPECT_EQ(fast.commands, textual.commands) << script;
  }
}

// ---- against tclsh ------------------------------------------------------------------------

std::string small_sum(std::mt19937& g, int depth) {
  static const char* ops[] = {"+", "-", "*"};
  std::string s;
  int n = 1 + static_cast<int>(g() % 4);
  for (int i = 0; i < n; ++i) {
    if (i) {
      bool blanks = g() % 2;
      s += blanks ? " " : "";
      s += ops[g() % 3];
      s += blanks ? " " : "";
    }
    if (depth < 3 && g() % 4 == 0) s += "(" + small_sum(g, depth + 1) + ")";
    else s += std::to_string(g() % 13);
  }
  return s;
}

// Operands with signs and points, and blanks inside the parentheses, as the
// embedded script writes them once its variables are substituted.
std::string signed_sum(std::mt19937& g, int depth) {
  static const char* ops[] = {"+", "-", "*"};
  // The draw below uses % 7, the size of this table; the two must change together.
  static const char* reals[] = {"1.5", "-2.25", "0.002", "-10.0", "28.0", "-0.453654581559426", "3."};
  std::string s;
  int n = 1 + static_cast<int>(g() % 4);
  for (int i = 0; i < n; ++i) {
    if (i) {
      bool blanks = g() % 2;
      s += blanks ? " " : "";
      s += ops[g() % 3];
      s += blanks ? " " : "";
    }
    int k = static_cast<int>(g() % 6);
    if (depth < 3 && k == 0) s += std::string(g() % 2 ? "( " : "(") + signed_sum(g, depth + 1) + ")";
    else if (k == 1) s += reals[g() % 7];
    else s += std::to_string(static_cast<int>(g() % 25) - 12);
  }
  return s;
}

// Every line that tclsh prints for `puts [expr {TEXT}]` of each text.
std::vector<std::string> tclsh_values(const std::vector<std::string>& exprs) {
  std::vector<std::string> values;
  // mkstemp writes the chosen name over the X's, so this has to be a writable array.
  char path[] = "/tmp/expr_tclsh_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return values;
  FILE* f = fdopen(fd, "w");
  for (const std::string& e : exprs) std::fprintf(f, "puts [expr {%s}]\n", e.c_str());
  // Closing flushes the script to disk before tclsh opens it, and closes fd as well.
  std::fclose(f);
  if (FILE* p = popen(("tclsh " + std::string(path)).c_str(), "r")) {
    // A line too long for the buffer would arrive as two values and shift those after it; the
    // callers' size check catches this.
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      std::string l(line);
      while (!l.empty() && l.back() == '\n') l.pop_back();
      values.push_back(l);
    }
    pclose(p);
  }
  std::remove(path);
  return values;
}

bool have_tclsh() { return std::system("command -v tclsh >/dev/null 2>&1") == 0; }

TEST_F(Expr, AgreesWithTclshOnSumsAndProducts) {
  if (!have_tclsh()) GTEST_SKIP() << "tclsh is not installed";
  std::mt19937 g(7);
  std::vector<std::string> exprs;
  for (int i = 0; i < 2000; ++i) exprs.push_back(small_sum(g, 0));
  std::vector<std::string> expected = tclsh_values(exprs);
  // A script that tclsh abandons, or a temporary file that could not be made, gives fewer values.
  // The test must stop here, since the loop indexes both vectors alike.
  ASSERT_EQ(expected.size(), exprs.size());
  for (size_t i = 0; i < exprs.size(); ++i) {
    Answer a = run("expr {" + exprs[i] + "}");
    EXPECT_EQ(a.code, 0) << exprs[i];
    EXPECT_EQ(a.result, expected[i]) << exprs[i];
  }
}

TEST_F(Expr, AgreesWithTclshOnSignedOperands) {
  if (!have_tclsh()) GTEST_SKIP() << "tclsh is not installed";
  std::mt19937 g(11);
  std::vector<std::string> exprs;
  for (int i = 0; i < 2000; ++i) exprs.push_back(signed_sum(g, 0));
  std::vector<std::string> expected = tclsh_values(exprs);
  ASSERT_EQ(expected.size(), exprs.size());
  for (size_t i = 0; i < exprs.size(); ++i) {
    Answer a = run("expr {" + exprs[i] + "}");
    EXPECT_EQ(a.code, 0) << exprs[i];
    // The two programs write reals with different numbers of digits, so values are compared and
    // not texts.
    double want = std::strtod(expected[i].c_str(), nullptr), got = std::strtod(a.result.c_str(), nullptr);
    // The tolerance grows with the value: about 1e-9 near zero and about 1e-6 for a result near
    // 1000.
    EXPECT_NEAR(got, want, 1e-9 * (1 + std::abs(want))) << exprs[i] << " gave " << a.result;
  }
}

}  // namespace
