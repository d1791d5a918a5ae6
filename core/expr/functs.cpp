// Expression functions. A call is read straight from the expression text:
// the argument list is split at its first top-level comma, each piece is
// evaluated as an infix expression, and the function is computed here
// without going through the command table.
#include "core/expr/functs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "core/interp/cmdtable.h"
#include "core/expr/expr.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/random.h"
#include "platform/console.h"

// Position in this table is the function's identity: lookup casts the index it finds to Funct, so
// both lists must keep one order. The arity column is only what vormaFunctArity reports. A call
// goes by the arguments written: round is listed with 2 and srand with 0, yet one_argument serves
// both.
constexpr vormaFunctEntry vormaFunctTable[VORMA_FUNCT_COUNT] = {
    {"abs", 1},      {"acos", 1},  {"asin", 1},     {"atan", 1},   {"bool", 1},  {"ceil", 1},  {"decr", 1},
    {"div", 2},      {"cos", 1},   {"cosh", 1},     {"degrees", 1}, {"double", 1}, {"exp", 1},  {"fib", 1},
    {"fix", 1},      {"floor", 1}, {"fmod", 2},     {"fraction", 1}, {"hypot", 2}, {"incr", 1}, {"int", 1},
    {"integral", 1}, {"log", 1},   {"log10", 1},    {"max", 2},    {"min", 2},   {"mul", 2},   {"pow", 2},
    {"rand", 0},     {"rnd", 2},   {"round", 2},    {"sgn", 1},    {"sin", 1},   {"sinh", 1},  {"sqr", 1},
    {"sqrt", 1},     {"srand", 0}, {"tan", 1},      {"tanh", 1},   {"wide", 1},  {"error", 1},
};

