// The memo of real-word readings against reading every word: the same
// answer and the same bits for every text, for texts the operators wrote
// and remembered, and for scripts (result, code, ::errorMsg and the
// executed-command counter).
#include "core/expr/realmemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "expr_fixture.h"
#include "core/eval/eval.h"
#include "incw/numtext.h"

namespace {

// The memo's answer (read twice, so that the second comes from it) and the
// plain reading agree, value bits included; a non-real leaves the value.
void same_reading(const std::string& w) {
  double plain = -1.25, memo = -1.25, again = -1.25;
  int p = readfloatword(w.c_str(), &plain);
  int m = vormaReadRealWord(w.c_str(), &memo);
  int a = vormaReadRealWord(w.c_str(), &again);
  ASSERT_EQ(p, m) << w;
  ASSERT_EQ(p, a) << w;
  ASSERT_EQ(std::memcmp(&plain, &memo, sizeof plain), 0) << w;
  ASSERT_EQ(std::memcmp(&plain, &again, sizeof plain), 0) << w;
}

TEST(RealMemo, ReadsEveryWordAsThePlainReading) {
  vormaRealMemo = 1;
  for (const char* w : {"1.5", "-1.5", "+2.5", "-0.0", "0.0", "12", "-7", "", "abc", "1.", ".5", "-.5", "-", ".",
                        "1e5", "1.5e3", "1.5x", " 1.5", "1.5 ", "0.002", "-10.0", "12.345678901234567",
                        "1234567890123456789012345.5", "0.0000000000000000000000000001", "1.2.3", "--1.0",
                        "1234567.", "123456789012345678901234567890.", "1234567890123456789012345678901.",
                        "12345678901234567890123456789012.5"})
    same_reading(w);
  // Words that share their first and last bytes and their length, and many
  // more words than slots.
  for (const char* w : {"12.34000000000056", "12.34000000000156", "12.34000000009056", "12.340000000000560"})
    same_reading(w);
  std::mt19937 g(41);
  for (int i = 0; i < 20000; ++i) {
    std::string w = g() % 4 ? "" : "-";
    int n = 1 + static_cast<int>(g() % 34);
    for (int k = 0; k < n; ++k) w += g() % 9 ? static_cast<char>('0' + g() % 10) : '.';
    same_reading(w);
    if (HasFatalFailure()) return;
  }
  vormaRealMemo = 0;
  same_reading("3.25");
  vormaRealMemo = 1;
}

// What an operator writes and remembers reads back as its text does, at
// every magnitude, on both sides of 8, halfway between two texts and at
// the limits.
TEST(RealMemo, RememberedResultsReadAsTheirTexts) {
  vormaRealMemo = 1;
  std::mt19937_64 g(8);
  auto check = [](double v) {
    std::string t;
    double reading = appendrealread(t, v);
    vormaRememberReal(t.data(), t.size(), reading);
    same_reading(t);
  };
  for (double v : {8.0, -8.0, std::nextafter(8.0, 0.0), std::nextafter(8.0, 9.0), 16.0, 0.1, 7.999999999999999,
                   9007199254740992.0, 1e14, 123456789012345.6, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")})
    check(v);
  // Odd multiples of 2^-16 lie exactly halfway between two texts.
  for (int i = 0; i < 20000; ++i) check(std::ldexp(static_cast<double>(g() >> 30 | 1), -16));
  for (int i = 0; i < 200000; ++i) {
    double v = std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 70));
    check(g() % 2 ? -v : v);
    if (testing::Test::HasFatalFailure()) return;
  }
}

class RealMemoScripts : public ExprFixture {
 protected:
  void agree(const std::string& script) {
    ScriptOutcome on, off;
    captured([&] {
      vormaRealMemo = 1;
      on = outcome_of(script);
      vormaRealMemo = 0;
      off = outcome_of(script);
      vormaRealMemo = 1;
    });
    expect_same(on, off, script);
  }
};

TEST_F(RealMemoScripts, AgreesWithReadingEveryWord) {
  const char* const scripts[] = {
      // The embedded script's loop: values fed back through variables.
      "set x 0; set y 60; set z 40; set a -10.0; set b 10.0; set c 28.0; set d -8.0; set e 3.0; "
      "for {set i 0} {< $i 400} {++ i} {set xx [expr $x + 0.002 * ($a * $x + $b * $y)]; "
      "set yy [expr $y + 0.002 * ($c * $x - $y - $x * $z)]; set zz [expr $z + 0.002 * ($d * $z / $e + $x * $y)]; "
      "set x1 [expr $x * 10 + 400]; set y1 [expr -($z) * 10 + 640]; set x $xx; set y $yy; set z $zz}; "
      "list $x $y $z $x1 $y1",
      "expr 12.5 / 0.0", "expr 12.5 % 0.0", "/ 1.5 0", "* 3037000500.0 3037000500.0", "+ 1.5 abc",
      "expr 1.5 + 2.25 * -3.0 - 9.5 / 4.0", "+ 1e300 1e300", "- 8.000000000000000 0.000000000000001",
      "set s 0.0; foreach v {1.5 8.25 -8.25 100.125 1.5 8.25} {set s [+ $s $v]}; set s",
      "expr 1.5 & 2.5", "expr 7.5 << 2"};
  for (const char* s : scripts) agree(s);
}

}  // namespace
