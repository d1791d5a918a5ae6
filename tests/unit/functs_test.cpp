// Expression functions: values and their exact texts, the reports that give
// no value or a fallback value, where the reading position ends, and the
// commands `arity` and `funct`. Arguments go through the real infix
// evaluator, so nested calls and operators inside arguments are covered.
#include "core/expr/functs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "core/expr/expr.h"
#include "core/expr/operators.h"
#include "incw/heapstr.h"

namespace {

// Hides the base fixture's call with one that takes a whole function text such as "max(1, 2)" and
// answers its value as a string. Command words still reach the base version through run, which has
// to name InterpTest explicitly because of that hiding.
class Functs : public InterpTest {
 protected:
  // The base SetUp goes first because both registrations use ip. vormaVerbose is put back to 0
  // because UnbalancedListIsPrintedOnlyWhenVerbose leaves it at 1.
  void SetUp() override {
    InterpTest::SetUp();
    vormaVerbose = 0;
    vormaRegisterOperators(ip);
    vormaRegisterFunctCommands(ip);
  }
  // Evaluates "name(...)" as the infix evaluator hands it over: the name,
  // and the position at the argument list. Answers the value or "<null>";
  // `rest` receives the text from where the position was left.
  std::string call(const std::string& text, std::string* rest = nullptr) {
    // The name ends at the first blank, tab or "(", so "sqrt \t(16)" gives the name "sqrt" and a
    // position that still stands on the blank. Without such a character the whole text is the name
    // and the position is at its end.
    size_t open = text.find_first_of(" \t(");
    std::string name = text.substr(0, open);
    const char* p = text.c_str() + (open == std::string::npos ? text.size() : open);
    char* v = nullptr;
    // The position p points into text, which outlives the call, so the remainder can be copied
    // from p afterwards. Console output is caught by captured and dropped here; a test that checks
    // it calls vormaEvalFunct directly.
    captured([&] { v = vormaEvalFunct(ip, name.c_str(), &p); });
    if (rest) *rest = p;
    // The value belongs to the caller, so it is copied into r before freestr releases it. A
    // missing value turns into "<null>", which keeps it apart from an empty text.
    std::string r = v ? v : "<null>";
    freestr(&v);
    return r;
  }
  // Runs a command through its table entry, as the evaluator does.
  int run(std::vector<std::string> words) { return InterpTest::call(std::move(words)); }
  // The tables run many cases on one interpreter, so the report of one case has to be emptied
  // before message() is compared for the next.
  void clear_message() { vormaSetVar(ip, "::errorMsg", "", -1); }
};

// The expected value is a text, not a number, so the count of decimals is checked too: sqrt(16)
// has to print fifteen of them, while int(2.7) prints none.
struct ValueCase {
  const char* call;
  const char* value;
};

// Besides the value, each case has to leave the message empty, so div(1, 0) giving zero and log(0)
// giving "-inf" are silent results and not reports.
TEST_F(Functs, Values) {
  // Some rows fix results that are easy to get wrong. int goes down and fix goes toward zero, so
  // int(-2.5) is -3 but fix(-2.7) is -2. int(1e3) is 1, since reading stops at the "e". Halves
  // round away from zero, and negative places count as none: round(1234.5, -2) is 1235.
  const ValueCase cases[] = {
      {"sqrt(16)", "4.000000000000000"},
      {"SQRT(16)", "4.000000000000000"},
      {"sqrt(2)", "1.414213562373095"},
      {"abs(-2.5)", "2.500000000000000"},
      {"round(2.5)", "3"},
      {"round(-2.5)", "-3"},
      {"round(3.14159, 2)", "3.14"},
      {"round(2.567,1)", "2.6"},
      {"round(1234.5, -2)", "1235"},
      {"round(1.5, 20)", "1.50000000000000000000"},
      {"int(2.7)", "2"},
      {"int(-2.5)", "-3"},
      {"int(1e3)", "1"},
      {"wide(12345678901.9)", "12345678901"},
      {"fix(-2.7)", "-2"},
      {"integral(3.9)", "3"},
      {"incr(5)", "6"},
      {"decr(-5)", "-6"},
      {"max(1, 2)", "2.000000000000000"},
      {"max(2.5, -1)", "2.500000000000000"},
      {"min(1, 2)", "1.000000000000000"},
      {"div(1, 0)", "0.000000000000000"},
      {"div(7, 2)", "3.500000000000000"},
      {"mul(2.5, 4)", "10.000000000000000"},
      {"fmod(7.5, 2)", "1.500000000000000"},
      {"fmod(-7.5, 2)", "-1.500000000000000"},
      {"hypot(3, 4)", "5.000000000000000"},
      {"pow(2, 10)", "1024.000000000000000"},
      {"pow(2, 1000)",
       "1071508607186267320948425049060001810561404811705533607443750388370351051124936122493198378815695858"
       "1275946729175531468251871452856923140435984577574698574803934567774824230985421074605062371141877954"
       "1821530464749835819412673987675591655439460770629145711964776865421676604298316526243868372056680693"
       "76.000000000000000"},
      {"pow(10,50)", "100000000000000007629769841091887003294964970946560.000000000000000"},
      {"bool(TRUE)", "1"},
      {"bool(5)", "1"},
      {"bool(yes)", "0"},
      {"bool(0.5)", "0"},
      {"bool(0)", "0"},
      {"rnd(5, 5)", "5"},
      {"rnd(-3, -7)", "0"},
      {"fib(10)", "55"},
      {"fib(90)", "2880067194370816120"},
      {"fib(0)", "0"},
      {"fib(-1)", "0"},
      {"fraction(2.75)", "0.750000000000000"},
      {"fraction(-2.75)", "-0.750000000000000"},
      {"sgn(-3)", "-1"},
      {"sgn(0)", "0"},
      {"sgn(0.5)", "1"},
      {"degrees(1)", "57.295779514719953"},
      {"ceil(1.2)", "2.000000000000000"},
      {"floor(-1.2)", "-2.000000000000000"},
      {"double(3)", "3.000000000000000"},
      {"sqr(1.5)", "2.250000000000000"},
      {"exp(1)", "2.718281828459045"},
      {"log(10)", "2.302585092994046"},
      {"log10(1000)", "3.000000000000000"},
      {"acos(0.5)", "1.047197551196598"},
      {"asin(1)", "1.570796326794897"},
      {"atan(1)", "0.785398163397448"},
      {"cos(1)", "0.540302305868140"},
      {"sin(1)", "0.841470984807897"},
      {"tan(1)", "1.557407724654902"},
      {"cosh(1)", "1.543080634815244"},
      {"sinh(1)", "1.175201193643801"},
      {"tanh(1)", "0.761594155955765"},
      {"srand(5)", "0"},
      {"log(0)", "-inf"},
      // Arguments are infix expressions of their own; the list splits at the
      // first comma outside parentheses.
      {"sqrt(sqrt(16))", "2.000000000000000"},
      {"max(max(1,5), 2)", "5.000000000000000"},
      {"pow((2), 3)", "8.000000000000000"},
      {"max(1+2, 2)", "3.000000000000000"},
      {"sqrt \t(16)", "4.000000000000000"},
  };
  for (const ValueCase& c : cases) {
    clear_message();
    EXPECT_EQ(call(c.call), c.value) << c.call;
    EXPECT_EQ(message(), "") << c.call;
  }
}

// Values beyond the integer range stop at its nearest limit instead of wrapping. fix and int stop
// at the 64-bit limits, integral and the bounds of rnd at the 32-bit ones. bool(4294967296) is 2
// to the power 32, whose low 32 bits are all zero, so cutting it to 32 bits would wrongly give 0.
TEST_F(Functs, ConversionsOutOfRangeSaturate) {
  const ValueCase cases[] = {
      {"fix(1e30)", "9223372036854775807"},
      {"fix(-1e30)", "-9223372036854775808"},
      {"int(-1e30)", "-9223372036854775808"},
      {"int(99999999999999999999)", "9223372036854775807"},
      {"integral(99999999999)", "2147483647"},
      {"integral(-99999999999)", "-2147483648"},
      {"bool(4294967296)", "1"},
      {"rnd(3000000000, 3000000000)", "2147483647"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(call(c.call), c.value) << c.call;
}

// The places of round and the bounds of rnd are the argument texts read as
// decimal integers, not the arguments' real values.
TEST_F(Functs, IntegerArgumentsAreReadFromTheirText) {
  // Reading "2e1" stops at the "e" and gives 2, so round keeps two places and not twenty; "1.9"
  // gives one place. Equal bounds leave rnd a single possible answer, which makes its reading of
  // the bounds testable: "3e9" gives 3.
  const ValueCase cases[] = {
      {"round(1.23456, 2e1)", "1.23"},
      {"round(2.25, 1.9)", "2.3"},
      {"rnd(2e1, 2e1)", "2"},
      {"rnd(3e9, 3e9)", "3"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(call(c.call), c.value) << c.call;
}

TEST_F(Functs, LongResultsAreWhole) {
  // Places past a double's exact expansion are zeros.
  EXPECT_EQ(call("round(1.5, 1200)"), "1.5" + std::string(1199, '0'));
  // The double nearest to 0.1 has exactly 55 decimals, ending in 5625. Asking for 60 places shows
  // all of them and then five zeros, so a result cut short or rounded early would differ.
  EXPECT_EQ(call("round(0.1, 60)"), "0.100000000000000005551115123125782702118158340454101562500000");
}

// The values vary, so the test checks shape and range over 50 rounds. A text of 17 characters is
// one digit, the point and fifteen decimals.
TEST_F(Functs, RandomValues) {
  for (int i = 0; i < 50; ++i) {
    std::string r = call("rand()");
    ASSERT_EQ(r.size(), 17u) << r;
    double v = std::strtod(r.c_str(), nullptr);
    EXPECT_GE(v, 0.0);
    // The upper end is allowed because a value just below 1 can round up to 1.000000000000000 when
    // printed with fifteen decimals.
    EXPECT_LE(v, 1.0);
    // The larger bound is given first on purpose: rnd has to accept its bounds in this order and
    // still answer from 1 to 6, both ends included.
    int n = std::atoi(call("rnd(6, 1)").c_str());
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 6);
  }
}

// The position is left on the closing parenthesis, not after it, and inner pairs as in
// max((1),(2)) do not end the list early. This holds as well for an empty list and for the unknown
// name foo.
TEST_F(Functs, PositionEndsAtTheClosingParenthesis) {
  std::string rest;
  EXPECT_EQ(call("sqrt(16)*2", &rest), "4.000000000000000");
  EXPECT_EQ(rest, ")*2");
  EXPECT_EQ(call("max((1),(2)) + 1", &rest), "2.000000000000000");
  EXPECT_EQ(rest, ") + 1");
  EXPECT_EQ(call("rand()+1", &rest).size(), 17u);
  EXPECT_EQ(rest, ")+1");
  EXPECT_EQ(call("foo() x", &rest), "0.000000000000000");
  EXPECT_EQ(rest, ") x");
}

// The evaluator reads on after the ")" that the call left it at.
TEST_F(Functs, CallsInsideExpressions) {
  vormaSetVar(ip, "a", "9", -1);
  const ValueCase cases[] = {
      {"sqrt(16)*2", "8.000000000000000"},
      {"1 + round(2.5)", "4"},
      {"max(1,2)+min(3,4)", "5.000000000000000"},
      {"sqrt($a)", "3.000000000000000"},
  };
  for (const ValueCase& c : cases) {
    char* out = nullptr;
    int32_t code = -1;
    // Every case starts from the same bracket code, whatever the expression before it left in the
    // interpreter.
    ip->lastbracketcode = 0;
    captured([&] { code = vormaEvalExpression(ip, c.call, &out); });
    EXPECT_EQ(code, VORMA_OK) << c.call;
    EXPECT_STREQ(out ? out : "<null>", c.value) << c.call;
    freestr(&out);
  }
}

// Value and message are separate expectations, because a report may come with no value at all or
// with a zero in its place.
struct ReportCase {
  const char* call;
  const char* value;  // "<null>" for no value
  const char* message;
};

TEST_F(Functs, Reports) {
  // Domain errors, the pow overflow and the missing parenthesis give no value, while wrong counts
  // and improper arguments fall back to zero. pow(2, 1001) is refused although a double could hold
  // it; pow(2, 1000) passes in Values. In sqrt(sqrt(-1)) the inner call gives no value, so the
  // outer one finds its argument missing, and its report is the one left in the message.
  const ReportCase cases[] = {
      {"sqrt(-1)", "<null>", "sqrt(-1): Domain error at level 0 in root\r\n"},
      {"log(-1)", "<null>", "log(-1): Domain error at level 0 in root\r\n"},
      {"log10(-0.5)", "<null>", "log10(-0.5): Domain error at level 0 in root\r\n"},
      {"acos(2)", "<null>", "acos(2): Domain error at level 0 in root\r\n"},
      {"ASIN(-1.5)", "<null>", "ASIN(-1.5): Domain error at level 0 in root\r\n"},
      {"pow(2, 1001)", "<null>", "Error: RValue overflow - pow(2,1001) at level 0 in root\r\n"},
      {"sqrt 16", "<null>", "Syntax error in 'sqrt' at level 0 in root\r\n"},
      {"abs(1, 2)", "0", "Error: Wrong number of arguments (2) for function 'abs' at level 0 in root\r\n"},
      {"div(5)", "0.000000000000000", "function: Error, wrong # of args (1) for 'div' at level 0 in root\r\n"},
      {"rand(1)", "0.000000000000000", "function: Error, wrong # of args (1) for 'rand' at level 0 in root\r\n"},
      {"error(1)", "0.000000000000000", "function: Error, wrong # of args (1) for 'error' at level 0 in root\r\n"},
      // A missing argument value prints as an empty text.
      {"max(,3)", "0.000000000000000", "Error: Improper argument for function max(,3) at level 0 in root\r\n"},
      {"max(3,)", "0.000000000000000", "Error: Improper argument for function max(3,) at level 0 in root\r\n"},
      {"sqrt(sqrt(-1))", "0.000000000000000", "Error: Improper argument for function sqrt(,) at level 0 in root\r\n"},
  };
  for (const ReportCase& c : cases) {
    clear_message();
    EXPECT_EQ(call(c.call), c.value) << c.call;
    EXPECT_EQ(message(), c.message) << c.call;
  }
}

TEST_F(Functs, NoArgumentIsZeroExceptForRand) {
  // An empty list gives zero before the name matters: even nosuch() is answered without a report.
  // rand() is left out because it yields a random value.
  for (const char* c : {"sqrt()", "srand()", "error()", "nosuch()"}) {
    clear_message();
    EXPECT_EQ(call(c), "0.000000000000000") << c;
    EXPECT_EQ(message(), "") << c;
  }
}

TEST_F(Functs, ReportsNameTheCurrentFrame) {
  // With one frame pushed, the tail of the report changes from "level 0 in root" to "level 1 in
  // myproc".
  push("myproc");
  clear_message();
  EXPECT_EQ(call("sqrt(-4)"), "<null>");
  EXPECT_EQ(message(), "sqrt(-4): Domain error at level 1 in myproc\r\n");
}

// The complaint goes to the console and not into the error message, which stays empty in both
// runs. The position does not move on failure, so the second call can reuse p and still see "(16".
TEST_F(Functs, UnbalancedListIsPrintedOnlyWhenVerbose) {
  const char* p = "(16";
  char* v = nullptr;
  clear_message();
  EXPECT_EQ(captured([&] { v = vormaEvalFunct(ip, "sqrt", &p); }), "");
  EXPECT_EQ(v, nullptr);
  vormaVerbose = 1;
  EXPECT_EQ(captured([&] { v = vormaEvalFunct(ip, "sqrt", &p); }),
            "Expression in function 'sqrt' '(16' has too many (\r\n");
  EXPECT_EQ(v, nullptr);
  EXPECT_STREQ(p, "(16");
  EXPECT_EQ(message(), "");
}

// These calls bypass the fixture's helper, which cannot pass a null name or position. Both kinds
// of missing position are covered: a null address, and an address that holds a null pointer.
TEST_F(Functs, NullAndEmptyInputsGiveNoValue) {
  const char* p = "(1)";
  EXPECT_EQ(vormaEvalFunct(ip, "", &p), nullptr);
  EXPECT_EQ(vormaEvalFunct(ip, nullptr, &p), nullptr);
  EXPECT_EQ(vormaEvalFunct(ip, "sqrt", nullptr), nullptr);
  const char* none = nullptr;
  EXPECT_EQ(vormaEvalFunct(ip, "sqrt", &none), nullptr);
}

// The two look-ups differ. vormaIsFunct ignores case, so "Wide" is found, while vormaFunctArity
// wants the exact spelling and gives -1 for "SQRT". "error" has an arity of 1 without counting as
// a function. srand has arity 0, yet srand(5) passes silently in Values.
TEST_F(Functs, TableLookUps) {
  const std::pair<const char*, uint16_t> functs[] = {
      {"sqrt", 1}, {"Wide", 1}, {"sqr", 1}, {"error", 0}, {"sqrtx", 0}, {"", 0}, {nullptr, 0},
  };
  for (const auto& [name, is] : functs) EXPECT_EQ(vormaIsFunct(name), is) << (name ? name : "null");
  const std::pair<const char*, int32_t> arities[] = {
      {"rand", 0}, {"round", 2}, {"srand", 0}, {"rnd", 2}, {"error", 1}, {"sqrt", 1},
      {"SQRT", -1}, {"nosuch", -1}, {"", -1}, {"abs ", -1},
  };
  for (const auto& [name, arity] : arities) EXPECT_EQ(vormaFunctArity(name), arity) << name;
  EXPECT_EQ(vormaFunctArity(nullptr), -1);
}

// An unknown name is an answer of -1 and not an error, so the code stays VORMA_OK.
TEST_F(Functs, ArityCommand) {
  const std::pair<const char*, const char*> cases[] = {
      {"rand", "0"}, {"round", "2"}, {"error", "1"}, {"hypot", "2"}, {"SQRT", "-1"}, {"nosuch", "-1"},
  };
  for (const auto& [name, answer] : cases) {
    EXPECT_EQ(run({"arity", name}), VORMA_OK) << name;
    EXPECT_EQ(ip->result, answer) << name;
  }
  // A marker text shows that a call without a name stops before it touches the result.
  ip->result = "kept";
  EXPECT_EQ(run({"arity"}), VORMA_STOP);
  EXPECT_EQ(ip->result, "kept");
}

// The words after the name become the arguments. The name has to match exactly here, so "SQRT" is
// refused although SQRT(16) works in an expression. A function without a value ends in
// VORMA_ERROR, but a wrong count that falls back to zero still ends in VORMA_OK.
TEST_F(Functs, FunctCommand) {
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* result;
    const char* message;
  };
  const Case cases[] = {
      {{"funct", "max", "3", "7"}, VORMA_OK, "7.000000000000000", ""},
      {{"funct", "round", "2.567", "2"}, VORMA_OK, "2.57", ""},
      {{"funct", "sqrt", "16"}, VORMA_OK, "4.000000000000000", ""},
      {{"funct", "pow", "2", "3"}, VORMA_OK, "8.000000000000000", ""},
      {{"funct", "error", "1"}, VORMA_OK, "0.000000000000000",
       "function: Error, wrong # of args (1) for 'error' at level 0 in root\r\n"},
      {{"funct", "sqrt", "-1"}, VORMA_ERROR, "", "sqrt(-1): Domain error at level 0 in root\r\n"},
      {{"funct", "SQRT", "16"}, VORMA_ERROR, "", "funct: SQRT is not a funct at level 0 in root\r\n"},
      {{"funct", "nosuch"}, VORMA_ERROR, "", "funct: nosuch is not a funct at level 0 in root\r\n"},
  };
  for (const Case& c : cases) {
    clear_message();
    // Clearing the result first means that the empty text expected of the failing cases was not
    // left over from an earlier success.
    ip->result.clear();
    EXPECT_EQ(run(c.words), c.code) << c.words[1];
    EXPECT_EQ(ip->result, c.result) << c.words[1];
    EXPECT_EQ(message(), c.message) << c.words[1];
  }
  // rand stands apart from the table because its text varies; its length of 17 is what can be
  // compared.
  EXPECT_EQ(run({"funct", "rand"}), VORMA_OK);
  EXPECT_EQ(ip->result.size(), 17u) << ip->result;
  ip->result = "kept";
  EXPECT_EQ(run({"funct"}), VORMA_STOP);
  EXPECT_EQ(ip->result, "kept");
}

}  // namespace
