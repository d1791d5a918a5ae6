// The quick decimal reader and the "%.15f" writer against the general ways
// they stand in for: std::from_chars for reading, the C runtime's "%.15f"
// for writing, bit for bit over random texts and values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "incw/numtext.h"

namespace {

// The reading as it was before the quick path: the same scan, every number
// through std::from_chars.
double reference_read(const char* s, size_t* end) {
  *end = 0;
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* start = p;
  size_t digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) ++digits;
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) ++digits;
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  double v = 0;
  auto r = std::from_chars(start, p, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) v = std::strtod(std::string(start, p).c_str(), nullptr);
  *end = static_cast<size_t>(p - s);
  return neg ? -v : v;
}

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::string printf15(double v) {
  int n = std::snprintf(nullptr, 0, "%.15f", v);
  std::string s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.15f", v);
  return s;
}

// The digits at p as one number (wrapped past 19 digits) and their count.
uint64_t digits_at(const char*& p, int32_t& count) {
  uint64_t v = 0;
  for (count = 0; *p >= '0' && *p <= '9'; ++p, ++count) v = v * 10 + static_cast<uint64_t>(*p - '0');
  return v;
}

// The reading of a real word from its parts, where it answers, is the
// reading of its text.
void check_parts(const std::string& word, double read) {
  const char* p = word.c_str();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int32_t whole_len = 0, frac_len = 0;
  uint64_t whole = digits_at(p, whole_len);
  ASSERT_EQ(*p++, '.');
  uint64_t frac = digits_at(p, frac_len);
  double parts = 0;
  bool answered = readrealparts(negative, whole, whole_len, frac, frac_len, &parts);
  if (answered) ASSERT_EQ(bits_of(parts), bits_of(read));
  // Within 18 digits it always answers.
  if (whole_len + frac_len <= 18) ASSERT_TRUE(answered);
}

// Reads text both ways and compares value, sign of zero and length read;
// the one-pass word reader must agree with the classifier and the reader.
void check_read(const std::string& text) {
  SCOPED_TRACE(text);
  size_t end = 0, ref_end = 0;
  double v = readreal(text.c_str(), &end);
  double ref = reference_read(text.c_str(), &ref_end);
  ASSERT_EQ(bits_of(v), bits_of(ref)) << v << " vs " << ref;
  ASSERT_EQ(end, ref_end);
  double word = 12345;
  int is_word = readfloatword(text.c_str(), &word);
  ASSERT_EQ(is_word, isfloatstr(text.c_str()));
  if (is_word) {
    ASSERT_EQ(bits_of(word), bits_of(v));
    check_parts(text, word);
  }
  ASSERT_EQ(readfloatword(text.c_str(), nullptr), is_word);
}

// A double spread over the magnitudes the "%.15f" texts take, both signs,
// subnormals and exact integers included.
double random_double(std::mt19937_64& rng) {
  switch (rng() % 6) {
    case 0: {  // any finite magnitude below 2^70
      uint64_t exp = 1023 - 80 + rng() % 150;
      uint64_t b = (exp << 52) | (rng() & ((uint64_t(1) << 52) - 1)) | (rng() & 1 ? uint64_t(1) << 63 : 0);
      double v;
      std::memcpy(&v, &b, sizeof v);
      return v;
    }
    case 1: return std::uniform_real_distribution<double>(-100, 100)(rng);
    case 2: return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 1000.0;
    case 3: return std::ldexp(static_cast<double>(rng() % 1000000), -static_cast<int>(rng() % 40));
    case 4: {  // subnormals and the smallest normals
      uint64_t b = rng() % (uint64_t(1) << 53);
      double v;
      std::memcpy(&v, &b, sizeof v);
      return rng() & 1 ? -v : v;
    }
    default: return static_cast<double>(static_cast<int64_t>(rng()) >> (rng() % 64));
  }
}

TEST(QuickReals, ReadsTheWrittenFormOfRandomDoubles) {
  std::mt19937_64 rng(20261218);
  for (int i = 0; i < 300000; ++i) {
    double v = random_double(rng);
    std::string text = printf15(v);
    check_read(text);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(QuickReals, ReadsRandomDecimalTexts) {
  std::mt19937_64 rng(77);
  const char* tails[] = {"", "", "", " ", "x", "e", "e5", "E-3", "e+", ".", "..5", "1.5"};
  const char* heads[] = {"", "", "", "-", "+", " ", "\t-", "--", "+-"};
  for (int i = 0; i < 300000; ++i) {
    std::string text = heads[rng() % (sizeof heads / sizeof *heads)];
    // Runs of zeros around the digits exercise the scale and the limit of
    // 19 significant digits.
    int lead = static_cast<int>(rng() % 4), body = static_cast<int>(rng() % 24), trail = static_cast<int>(rng() % 6);
    std::string digits(static_cast<size_t>(lead), '0');
    for (int j = 0; j < body; ++j) digits += static_cast<char>('0' + rng() % 10);
    digits.append(static_cast<size_t>(trail), '0');
    if (rng() % 5) digits.insert(rng() % (digits.size() + 1), 1, '.');
    text += digits;
    text += tails[rng() % (sizeof tails / sizeof *tails)];
    check_read(text);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(QuickReals, ReadsTheEdgesOfTheQuickWays) {
  const char* cases[] = {
      "9007199254740992.0",   "9007199254740993.0",    "9007199254740993.5",  "0.9007199254740993",
      "18446744073709551615.", "1844674407370955161.5", "9999999999999999999.", "99999999999999999999.",
      "0.1",                  "0.000000000000000000001", "1234567890123456789.", "0.1234567890123456789",
      "0.12345678901234567891", "1e22",                "0.0",                 "-0.000000000000000",
      "4000000000000000000000.0", "10000000000000000000000.0", "100000000000000000000000.0",
      "2.2250738585072014e-308", "179769313486231570000000000000000000000.0", ".5", "5.", "-.", "",
      "12.345678901234567",   "-3.999999999999999",    "0.002000000000000",   "00000.00000",
  };
  for (const char* c : cases) check_read(c);
}

TEST(QuickReals, WritesAsTheRuntimeWrites) {
  std::mt19937_64 rng(5);
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-20, -1e-20, 0.9999999999999995, 0.9999999999999996,
                                -0.9999999999999999, 4.5e-16, 5e-16, 1.5e-15, 2.5e-15, 9223372036854775807.0,
                                -9223372036854774784.0, 9223372036854775808.0, 1e30, -1e300, 5e-324,
                                std::ldexp(1.0, -16), std::ldexp(3.0, -17), std::ldexp(5.0, -18),
                                std::ldexp(1.0, -15), 0.1, 0.2, 0.3, 123456789.123456789, 1.0 / 3.0};
  // Exact ties at the 16th digit: odd multiples of 2^-k with k from 16 on
  // end in a 5 one place beyond the written digits (or further).
  for (int k = 16; k <= 60; ++k)
    for (int j = 0; j < 200; ++j) values.push_back(std::ldexp(static_cast<double>(2 * (rng() % 100000) + 1), -k));
  for (int i = 0; i < 300000; ++i) values.push_back(random_double(rng));
  for (double v : values) {
    std::string mine;
    appendreal(mine, v);
    ASSERT_EQ(mine, printf15(v)) << std::hexfloat << v;
    ASSERT_EQ(realtext(v), mine);
  }
}

}  // namespace