namespace {

// Table positions; the last entry of the table is no function.
enum Funct {
  F_ABS, F_ACOS, F_ASIN, F_ATAN, F_BOOL, F_CEIL, F_DECR, F_DIV, F_COS, F_COSH,
  F_DEGREES, F_DOUBLE, F_EXP, F_FIB, F_FIX, F_FLOOR, F_FMOD, F_FRACTION, F_HYPOT, F_INCR,
  F_INT, F_INTEGRAL, F_LOG, F_LOG10, F_MAX, F_MIN, F_MUL, F_POW, F_RAND, F_RND,
  F_ROUND, F_SGN, F_SIN, F_SINH, F_SQR, F_SQRT, F_SRAND, F_TAN, F_TANH, F_WIDE,
  F_NONE,
};
// Leaves out the last entry, so lookup never matches "error" and its index, 40, is free to serve
// as F_NONE.
constexpr int32_t kFunctions = VORMA_FUNCT_COUNT - 1;

// Usable in a constant expression, which std::strcmp is not; the static_assert below depends on
// that.
constexpr bool same_text(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
// Samples positions 30 and 39 and the count. An entry added to one list alone stops the build, but
// two neighbours swapped elsewhere pass unnoticed.
static_assert(same_text(vormaFunctTable[F_ROUND].name, "round") && same_text(vormaFunctTable[F_WIDE].name, "wide") &&
                  F_NONE == kFunctions,
              "the enumeration follows the table");

constexpr double kDegreesPerRadian = 57.29577951471995;
// A double's exact decimal expansion ends within 1074 places; further
// requested places are zeros, appended without asking printf for them.
constexpr int32_t kExactPlaces = 1100;

bool same_nocase(const char* a, const char* b) {
  while (*a && lowerchar(*a) == lowerchar(*b)) ++a, ++b;
  // Equal only when both texts end together, so a name that is a mere prefix of another, such as
  // "log" of "log10", does not match it.
  return lowerchar(*a) == lowerchar(*b);
}

Funct lookup(const char* name) {
  if (!name) return F_NONE;
  for (int32_t i = 0; i < kFunctions; ++i)
    if (same_nocase(name, vormaFunctTable[i].name)) return static_cast<Funct>(i);
  return F_NONE;
}


// ---- conversions: out of range saturates ----

int64_t real_to_int64(double x) {
  // Tested first because NaN fails both comparisons below and would reach a cast that is undefined
  // for it.
  if (std::isnan(x)) return 0;
  // The literal rounds to 2^63 as a double, the first value that does not fit; the next double
  // below it converts exactly.
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// Leading blanks, one sign, digits up to the first other character.
int64_t read_int64(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
  bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  uint64_t v = 0;
  const uint64_t limit = neg ? uint64_t{1} << 63 : INT64_MAX;
  for (; *s >= '0' && *s <= '9'; ++s) {
    uint64_t d = static_cast<uint64_t>(*s - '0');
    // Tested before multiplying, so v never passes the limit. With v = 922337203685477580 the
    // digit 7 still fits and gives INT64_MAX; for 8 the quotient drops to 922337203685477579 and
    // the reading saturates.
    if (v > (limit - d) / 10) return neg ? INT64_MIN : INT64_MAX;
    v = v * 10 + d;
  }
  // Negated while unsigned, since a magnitude of 2^63 has no positive int64_t form.
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Read in 64 bits and then clamped, so "4294967297" gives INT32_MAX instead of wrapping to 1.
int32_t read_int32(const char* s) {
  int64_t v = read_int64(s);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// ---- values ----

std::string fixed_text(double x, int32_t places) {
  if (places < 0) places = 0;
  int32_t shown = places < kExactPlaces ? places : kExactPlaces;
  char small[64];
  // snprintf returns the full length even when the buffer was too small, which tells the branch
  // below how much room a second pass needs.
  int n = std::snprintf(small, sizeof small, "%.*f", shown, x);
  if (n < 0) return std::string();
  std::string s;
  if (static_cast<size_t>(n) < sizeof small) {
    s.assign(small, static_cast<size_t>(n));
  } else {
    // One byte more for the terminator, trimmed off again afterwards. 1e300 without places takes
    // this way with its 301 digits.
    s.resize(static_cast<size_t>(n) + 1);
    std::snprintf(s.data(), s.size(), "%.*f", shown, x);
    s.resize(static_cast<size_t>(n));
  }
  // Adds zeros only beyond kExactPlaces: 1500 places print 1100 and append 400. Infinity and NaN
  // print as words, which must not get digits behind them.
  if (std::isfinite(x)) s.append(static_cast<size_t>(places - shown), '0');
  return s;
}

// Adds as unsigned so that overflow wraps: incr of 9223372036854775807 gives the most negative
// value.
std::string wrapped_add(int64_t a, int64_t b) {
  return int64text(static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
}

// The value of the empty argument list.
std::string no_argument(Funct f) {
  // No arity is checked here: sin() or an unknown name with an empty list answers 0 without a
  // report.
  if (f != F_RAND) return realtext(0);
  return realtext(static_cast<double>(mtrandom(0, 2147483647)) / 2147483647.0);
}

// An empty optional means the call has no value, and eval_funct turns it into null. A wrong
// argument count, by contrast, is reported but still answers 0.
std::optional<std::string> domain_error(vormaInterp* interp, const char* name, const char* x) {
  queltError(interp, "%s(%s): Domain error", name, x);
  return std::nullopt;
}

// Computes from the real reading r or from the text x. Cases that need whole numbers read the
// text, because a double cannot hold every integer above 2^53.
std::optional<std::string> one_argument(vormaInterp* interp, Funct f, const char* name, const char* x) {
  double r = readreal(x);
  switch (f) {
    case F_ABS: return realtext(std::fabs(r));
    case F_BOOL:
      if (isnumstr(x)) return int64text(read_int32(x) != 0);
      return int64text(same_nocase(x, "true"));
    case F_SRAND:
      seedrand(static_cast<uint32_t>(read_int32(x)));
      return int64text(0);
    // Reads up to the first character that is no digit, so a fraction is dropped: 2.7 becomes 3.
    case F_INCR: return wrapped_add(read_int64(x), 1);
    case F_DECR: return wrapped_add(read_int64(x), -1);
    case F_INT:
    // Negative values round down, so int(-2.5) is -3, while fix truncates the same value to -2.
    case F_WIDE: return int64text(r >= 0 ? read_int64(x) : real_to_int64(std::floor(r)));
    case F_ACOS:
    case F_ASIN:
      // NaN passes this test, both comparisons being false, and comes out as NaN.
      if (r < -1 || r > 1) return domain_error(interp, name, x);
      return realtext(f == F_ACOS ? std::acos(r) : std::asin(r));
    case F_ATAN: return realtext(std::atan(r));
    case F_COS: return realtext(std::cos(r));
    case F_COSH: return realtext(std::cosh(r));
    case F_SIN: return realtext(std::sin(r));
    case F_SINH: return realtext(std::sinh(r));
    case F_TAN: return realtext(std::tan(r));
    case F_TANH: return realtext(std::tanh(r));
    case F_EXP: return realtext(std::exp(r));
    case F_CEIL: return realtext(std::ceil(r));
    case F_FLOOR: return realtext(std::floor(r));
    case F_DOUBLE: return realtext(r);
    case F_FIX: return int64text(real_to_int64(r));
    case F_FIB: return int64text(static_cast<int64_t>(fibtable(read_int32(x))));
    case F_FRACTION: return realtext(fracpart(r));
    case F_INTEGRAL: return int64text(read_int32(x));
    case F_ROUND: return fixed_text(roundto(r, 0), 0);
    case F_LOG:
    case F_LOG10:
      // Only negatives are refused; zero goes on and gives minus infinity.
      if (r < 0) return domain_error(interp, name, x);
      return realtext(f == F_LOG ? std::log(r) : std::log10(r));
    case F_SQR: return realtext(r * r);
    case F_SQRT:
      if (r < 0) return domain_error(interp, name, x);
      return realtext(std::sqrt(r));
    case F_SGN: return int64text(dsign(r));
    case F_DEGREES: return realtext(r * kDegreesPerRadian);
    default: break;
  }
  // Reached by names that take no single argument, such as pow(2), and by unknown names.
  queltError(interp, "function: Error, wrong # of args (%i) for '%s'", 1, name);
  return realtext(0);
}

constexpr int32_t kMostRoundPlaces = 10000;

// A bound of the closed range: the text as a 32-bit integer, negatives
// counting as 0.
int32_t rnd_bound(const char* text) {
  int32_t v = read_int32(text);
  return v < 0 ? 0 : v;
}

std::optional<std::string> two_arguments(vormaInterp* interp, Funct f, const char* name, const char* ta,
                                         const char* tb) {
  double a = readreal(ta), b = readreal(tb);
  switch (f) {
    // A zero divisor quietly answers 0, unlike the "/" command, which reports it.
    case F_DIV: return realtext(b == 0 ? 0 : a / b);
    case F_MUL: return realtext(a * b);
    case F_FMOD: return realtext(std::fmod(a, b));
    case F_HYPOT: return realtext(std::hypot(a, b));
    // If either side is NaN the comparison fails and the second argument is the answer; min
    // behaves alike.
    case F_MAX: return realtext(b < a ? a : b);
    case F_MIN: return realtext(a < b ? a : b);
    case F_POW:
      // Only the exponent is limited, and 1000 itself is still allowed.
      if (b > 1000.0) {
        queltError(interp, "Error: RValue overflow - pow(%s,%s)", ta, tb);
        return std::nullopt;
      }
      return realtext(std::pow(a, b));
    case F_ROUND: {
      int32_t places = read_int32(tb);
      // Beyond a few hundred places a real has only zeros to show; a count
      // past the limit would only build a text of zeros.
      if (places > kMostRoundPlaces) {
        // Laid out like a command's argument vector, null at the end, because vormaWrongArgs
        // expects one.
        char* words[] = {const_cast<char*>(name), const_cast<char*>(ta), const_cast<char*>(tb), nullptr};
        vormaWrongArgs(interp, 3, words);
        return std::nullopt;
      }
      return fixed_text(roundto(a, places), places);
    }
    case F_RND: return int64text(mtrandom(rnd_bound(ta), rnd_bound(tb)));
    default: break;
  }
  // Reached by one-argument functions given two, such as sin(1,2), and by unknown names; the call
  // still answers 0.
  queltError(interp, "Error: Wrong number of arguments (%i) for function '%s'", 2,
                   name);
  return int64text(0);
}

// Printed only while verbose output or debugging is on: an unbalanced list
// is a slip in the script text, not an error of the running program.
void report_unbalanced(const char* name, const char* rest, int32_t why) {
  // Silence changes only the output: the call has no value either way.
  if (!vormaVerbose && !vormaDebugOn) return;
  std::string s = "Expression in function '";
  s += name;
  s += "' '";
  s += rest;
  s += "' has ";
  switch (why) {
    case -1: s += "too many ("; break;
    case -2: s += "too many )"; break;
    case -3: s += "an empty string"; break;
    default: s += "an unknown error (" + std::to_string(why) + ")"; break;
  }
  s += "\r\n";
  qplat::console_write(s.data(), s.size());
}

// Position of the first comma outside parentheses, or npos.
size_t top_level_comma(const std::string& list) {
  // Commas inside nested calls are passed over: "max(1,2),3" splits at index 8. Later top-level
  // commas stay in the second piece, so "1,2,3" gives "1" and "2,3".
  int32_t depth = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '(')
      ++depth;
    else if (list[i] == ')')
      --depth;
    else if (list[i] == ',' && depth == 0)
      return i;
  }
  return std::string::npos;
}

// An empty argument gives no value.
char* argument_value(vormaInterp* interp, const std::string& text) {
  if (text.empty()) return nullptr;
  const char* p = text.c_str();
  int32_t error = 0;
  // The end position and the error code are dropped; a null result is the only sign of failure the
  // caller sees.
  return vormaEvalInfix(interp, &p, &error);
}

// Made with malloc because the text leaves this code as a heapstr, which the receiver releases
// with freestr. Null when memory runs out, which reads as no value.
char* heap_copy(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Finds the bracketed list, evaluates one or two pieces through vormaEvalInfix and picks the
// computation by how many there were. *position stays untouched until the closing bracket is
// found, so a syntax error leaves the caller where it was.
char* eval_funct(vormaInterp* interp, const char* name, const char** position) {
  const char* p = *position;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '(') {
    queltError(interp, "Syntax error in '%s'", name);
    return nullptr;
  }
  int32_t close = matchbracket(p, '(', ')');
  if (close < 1) {
    report_unbalanced(name, p, close);
    return nullptr;
  }
  // close counts from 1 and includes both brackets: for "(1,2)" it is 5, the list takes 3
  // characters, and *position ends 4 past the "(".
  std::string list(p + 1, static_cast<size_t>(close) - 2);
  // Moved for the empty list too, so that the caller reads on after the ")".
  *position = p + close - 1;

  // An unknown name is not refused here; its arguments are still evaluated before the default case
  // reports it.
  Funct f = lookup(name);
  if (list.empty()) return heap_copy(no_argument(f));

  size_t comma = top_level_comma(list);
  bool two = comma != std::string::npos;
  char* a = argument_value(interp, two ? list.substr(0, comma) : list);
  char* b = two ? argument_value(interp, list.substr(comma + 1)) : nullptr;
  std::optional<std::string> value;
  // A null b is a failure only when a comma was found; with one argument it is the normal state.
  if (!a || (two && !b)) {
    queltError(interp, "Error: Improper argument for function %s(%s,%s)", name,
                     a ? a : "", b ? b : "");
    value = realtext(0);
  } else {
    value = two ? two_arguments(interp, f, name, a, b) : one_argument(interp, f, name, a);
  }
  // Released only now, since the computation and its error messages read both texts; value holds
  // its own copy.
  freestr(&a);
  freestr(&b);
  return value ? heap_copy(*value) : nullptr;
}

}  // namespace

uint16_t vormaIsFunct(const char* name) { return lookup(name) != F_NONE; }

int32_t vormaFunctArity(const char* name) {
  if (!name) return -1;
  for (const vormaFunctEntry& e : vormaFunctTable)
    if (std::strcmp(name, e.name) == 0) return e.arity;
  return -1;
}

char* vormaEvalFunct(vormaInterp* interp, const char* name, const char** position) {
  if (!interp || !position || !*position || !name || !*name) return nullptr;
  // Keeps exceptions, such as a failed string allocation, from reaching the caller, which sees a
  // report and null. *position may already have moved by then.
  try {
    return eval_funct(interp, name, position);
  } catch (const std::exception& e) {
    vormaReportException(name, e.what());
  } catch (...) {
    vormaReportException(name, "Unhandled exception");
  }
  return nullptr;
}

// The table decides alone, "error" included, so that `arity` and `funct`
// accept the same names; another spelling of a name answers -1.
static int vormaCommandArity(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResultStr(interp, int64text(vormaFunctArity(argv[1])));
  return VORMA_OK;
}

static int vormaCommandFunct(vormaInterp* interp, int argc, char** argv, void*) {
  // Matches exact spelling, so "SIN" is refused here although an expression accepts it. "error"
  // passes, and with an argument ends in the wrong-count report.
  if (vormaFunctArity(argv[1]) < 0) {
    queltError(interp, "%s: %s is not a funct", argv[0], argv[1]);
    return VORMA_ERROR;
  }
  // Rebuilds the call as expression text: `funct max 3 4` becomes "(3,4)", and no arguments give
  // "()". Words are joined as they stand, so a single word "1,2" counts as two arguments.
  std::string list = "(";
  for (int i = 2; i < argc; ++i) {
    if (i > 2) list += ',';
    list += argv[i];
  }
  list += ')';
  const char* p = list.c_str();
  char* value = vormaEvalFunct(interp, argv[1], &p);
  if (!value) {
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  vormaSetResult(interp, value, 0);
  freestr(&value);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"arity", vormaCommandArity, 2},
    {"funct", vormaCommandFunct, 2},
};

VORMA_STARTUP void vormaRegisterFunctCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
