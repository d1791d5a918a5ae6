// Plans of the expression engine: what a dry run of the engine over a
// text's shape found (core/expr/expr.cpp records them), and the running of
// a plan on numbers alone. Internal to the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

namespace vormaexpr {

// One step of a plan. The engine's way through a text of numbers, blanks,
// operators and parentheses depends on the text's characters alone (digits
// only ever count as operand characters) and on whether each operation
// succeeds; so a dry run over the text's shape, with every operation taken
// to succeed, tells the pushes, operations and groups of every text of that
// shape, and a replay runs them without reading the text again. Should an
// operation fail, the whole evaluation fails, at any depth.
enum StepKind : uint8_t { P_OPEN, P_PUSH, P_APPLY, P_SIGN, P_SETTLE, P_CLOSE };

struct Step {
  uint8_t kind = 0;
  uint8_t arity = 0;   // P_APPLY
  uint8_t plain = 0;   // P_APPLY: which operands are plain words in every text of the shape
  char op[8] = {};     // P_APPLY: the operator
  int32_t off = 0;     // P_PUSH: the operand's place in the plan's text
  int32_t len = 0;     // P_PUSH: the operand's length
  int32_t run = 0;     // P_PUSH: the first digit run the operand takes
  int32_t ones = 0;    // P_PUSH: the digit runs it takes
  uint8_t form = 0;    // P_PUSH: a number operand's form (F_*), else 0
};

// The forms of a number operand: a real word (a sign, digits, a point,
// digits, each run of digits optional, not both), a plain integer (an
// optional minus and digits) or the 0 the precedence pass writes.
enum NumberForm : uint8_t { F_REAL = 1, F_INTEGER = 2, F_NEGATIVE = 4, F_WHOLE = 8, F_FRACTION = 16, F_ZERO = 32 };

// The form of the operand of n bytes of a shape at t, or 0 for none.
uint8_t number_form(const char* t, int32_t n);

// A run of digits in one of the words of a command, and its digits as one
// number (wrapped beyond 19 digits).
struct WordRun {
  const char* at;
  size_t len;
  uint64_t value;
};

// The digits at p as one number and where they end.
inline const unsigned char* digits_value(const unsigned char* p, uint64_t& value) {
  uint64_t v = 0;
  for (unsigned d; (d = static_cast<unsigned>(*p - '0')) <= 9; ++p) v = v * 10 + d;
  value = v;
  return p;
}

struct Plan {
  std::string text;  // the precedence pass's answer for the shape
  std::vector<Step> steps;
  int32_t depth = 0;  // the deepest nesting of levels, the whole text counted
  bool usable = false;
  // Whether the plan runs on numbers alone (flat_plan), and the arithmetic
  // operators it uses, bit 0 to 3 for + - * /.
  bool flat = false;
  uint8_t ops = 0;
};

// Most operands of a replay whose numbers are kept beside their unwritten
// texts; a flat plan keeps within them.
constexpr int32_t kReplayAnswers = 64;

// Which of + - * / an operation's operator is (0 to 3), else -1.
inline int arith_index(const char (&op)[8]) {
  if (op[1]) return -1;
  return op[0] == '+' ? 0 : op[0] == '-' ? 1 : op[0] == '*' ? 2 : op[0] == '/' ? 3 : -1;
}
// Whether every step of the plan can be run on numbers (run_flat): number
// operands, + - * / of two, a sign before a group, groups of one operand,
// all within the first operands of a level. ops gets the operators used.
bool flat_plan(const std::vector<Step>& steps, uint8_t& ops);

// The operand of a push: its piece of the plan's text with the digit runs
// of the words (runs) in place of its '1's.
void fill_operand(const Plan& plan, const Step& st, const WordRun* runs, std::string& out);
// The number of the number operand of the push step st, read from the digit
// runs of the words; false where its reading needs the text.
bool number_of(const Step& st, const WordRun* runs, double& v);
// Operator which (arith_index) of x and y as the arithmetic handler's real
// way computes it; false for a division by zero and for products the
// handler keeps exact.
bool real_arith(int which, double x, double y, double& r);

// A flat plan run on numbers alone, as the numbers way runs it where all of
// its operations take their real way (the caller has checked that its
// operators are the arithmetic handler's): true with the answer's text in
// value. False, with nothing a script sees done, wherever that way would
// leave an operation to the handler or write a text before the end (two
// integers, a division by zero, a large exact product, an answer not
// finite, an operand read from its text, a settled operand naming a
// variable); the plan is then replayed the ordinary way. name is scratch.
bool run_flat(vormaInterp* interp, const Plan& plan, const WordRun* runs, std::string& value, std::string& name);

}  // namespace vormaexpr
