// Numbers as text. Expected values were computed independently (Python's
// int(), format(), fractions and regular expressions over the same rules).
#include "incw/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Copies the text into a std::string and frees the original, so a writer that returns allocated
// memory can be checked in one expression. A null comes back as "<null>", which keeps a refused
// call apart from an empty text.
std::string take(char* s) {
  std::string r = s ? s : "<null>";
  std::free(s);
  return r;
}

// Each row holds the four answers for one word, and they are independent of one another. "1.2.3"
// is refused by the first three classifiers yet has kind 1, and "  -3.25" is a number of kind 2
// although isfloatstr refuses it for its leading blanks. "\t4" shows that isintstr does take
// leading white space.
TEST(NumText, Classification) {
  struct Case { const char* s; int num, integer, real, kind; } cases[] = {
      {"12", 1, 1, 0, 1},     {"-1.5", 1, 0, 1, 2},  {".5", 1, 0, 1, 2},     {"0x1F", 0, 0, 0, 1},
      {"0xFF", 0, 0, 0, 0},   {"1.2.3", 0, 0, 0, 1}, {"1e5", 0, 0, 0, 0},    {"", 0, 0, 0, 0},
      {" 7", 1, 1, 0, 1},     {"7 ", 0, 0, 0, 0},    {"+.5", 1, 0, 1, 2},    {"-", 0, 0, 0, 0},
      {"+-1", 0, 0, 0, 0},    {"1.", 1, 0, 1, 2},    {"..1", 0, 0, 0, 0},    {"  -3.25", 1, 0, 0, 2},
      {"0b101", 0, 0, 0, 1},  {"0r7", 0, 0, 0, 1},   {"12a", 0, 0, 0, 0},    {"\t4", 1, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(isnumstr(c.s), c.num);
    EXPECT_EQ(isintstr(c.s), c.integer);
    EXPECT_EQ(isfloatstr(c.s), c.real);
    EXPECT_EQ(numkind(c.s), c.kind);
  }
  // The braced list works only while all these classifiers share one signature, because a single
  // function pointer type is deduced for f.
  for (auto f : {isnumstr, isintstr, isfloatstr, numkind, isnumchars, isoctstr, isbinstr, ishexstr, isexpstr})
    EXPECT_EQ(f(nullptr), 0);

  // Empty text passes isnumchars and isbinstr, whereas null is answered with 0, so the two must
  // not be treated alike.
  EXPECT_EQ(isnumchars(""), 1);
  EXPECT_EQ(isnumchars(".1.2"), 1);  // the first character's point does not count
  EXPECT_EQ(isnumchars("1.2.3"), 0);
  // Two signs in a row pass here, although isnumstr refuses "+-1": this check is about which
  // characters occur, not whether they form a number.
  EXPECT_EQ(isnumchars("-+1"), 1);
  EXPECT_EQ(isnumchars("1a"), 0);
  EXPECT_EQ(isoctstr("0717"), 1);
  EXPECT_EQ(isoctstr("8"), 0);
  EXPECT_EQ(isbinstr(""), 1);
  EXPECT_EQ(isbinstr("012"), 0);
  EXPECT_EQ(ishexstr("09afAF"), 1);
  EXPECT_EQ(ishexdigits("g"), 0);
  EXPECT_EQ(ishexchar('F'), 1);
  // 0xC1 is 'A' (0x41) with the top bit set, so a check that dropped that bit would accept it.
  EXPECT_EQ(ishexchar(0xC1), 0);
  EXPECT_EQ(isexpstr("1.5e-3"), 1);
  // The digits before the e may be missing, but those after it may not, and nothing may follow
  // them.
  EXPECT_EQ(isexpstr("e5"), 1);
  EXPECT_EQ(isexpstr("1e"), 0);
  EXPECT_EQ(isexpstr("1e5x"), 0);
}

TEST(NumText, Parseint64) {
  // The return value and the stored value are separate columns. Only "&o17" returns 1, and it
  // still stores 0. "abc" returns 0 and stores 0, so the return value does not tell unreadable
  // text from a real zero. 18446744073709551617 is 2^64 + 1, which wraps to 1.
  struct Case { const char* s; int answer; int64_t value; } cases[] = {
      {"&o17", 1, 0},
      {"0o17", 0, 15},
      {"-42", 0, -42},
      {"0x1F", 0, 31},
      {"0XffFFffFFffFFffFF", 0, -1},
      {"&HFF", 0, 255},
      {"0b101", 0, 5},
      {"&B11", 0, 3},
      {"  +17xyz", 0, 17},
      {"9223372036854775808", 0, INT64_MIN},  // the decimal reading wraps
      {"18446744073709551617", 0, 1},
      {" 0x10", 0, 0},  // prefixes count only at the start
      {"abc", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    // No row expects 99, so a call that failed to store anything would be caught.
    int64_t v = 99;
    EXPECT_EQ(parseint64(nullptr, c.s, &v), c.answer);
    EXPECT_EQ(v, c.value);
  }
  int64_t v = 99;
  EXPECT_EQ(parseint64(nullptr, nullptr, &v), 0);
  EXPECT_EQ(v, 0);
}

// The plain reading takes a word only where it is an optional minus and
// 1 to 19 digits below 2^63, and then agrees with the full reading; the
// words just outside that shape are refused.
TEST(NumText, PlainIntegerWords) {
  struct Case {
    const char* word;
    bool plain;
  };
  // The limit is on digits as well as on value: "0999999999999999999" has 19 digits and is taken,
  // while "09223372036854775807" has 20 and is refused although its value fits.
  // "-9223372036854775808" fits an int64_t too, but its digits alone reach 2^63.
  const Case cases[] = {
      {"0", true}, {"7", true}, {"42", true}, {"09", true}, {"00", true}, {"-0", true}, {"-5", true}, {"-05", true},
      {"123", true}, {"9223372036854775807", true}, {"0999999999999999999", true},
      {"-9223372036854775807", true}, {"", false}, {"-", false}, {"--1", false}, {"+5", false}, {"1x", false},
      {"12x", false}, {"123x", false}, {"-1x", false}, {"1 ", false}, {" 1", false}, {"1.", false}, {"1-", false},
      {"9223372036854775808", false}, {"-9223372036854775808", false}, {"09223372036854775807", false},
      {"99999999999999999999", false}, {"-12345678901234567890", false},
  };
  for (const Case& c : cases) {
    // None of the accepted words reads as 12345, so this start value shows whether the reader
    // wrote to v.
    int64_t v = 12345;
    EXPECT_EQ(readplainint(c.word, &v), c.plain) << c.word;
    if (c.plain) EXPECT_EQ(v, readint64(c.word)) << c.word;
    else EXPECT_EQ(v, 12345) << c.word;  // a refused word leaves the value alone
  }
}

TEST(NumText, HexBinaryOctalReaders) {
  EXPECT_EQ(parsehex64("0xFFFFFFFFFFFFFFFF"), 18446744073709551615ull);
  EXPECT_EQ(parsehex64(" &h123456789ABCDEF0"), 1311768467463790320ull);
  EXPECT_EQ(parsehex64("FFFFFFFFFFFFFFFFF"), 0u);  // 17 digits
  // Reading stops at the first character that is no hex digit and keeps what came before, here 1F
  // = 31. Too many digits give 0 instead of a wrapped value.
  EXPECT_EQ(parsehex64("1Fz"), 31u);
  EXPECT_EQ(parsehex64("0xzz"), 0u);
  EXPECT_EQ(parsehex64("0x&h1"), 0u);  // one prefix only

  // The 32-bit reader has other rules than parsehex64: a stray character makes the whole text 0
  // ("1G"), and a ninth digit is ignored, so "123456789" reads as 0x12345678 = 305419896. Eight
  // digits above 7FFFFFFF give 0, not a negative number.
  struct { const char* s; int32_t v; } hex32[] = {
      {"0x1f", 31}, {"&HFF", 255}, {"12345678", 305419896}, {"123456789", 305419896},
      {"FFFFFFFF", 0}, {"1G", 0}, {"7FFFFFFF", 2147483647}, {"80000000", 0}, {"", 0}};
  for (const auto& c : hex32) EXPECT_EQ(parsehex(c.s), c.v) << c.s;

  EXPECT_EQ(parsebin64("0b101"), 5u);
  // A digit outside the base voids the whole text here; the "10" before the 2 is not kept.
  EXPECT_EQ(parsebin64("102"), 0u);
  EXPECT_EQ(parsebin64("&B1111111111111111111111111111111111111111111111111111111111111111"),
            18446744073709551615ull);
  EXPECT_EQ(parsebin64(std::string(65, '1').c_str()), 0u);  // more digits than 64 bits
  EXPECT_EQ(parsebin64(std::string(100000, '1').c_str()), 0u);

  EXPECT_EQ(parseoctal64("0o17"), 15);
  // A leading 1 and 21 sevens make 1 + 63 set bits, which is -1 as a signed value.
  EXPECT_EQ(parseoctal64(" 0O1777777777777777777777"), -1);
  // These are 23 digits of three bits each. The leading 1 would sit at bit 66 and the set bit of
  // the following 2 at bit 64, so both are lost and the last 21 digits remain.
  EXPECT_EQ(parseoctal64("12345670123456701234567"), 4140784126758566263);  // shifted out
  EXPECT_EQ(parseoctal64("9"), 0);

  // A trailing h is tolerated even in base 10, while other letters beyond the base give 0. "666"
  // in base 7 is 6*49 + 6*7 + 6 = 342. Seventeen F digits give all 64 bits set, where parsehex64
  // answers 0 for the same text.
  struct { const char* s; int32_t base; uint64_t v; } based[] = {
      {"0x1F", 16, 31}, {"123h", 10, 123}, {"123abc", 10, 0}, {"12", 17, 0}, {"1011", 2, 11},
      {"666", 7, 342}, {"ff", 16, 255}, {"", 10, 0}, {"FFFFFFFFFFFFFFFFF", 16, 18446744073709551615ull}};
  for (const auto& c : based) EXPECT_EQ(parsebase(c.s, c.base), c.v) << c.s;
  EXPECT_EQ(parsebase(nullptr, 10), 0u);

  int32_t n = -1;
  // At most three digits are taken: 1*64 + 2*8 + 3 = 83, and n reports how many were used. "777"
  // would be 511, but the answer stays within a byte.
  EXPECT_EQ(octescape("1234", &n), 83);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(octescape("777", &n), 255);
  EXPECT_EQ(octescape(" 8", &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(parsehexbyte("fA9", &n), 250);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(parsehexbyte("x1", &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(hexdigitval('b'), 11);
  EXPECT_EQ(hexdigitval('g'), -1);
  EXPECT_EQ(hexpairtobyte("a1"), 161);
  // An unreadable high digit counts as 0 and the low digit is still used.
  EXPECT_EQ(hexpairtobyte("Z1"), 1);
  // The literal is split because a hex escape takes every hex digit that follows; joined, it would
  // be read as \xC11.
  EXPECT_EQ(hexpairtobyte("\xC1" "1"), 0);
  EXPECT_EQ(hexpairtobyte(nullptr), 0);
}

TEST(NumText, Hextobytes) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  // Three bytes, 41 42 40, and the terminator fill the given size of 4 exactly.
  EXPECT_STREQ(hextobytes("41424", out, 4), "AB@");  // odd last digit paired with 0
  std::memset(out, 'x', sizeof out);
  hextobytes("414243", out, 3);  // three bytes and a terminator do not fit 3
  EXPECT_EQ(out[0], 'x');
  // A single digit writes nothing, even with room to spare. The buffer needs no refill first,
  // since the refused call above left its 'x' in place.
  hextobytes("4", out, 8);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(hextobytes(nullptr, out, 8), out);
}

TEST(NumText, PrefixedReading32) {
  // Prefixed words are cut to 32 bits and sign-extended, so 32 binary ones give -1 and
  // 0o40000000001, which is 2^32 + 1, gives 1. Plain decimal words keep their 64 bits, as
  // 4294967297 shows.
  struct { const char* s; int64_t v; } cases[] = {
      {"0x41", 65}, {"&H41", 65}, {"0XfF", 255}, {"0x80000000", 0},  // eight digits from 8 up read as 0
      {"0b101", 5}, {"&b11", 3}, {"0b11111111111111111111111111111111", -1},
      {"0o17", 15}, {"0O17", 0},  // only the lower-case octal prefix
      {"0o40000000001", 1},       // the low 32 bits
      {"65", 65}, {"-3", -3}, {"4294967297", 4294967297}, {"&x1", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(readprefixed32(c.s), c.v) << c.s;
  EXPECT_EQ(readprefixed32(nullptr), 0);
}

TEST(NumText, DecimalReaders) {
  // The 32-bit answers are the low half of the 64-bit ones: 2147483648 turns into the smallest
  // int32_t, and -2147483649 wraps round to 2147483647.
  struct { const char* s; int32_t v32; int64_t v64; } ints[] = {
      {"  -17abc", -17, -17}, {"+5", 5, 5}, {"4294967297", 1, 4294967297},
      {"2147483648", -2147483648, 2147483648}, {"-2147483649", 2147483647, -2147483649},
      {"x1", 0, 0}, {"\n\t 3", 3, 3}, {"- 3", 0, 0}};
  for (const auto& c : ints) {
    EXPECT_EQ(readint32(c.s), c.v32) << c.s;
    EXPECT_EQ(readint64(c.s), c.v64) << c.s;
  }
  size_t end = 0;
  EXPECT_EQ(readreal(" -1.25e2x", &end), -125.0);
  // The end is counted from the start of the text, so the leading blank is included: one blank and
  // the seven characters of -1.25e2.
  EXPECT_EQ(end, 8u);
  EXPECT_EQ(readreal("0x10", &end), 0.0);  // no hexadecimal form
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(readreal("inf"), 0.0);
  EXPECT_EQ(readreal("nan"), 0.0);
  EXPECT_EQ(readreal(".5"), 0.5);
  EXPECT_EQ(readreal("3e"), 3.0);
  EXPECT_EQ(readreal("0.1"), 0.1);
  // Values out of range answer infinity or zero, although the word "inf" itself is not read.
  EXPECT_EQ(readreal("1e999"), HUGE_VAL);
  EXPECT_EQ(readreal("1e-999"), 0.0);
}

TEST(NumText, Writers) {
  char buf[70];
  EXPECT_STREQ(inttostr(-255, buf, sizeof buf, 16), "-ff");
  EXPECT_STREQ(inttostr(0, buf, sizeof buf, 10), "0");
  EXPECT_STREQ(inttostr(2147483647, buf, sizeof buf, 32), "1vvvvvv");
  // The sign, 32 digits and the terminator need 34 bytes. The smallest int is written as a
  // subtraction because 2147483648 does not fit an int.
  EXPECT_STREQ(inttostr(-2147483647 - 1, buf, 34, 2), "-10000000000000000000000000000000");
  EXPECT_STREQ(inttostr(-2147483647 - 1, buf, 33, 2), "");  // does not fit 33 bytes
  EXPECT_STREQ(inttostr(5, buf, sizeof buf, 33), "");
  // A size of 31 is refused even though "5" would fit.
  EXPECT_STREQ(inttostr(5, buf, 31, 10), "");

  EXPECT_EQ(take(u64tobase(5, 2, 8)), "00000101");
  EXPECT_EQ(take(u64tobase(18446744073709551615ull, 16, 0)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(take(u64tobase(1000000000000000000ull, 7, 0)), "1535044306544330041531");
  EXPECT_EQ(take(u64tobase(1, 2, 100)), std::string(64, '0') + "1");  // width at most 65
  EXPECT_EQ(take(u64tobase(1, 17, 0)), "<null>");

  EXPECT_STREQ(u64tobin(0x8000000000000001ull, buf, 64), "1000000000000000000000000000000000000000000000000000000000000001");
  // The count takes bits from the top of the value, so the four bits of the leading A are written.
  EXPECT_STREQ(u64tobin(0xA000000000000000ull, buf, 4), "1010");
  EXPECT_STREQ(u64tobin(1, buf, 0), "");

  EXPECT_EQ(take(formatoctal64(8, 1)), "0o10");
  EXPECT_EQ(take(formatoctal64(18446744073709551615ull, 0)), "1777777777777777777777");
  EXPECT_STREQ(bytetohex(0xAB), "AB");
  const uint8_t bytes[] = {0x00, 0x7F, 0xFF};
  EXPECT_STREQ(bytestohex(bytes, 3, buf, 2), "007F");

  EXPECT_EQ(int64text(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(int64text(2147483648), "2147483648");
  EXPECT_EQ(realtext(0.1), "0.100000000000000");
  EXPECT_EQ(realtext(-2.5), "-2.500000000000000");
  EXPECT_EQ(realtext(123456789.123456789), "123456789.123456791043282");
  // 301 digits, the point and 15 decimals make 317 characters.
  EXPECT_EQ(realtext(1e300).size(), 317u);  // no fixed buffer
}

TEST(NumText, Grouping) {
  char out[256];
  // Decimals are cut, not rounded (123.456 becomes 123.4), and with none allowed the point still
  // stays, as in "123.". A sign flag of 1 adds a plus to positive numbers only. A group size of 0
  // gives empty text.
  struct Case { const char* s; int32_t dec; int32_t n; int32_t sign; const char* want; } cases[] = {
      {"1234567.891", 2, 3, 0, "1,234,567.89"},
      {"-123456", 2, 3, 0, "-123,456"},
      {"1234", 2, 3, 1, "+1,234"},
      {"123.456", 1, 3, 0, "123.4"},
      {"123.456", 0, 3, 0, "123."},
      {"1234", 2, 3, 0, "1,234"},
      {"12345678901234567890", 0, 3, 0, "12,345,678,901,234,567,890"},
      {"-5", 0, 3, 1, "-5"},
      {"  12", 0, 3, 1, "+12"},
      {"1234567", 0, 2, 0, "1,23,45,67"},
      {"   ", 2, 3, 0, ""},
      {"", 2, 3, 0, ""},
      {"123", 2, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_STREQ(formatgrouped(c.s, out, c.dec, ',', c.n, c.sign), c.want);
  }
  // 81 digits group to 107 characters: more than the 100 allowed.
  EXPECT_EQ(formatgrouped(std::string(81, '9').c_str(), out, 0, ',', 3, 0), nullptr);
  // A long fraction stays within the output.
  std::string longfrac = "1." + std::string(1000, '5');
  // The call passes no buffer size: 255 characters and the terminator fill out to its last byte,
  // so out must not be made smaller.
  EXPECT_EQ(std::strlen(formatgrouped(longfrac.c_str(), out, 2000, ',', 3, 0)), 255u);
  EXPECT_STREQ(formatintgrouped(-2147483647 - 1, 0, '.', 3, 0), "-2.147.483.648");
  EXPECT_STREQ(formatgroupedstatic("9999", 0, ' ', 3, 0), "9 999");
}

TEST(NumText, Rounding) {
  // Halves go away from zero. The results follow from scaling first: 1.005 * 100 is
  // 100.49999999999999 and rounds down, while 2.675 * 100 comes out as 267.5 and rounds up.
  // Negative places act as 0, so 1234.5 gives 1235.
  struct { double x; int32_t places; double want; } cases[] = {
      {2.5, 0, 3.0}, {-2.5, 0, -3.0}, {1.005, 2, 1.0}, {1234.5, -2, 1235.0},
      {2.675, 2, 2.68}, {-0.125, 2, -0.13}, {0.0, 3, 0.0}, {1e300, 400, 1e300}};
  for (const auto& c : cases) EXPECT_EQ(roundto(c.x, c.places), c.want) << c.x << " " << c.places;
  EXPECT_EQ(fracpart(-3.75), -0.75);
  EXPECT_EQ(fracpart(5e9 + 0.5), 0.5);
  EXPECT_EQ(intpart(-3.75), -3.0);
  EXPECT_EQ(dsign(-0.1), -1);
  EXPECT_EQ(dsign(NAN), 0);
  EXPECT_EQ(dtrunc(-7.9), -7);
  EXPECT_EQ(dtrunc(1e30), INT64_MIN);
  EXPECT_EQ(decimalcount(0.25), 15);
  EXPECT_EQ(decimalcount(0.0025), 13);
  EXPECT_EQ(decimalcount(0.0), 0);
}

TEST(NumText, Bigmul) {
  // Exact products by Python's fractions; the text keeps every digit.
  struct Case { double a, b; const char* want; } cases[] = {
      {3000000000.5, 2, "6000000001.0"},
      {3037000499.5, 3037000499.25, "9223372033203999375.375"},
      {3000000000.0625, 2147483648.5, "6442450945634217728.03125"},
  };
  // The second product lies just below 2^63, where neighbouring doubles are 1024 apart, so its
  // .375 survives only if the product is not computed as a double.
  for (const auto& c : cases) {
    BigProduct p;
    ASSERT_EQ(bigmul(c.a, c.b, &p), 1);
    // The text may end in padding zeros. The loop below strips them but keeps one digit after the
    // point, so that "6000000001.0" can match.
    std::string text = bigmultext(p);
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    EXPECT_EQ(text, c.want);
  }
  BigProduct p;
  EXPECT_EQ(bigmul(3000000000.5, 2, &p), 1);
  EXPECT_EQ(p.whole, 6000000001);
  EXPECT_EQ(p.fraction, 0);
  // Beyond 2^63: no pair; the caller answers the real product.
  EXPECT_EQ(bigmul(4294967296.25, 4294967296.5, &p), 0);
  // p still held 6000000001 from the call before, so a refused product does overwrite the pair.
  EXPECT_EQ(p.whole, 0);
  EXPECT_EQ(bigmul(1e300, 1e300, &p), 0);
}

TEST(NumText, IntegerHelpers) {
  // Powers wrap modulo 2^64: 3^40 is 12157665459056928801, which is negative as a signed value. A
  // negative exponent returns the base itself.
  EXPECT_EQ(pow64(3, 40), -6289078614652622815);
  EXPECT_EQ(pow64(2, 63), INT64_MIN);
  EXPECT_EQ(pow64(7, 100), 3728452490685454945);
  EXPECT_EQ(pow64(5, 0), 1);
  EXPECT_EQ(pow64(5, -3), 5);
  EXPECT_EQ(abs64(INT64_MIN), 0);
  EXPECT_EQ(abs64(-9), 9);
  int64_t a = 1, b = 2;
  swap64(&a, &b);
  EXPECT_EQ(a * 10 + b, 21);

  // The 93rd number is the last one below 2^64. Beyond it fib64 answers 0, whereas fibtable and
  // fibrecursive go on with wrapped sums.
  EXPECT_EQ(fib64(93), 12200160415121876738ull);
  EXPECT_EQ(fib64(94), 0u);
  EXPECT_EQ(fib64(0), 0u);
  EXPECT_EQ(fib64(-5), 0u);
  EXPECT_EQ(fib64(1), 1u);
  EXPECT_EQ(fibtable(80), 23416728348467685ull);
  EXPECT_EQ(fibtable(81), 37889062373143906ull);
  EXPECT_EQ(fibtable(-1), 0u);
  EXPECT_EQ(fibtable(100), 3736710778780434371ull);  // wraps as the sum would
  EXPECT_EQ(fibrecursive(94), 1293530146158671551ull);
  EXPECT_EQ(fibrecursive(0), 0u);

  EXPECT_EQ(reversebits8(1), 128);
  // 10110100 reversed is 00101101, which is 45.
  EXPECT_EQ(reversebits8(0xB4), 45);
  EXPECT_EQ(reversebits16(0x1234), 11336);
  EXPECT_EQ(reversebits32(0x12345678), 510274632u);
  EXPECT_EQ(reversebits64(1), 0x8000000000000000ull);
  EXPECT_EQ(reversebits64(0x0123456789ABCDEFull), 17848844570815808640ull);
}

}  // namespace

// The reading of a real's own text, worked out without the text: the same
// bits as reading it, at every magnitude, both sides of 8, halfway cases
// and the values whose text rounds up to the next whole number.
TEST(NumText, RealReadBackIsTheReadingOfTheText) {
  // The bits are compared because == cannot tell -0.0 from 0.0: -1e-16 is written as
  // -0.000000000000000 and must come back with its sign.
  auto check = [](double v) {
    double read = -1.25;
    std::string t = realtext(v);
    ASSERT_TRUE(readfloatword(t.c_str(), &read)) << t;
    double back = realreadback(v);
    ASSERT_EQ(std::memcmp(&read, &back, sizeof read), 0) << t << " " << back;
  };
  for (double v : {0.0, -0.0, 1e-16, -1e-16, 5e-16, 4.9999999999999996e-16, 0.1, 0.3, 7.9999999999999995,
                   7.999999999999999, 8.0, -8.0, std::nextafter(8.0, 0.0), 0.9999999999999996, -0.9999999999999996,
                   1e-300, 5e-324, 123456.789, 9007199254740993.0, 1e300})
    check(v);
  std::mt19937_64 g(2026);
  for (int i = 0; i < 300000; ++i) {
    // The shift leaves 53 bits, which a double holds exactly, and the scaling then spreads the
    // values from below 2^53 down to tiny fractions.
    double v = std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 110));
    check(g() % 2 ? -v : v);
    // A failed ASSERT inside check leaves only the lambda, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(std::isinf(realreadback(HUGE_VAL)));
  EXPECT_TRUE(std::isnan(realreadback(std::nan(""))));
}
