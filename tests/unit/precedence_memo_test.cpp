// The precedence pass remembered by shape against the pass run afresh: many
// texts share a shape and differ only in their digits, as the substituted
// expressions of a loop do.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/expr/exprtext.h"

namespace {

// A random text over the characters the pass distinguishes, digits written
// as '#' to be filled in later.
std::string random_shape(std::mt19937& rng) {
  static const char* const pieces[] = {
      "#",  "#",  "#.#", "-#", "+#", "x",  "$x",  "$a1", "ab#", "sqrt(", "(",  ")",  ")",  " ",  " ",  "\t",
      "+",  "-",  "*",   "/",  "**", "%",  "&&",  "||",  "<",   ">=",    "==", "!=", "<<", "?",  ":",  ",",
      "!",  "~",  "[set #]", "{#}", "\"# #\"", ".#", "#e#", "0x#", "--", "+-", "-(", "e", "_", "=", "^", "&",
  };
  std::string s;
  int n = 1 + static_cast<int>(rng() % 14);
  for (int i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
  return s;
}

// The shape with every '#' made a run of one to six random digits.
std::string fill(const std::string& shape, std::mt19937& rng) {
  std::string s;
  for (char c : shape) {
    if (c != '#') {
      s += c;
      continue;
    }
    int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  }
  return s;
}

void check(const std::string& text) {
  SCOPED_TRACE(text);
  std::string remembered = "?", fresh = "?";
  int a = vormaexpr::precedence(text.data(), text.size(), remembered);
  int b = vormaexpr::precedence_unmemoised(text.data(), text.size(), fresh);
  ASSERT_EQ(a, b);
  if (a == 0) {
    ASSERT_EQ(remembered, fresh);
  }
}

TEST(PrecedenceMemo, TextsOfOneShapeGetTheirOwnAnswers) {
  std::mt19937 rng(1218);
  for (int i = 0; i < 20000; ++i) {
    std::string shape = random_shape(rng);
    for (int j = 0; j < 6; ++j) {
      check(fill(shape, rng));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(PrecedenceMemo, LoopExpressionsAndTheirSigns) {
  // The unbraced expressions of the screensaver's loop, as substituted.
  const char* forms[] = {"%s + 0.002 * (-10.0 * %s + 10.0 * %s)", "%s + 0.002 * (28.0 * %s - %s - %s * %s)",
                         "%s + 0.002 * (-8.0 * %s / 3.0 + %s * %s)", "%s * 10 + 400", "-(%s) * 10 + 640",
                         "1-%s", "%s--%s", "%s+-%s", "-%s*%s"};
  std::mt19937 rng(3);
  for (const char* form : forms)
    for (int i = 0; i < 300; ++i) {
      std::string text;
      for (const char* p = form; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
          std::uniform_real_distribution<double> d(-60, 60);
          char buf[64];
          std::snprintf(buf, sizeof buf, "%.15f", d(rng));
          text += buf;
          ++p;
        } else {
          text += *p;
        }
      }
      check(text);
      if (HasFatalFailure()) return;
    }
}

TEST(PrecedenceMemo, ImproperSignsStayRefused) {
  for (const char* t : {"1+++2", "12---3", "4 + - - 5", "x+-+-1"}) {
    std::string out;
    std::string text = t;
    int first = vormaexpr::precedence(text.data(), text.size(), out);
    int again = vormaexpr::precedence(text.data(), text.size(), out);
    int fresh = vormaexpr::precedence_unmemoised(text.data(), text.size(), out);
    EXPECT_EQ(first, fresh) << t;
    EXPECT_EQ(again, fresh) << t;
  }
}

}  // namespace
