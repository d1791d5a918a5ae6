// The text helpers of the expression engine: digit runs found eight bytes a
// step against a byte-by-byte search, at every offset and length, with
// bytes next to the digits and bytes with the high bit set.
#include "core/expr/exprtext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const unsigned char* digits_end_bytewise(const unsigned char* p, const unsigned char* end) {
  while (p < end && *p >= '0' && *p <= '9') ++p;
  return p;
}

TEST(ExprText, SkipDigitsStopsAtTheFirstOtherByte) {
  const unsigned char others[] = {'/', ':', ' ', '.', 0, 0x80, 0xB0, 0xBA, 0xFF, 'a', '-'};
  for (size_t len = 0; len <= 24; ++len)
    for (size_t at = 0; at <= len; ++at)
      for (unsigned char o : others) {
        std::string s(len, '7');
        if (at < len) s[at] = static_cast<char>(o);
        for (size_t i = at + 1; i < len; ++i) s[i] = static_cast<char>(i % 2 ? 0xFF : '5');
        auto p = reinterpret_cast<const unsigned char*>(s.data());
        ASSERT_EQ(vormaexpr::skip_digits(p, p + len), digits_end_bytewise(p, p + len)) << len << ' ' << at << ' ' << int(o);
      }
  std::mt19937 g(9);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    for (size_t n = g() % 40; n; --n) s += static_cast<char>(g() % 8 ? '0' + g() % 10 : g() % 256);
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t from = 0; from <= s.size(); ++from)
      ASSERT_EQ(vormaexpr::skip_digits(p + from, p + s.size()), digits_end_bytewise(p + from, p + s.size())) << s;
  }
}

}  // namespace
