/*
 * Tests, reads and writes numbers as text, and adds a few numeric helpers. The classifiers walk a
 * string once and answer 0 for null. The readers skip a prefix or sign and gather digits; reals go
 * through a Digits record, which digits_value turns into a double by exact integer arithmetic
 * where it can and by the library's general reading otherwise. The writers build digits backwards
 * from the end of a local buffer, and reals below 2^63 in magnitude are split by fixed15_parts
 * into a whole part and 15 decimals. Some results are allocated for the caller to free, and others
 * live in static buffers that the next call overwrites.
 */
#include "incw/numtext.h"

#include <charconv>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
// The C runtime's whitespace for number conversions.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool sign(char c) { return c == '+' || c == '-'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

const char* skipblanks(const char* s) {
  while (blank(*s)) ++s;
  return s;
}

// Skips one two-character prefix: `first` then `letter` in either case.
const char* skipprefix(const char* s, char first, char letter) {
  // s[1] is read only when s[0] matched a nonzero character, so the test never goes past the
  // terminator.
  return s[0] == first && upper(s[1]) == letter ? s + 2 : s;
}

// One "0x" or "&h" prefix after leading blanks.
const char* skiphexprefix(const char* s) {
  // Only one prefix is taken: after "0x" a following "&h" is left in place and ends the digits.
  s = skipblanks(s);
  const char* t = skipprefix(s, '0', 'X');
  return t != s ? t : skipprefix(s, '&', 'H');
}

// x86 conversion semantics: values that do not fit give the minimum.
int64_t trunc64(double x) {
  // Written as a negated range so that NaN, which fails both comparisons, gets the minimum too.
  // The cast is undefined outside this range.
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// Decimal digits of an unsigned value, written backwards from `end`.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits a step, and the 32-bit divisions once the number fits them.
char* utoa_back(uint64_t v, char* end) {
  // Each pass writes exactly eight digits, keeping inner zeros. 12345678901 leaves v = 123 and
  // writes 45678901 as the pairs 01, 89, 67, 45. Nothing terminates the text, and up to 20 bytes
  // before end must be free.
  while (v >= 100000000) {
    uint32_t low = static_cast<uint32_t>(v % 100000000);
    v /= 100000000;
    for (int i = 0; i < 4; ++i) {
      end -= 2;
      std::memcpy(end, kPairs + 2 * (low % 100), 2);
      low /= 100;
    }
  }
  uint32_t w = static_cast<uint32_t>(v);
  while (w >= 100) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * (w % 100), 2);
    w /= 100;
  }
  // The leading one or two digits are handled apart so that no leading zero appears; a value of 0
  // ends up as the single digit 0.
  if (w >= 10) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * w, 2);
  } else {
    *--end = static_cast<char>('0' + w);
  }
  return end;
}

const char kUpperDigits[] = "0123456789ABCDEF";

}  // namespace

// ---- Classification ----

int isnumstr(const char* s) {
  // Accepts leading blanks, one sign, digits and at most one point, with at least one digit: "-.5"
  // and "5." pass, while "." and "5 " fail.
  if (!s) return 0;
  s = skipblanks(s);
  if (!*s) return 0;
  if (sign(*s)) {
    if (!digit(s[1]) && s[1] != '.') return 0;
    ++s;
  }
  int digits = 0, points = 0;
  for (; *s; ++s) {
    if (digit(*s))
      ++digits;
    else if (*s == '.' && ++points <= 1)
      continue;
    else
      return 0;
  }
  return digits > 0;
}

int isintstr(const char* s) {
  if (!s) return 0;
  s = skipblanks(s);
  if (sign(*s)) ++s;
  // Tested after the sign, so a lone "+" or an empty string is not a number.
  if (!*s) return 0;
  for (; *s; ++s)
    if (!digit(*s)) return 0;
  return 1;
}

int isfloatstr(const char* s) {
  if (!s) return 0;
  // Unlike isnumstr and isintstr, no leading blanks are skipped, and the point is required: "5."
  // and ".5" pass, "5" does not.
  if (sign(*s)) ++s;
  int digits = 0, points = 0;
  for (; *s; ++s) {
    if (digit(*s))
      ++digits;
    else if (*s == '.')
      ++points;
    else
      return 0;
  }
  return points == 1 && digits > 0;
}

int isnumchars(const char* s) {
  if (!s) return 0;
  int points = 0;
  for (const char* p = s; *p; ++p) {
    if (!digit(*p) && !sign(*p) && *p != '.') return 0;
    if (*p == '.' && p != s) ++points;
  }
  return points < 2;
}

int numkind(const char* s) {
  if (!s) return 0;
  s = skipblanks(s);
  if (sign(*s)) ++s;
  int points = 0;
  if (*s == '.') {
    ++points;
    ++s;
  }
  if (!digit(*s)) return 0;
  ++s;
  // The test of *s comes first because strchr also finds the set's own terminator, which would
  // make a string that ends here look like a prefix letter.
  if (*s && std::strchr("boxXr", *s) && digit(s[1])) return 1;
  for (; *s; ++s) {
    if (*s == '.')
      ++points;
    else if (!digit(*s))
      return 0;
  }
  return points == 1 ? 2 : 1;
}

static int allin(const char* s, const char* set) {
  if (!s) return 0;
  // An empty string passes, since no character fails the test; ishexdigits behaves the same way.
  for (; *s; ++s)
    if (!std::strchr(set, *s)) return 0;
  return 1;
}

int isoctstr(const char* s) { return allin(s, "01234567"); }
int isbinstr(const char* s) { return allin(s, "01"); }
int ishexstr(const char* s) { return ishexdigits(s); }

int ishexdigits(const char* s) {
  if (!s) return 0;
  for (; *s; ++s)
    if (!ishexchar(static_cast<unsigned char>(*s))) return 0;
  return 1;
}

int ishexchar(int c) { return hexdigitval(c) >= 0; }

int isexpstr(const char* s) {
  if (!s) return 0;
  // The characters on both sides of the e are checked only for belonging to this set, not for
  // their order; at least one must follow the e.
  auto numchar = [](char c) { return digit(c) || sign(c) || c == '.'; };
  while (numchar(*s)) ++s;
  if (*s != 'e' && *s != 'E') return 0;
  ++s;
  if (!*s) return 0;
  for (; *s; ++s)
    if (!numchar(*s)) return 0;
  return 1;
}

// ---- Reading ----

int parseint64(vormaInterp*, const char* s, int64_t* result) {
  // Stored before anything is parsed, so a null text or an unknown & prefix leaves 0 in the
  // result. The return value is 1 only for that unknown prefix.
  if (result) *result = 0;
  if (!s) return 0;
  int64_t v = 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    v = static_cast<int64_t>(parsehex64(s));
  else if (s[0] == '0' && (s[1] == 'b' || s[1] == 'B'))
    v = static_cast<int64_t>(parsebin64(s));
  else if (s[0] == '0' && (s[1] == 'o' || s[1] == 'O'))
    v = parseoctal64(s);
  else if (s[0] == '&' && (s[1] == 'h' || s[1] == 'H'))
    v = static_cast<int64_t>(parsehex64(s));
  else if (s[0] == '&' && (s[1] == 'b' || s[1] == 'B'))
    v = static_cast<int64_t>(parsebin64(s));
  else if (s[0] == '&')
    return 1;
  else
    v = readint64(s);
  if (result) *result = v;
  return 0;
}

int64_t readprefixed32(const char* s) {
  if (!s) return 0;
  // Keeps the low 32 bits and extends their sign: 32 binary ones give -1, not 4294967295.
  auto low32 = [](uint64_t v) { return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v))); };
  char kind = (s[0] == '0' || s[0] == '&') ? upper(s[1]) : 0;
  if (kind == 'X' || kind == 'H') {
    // Pairs X with 0 and H with &. A mixed form such as "0h" falls through to readint64, which
    // reads its leading 0.
    if ((kind == 'X') == (s[0] == '0')) return parsehex(s);
  } else if (kind == 'B') {
    return low32(parsebin64(s));
  } else if (s[0] == '0' && s[1] == 'o') {
    return low32(static_cast<uint64_t>(parseoctal64(s)));
  }
  return readint64(s);
}

uint64_t parsehex64(const char* s) {
  if (!s) return 0;
  s = skiphexprefix(s);
  uint64_t v = 0;
  int n = 0;
  // Stops at the first character that isn't a hex digit, so trailing text is ignored: "0x1Fz"
  // gives 31.
  for (int d; (d = hexdigitval(static_cast<unsigned char>(*s))) >= 0; ++s, ++n)
    v = (v << 4) | static_cast<uint64_t>(d);
  // The count includes leading zeros: 17 digits give 0 even when the value itself would fit.
  return n > 16 ? 0 : v;
}

int32_t parsehex(const char* s) {
  if (!s) return 0;
  s = skiphexprefix(s);
  size_t n = std::strlen(s);
  // Only the first 8 characters after the prefix are looked at, and each of them must be a hex
  // digit, otherwise the result is 0.
  if (n > 8) n = 8;
  int32_t acc = 0;
  for (size_t i = 0; i < n; ++i) {
    int d = hexdigitval(static_cast<unsigned char>(s[i]));
    if (d < 0) return 0;
    // A digit's place depends on how many are read: in "1F" the 1 is shifted by 4 and the F by 0,
    // giving 31.
    int32_t placed = static_cast<int32_t>(static_cast<uint32_t>(d) << (4 * (n - 1 - i)));
    // A leading digit of 8 or more in the eighth place would set the sign bit, so "80000000" gives
    // 0 and the sum below can't overflow.
    if (placed < 0) return 0;
    acc += placed;
  }
  return acc;
}

uint64_t parsebin64(const char* s) {
  if (!s) return 0;
  const char* t = skipprefix(s, '0', 'B');
  s = t != s ? t : skipprefix(s, '&', 'B');
  uint64_t v = 0;
  int n = 0;
  for (; *s; ++s, ++n) {
    // Stricter than the hex and octal readers: one foreign character anywhere makes the whole
    // result 0.
    if (*s != '0' && *s != '1') return 0;
    v = (v << 1) | static_cast<uint64_t>(*s - '0');
  }
  // More digits than the value holds: no number, like an over-long hex run.
  return n > 64 ? 0 : v;
}

int64_t parseoctal64(const char* s) {
  if (!s) return 0;
  s = skipprefix(skipblanks(s), '0', 'O');
  uint64_t v = 0;
  for (int n = 0; n < 41 && *s >= '0' && *s <= '7'; ++s, ++n)
    v = (v << 3) | static_cast<uint64_t>(*s - '0');
  return static_cast<int64_t>(v);
}

uint64_t parsebase(const char* s, int32_t base) {
  if (!s || base < 2 || base > 16) return 0;
  // X is in the alphabet with the value 16, which is never below the base. Reading from the right,
  // it therefore stops the loop at a prefix: "0x1F" in base 16 adds 15 and 16, then ends at the x
  // with 31.
  static const char alphabet[] = "0123456789ABCDEFX";
  auto value = [](char c) -> int {
    // A zero character is excluded first, because strchr would find it at the end of the alphabet.
    const char* p = c ? std::strchr(alphabet, upper(c)) : nullptr;
    return p ? static_cast<int>(p - alphabet) : -1;
  };
  // Characters outside the alphabet are dropped from the right end, so "1F h" loses its "h" and
  // the blank before reading starts.
  size_t i = std::strlen(s);
  while (i > 0 && value(s[i - 1]) < 0) --i;
  uint64_t v = 0, place = 1;
  for (; i > 0; --i) {
    // A digit too large for the base also ends the reading, and what was gathered to its right is
    // kept: "21" in base 2 gives 1.
    int d = value(s[i - 1]);
    if (d < 0 || d >= base) break;
    v += static_cast<uint64_t>(d) * place;
    place *= static_cast<uint64_t>(base);
  }
  return v;
}

int32_t octescape(const char* s, int32_t* count) {
  int32_t v = 0, n = 0;
  if (s) {
    s = skipblanks(s);
    // Leading blanks are skipped but not included in count, which tells only the digits used.
    for (; n < 3 && s[n] >= '0' && s[n] <= '7'; ++n) v = v * 8 + (s[n] - '0');
  }
  if (count) *count = n;
  // Three octal digits reach 511, so the value is brought back to a byte: "777" gives 255.
  return v % 256;
}

int32_t hexdigitval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t parsehexbyte(const char* s, int32_t* count) {
  int32_t v = 0, n = 0;
  if (s) {
    // Takes at most two digits and stops at the first other character, the terminator included. A
    // count of 0 tells a missing number from a real zero.
    for (int d; n < 2 && (d = hexdigitval(static_cast<unsigned char>(s[n]))) >= 0; ++n) v = v * 16 + d;
  }
  if (count) *count = n;
  return v;
}

int32_t hexpairtobyte(const char* pair) {
  if (!pair) return 0;
  // As signed values, the terminator and bytes from 0x80 up are not positive, and either one makes
  // the whole pair 0. This also keeps zero away from strchr in val.
  signed char hi = static_cast<signed char>(pair[0]);
  if (hi <= 0) return 0;
  signed char lo = static_cast<signed char>(pair[1]);
  if (lo <= 0) return 0;
  auto val = [](char c) {
    const char* p = std::strchr(kUpperDigits, upper(c));
    // Another character that isn't a hex digit counts as 0 in its own half only: "G5" gives 5.
    return p ? static_cast<int32_t>(p - kUpperDigits) : 0;
  };
  return val(hi) * 16 + val(lo);
}

char* hextobytes(const char* s, char* out, int32_t size) {
  if (!s || !out) return out;
  size_t len = std::strlen(s);
  // Every converted byte and the terminator must fit the output.
  if (len < 2 || size < 0 || static_cast<size_t>(size) < (len + 1) / 2 + 1) return out;
  size_t j = 0;
  for (size_t i = 0; i < len; i += 2) {
    // An odd last digit becomes the high half of its byte: "ABC" gives the bytes AB and C0.
    char pair[2] = {s[i], i + 1 < len ? s[i + 1] : '0'};
    out[j++] = static_cast<char>(hexpairtobyte(pair));
  }
  out[j] = 0;
  return out;
}

// Keeps the low 32 bits of the 64-bit reading: "4294967297" gives 1.
int32_t readint32(const char* s) { return static_cast<int32_t>(static_cast<uint32_t>(readint64(s))); }

int64_t readint64(const char* s) {
  if (!s) return 0;
  while (space(*s)) ++s;
  bool neg = *s == '-';
  if (sign(*s)) ++s;
  uint64_t v = 0;
  // The unsigned subtraction turns characters below '0' into large numbers, so one comparison
  // rejects both sides. Too many digits wrap modulo 2^64 without a report.
  for (unsigned d; (d = static_cast<unsigned char>(*s) - unsigned('0')) <= 9; ++s) v = v * 10 + d;
  // The negation is done unsigned, so the digits of INT64_MIN come out right without signed
  // overflow.
  return static_cast<int64_t>(neg ? 0 - v : v);
}

namespace {

// The powers of ten a double holds exactly; 10^22 is the last of them, hence the limit of 22 in
// quick_quotient.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^19 is the largest power of ten that fits 64 bits, hence the limits of 19 in the code below.
constexpr uint64_t kPowers64[] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull,
                                  10000000000000000000ull};
constexpr uint64_t kTwo53 = uint64_t(1) << 53;

// The 64-bit quotient and the remainder of (high, low) / den, high < den.
uint64_t divide_128(uint64_t high, uint64_t low, uint64_t den, uint64_t* rest) {
#if defined(__x86_64__)
  uint64_t q, r;
  // divq faults when the quotient doesn't fit 64 bits, which is why high must be below den.
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(den));
  *rest = r;
  return q;
#else
  unsigned __int128 n = (static_cast<unsigned __int128>(high) << 64) | low;
  uint64_t q = static_cast<uint64_t>(n / den);
  *rest = static_cast<uint64_t>(n - static_cast<unsigned __int128>(q) * den);
  return q;
#endif
}

// w / 10^k correctly rounded to nearest-even, for w > 0 and 1 <= k <= 19:
// w is scaled so that the quotient has 63 or 64 bits, and the remainder
// decides the ties.
double divide_exact(uint64_t w, int32_t k) {
  uint64_t den = kPowers64[k];
  int wbits = 64 - __builtin_clzll(w), dbits = 64 - __builtin_clzll(den);
  // For 1 / 10: wbits is 1, dbits 4 and shift 66, and 2^66 / 10 is a quotient of 63 bits.
  int shift = 63 - wbits + dbits;  // 3 to 126; w * 2^shift < den * 2^64
  unsigned __int128 n = static_cast<unsigned __int128>(w) << shift;
  uint64_t rest = 0;
  uint64_t q = divide_128(static_cast<uint64_t>(n >> 64), static_cast<uint64_t>(n), den, &rest);
  // Leaves 53 bits for the mantissa whether the quotient has 64 bits or 63.
  int drop = q >> 63 ? 11 : 10;
  uint64_t mant = q >> drop;
  uint64_t low = q & ((uint64_t(1) << drop) - 1), half = uint64_t(1) << (drop - 1);
  // Rounds up above the half. At exactly half of the dropped bits, a nonzero remainder means the
  // true value lies above it; without one, the even mantissa wins.
  if (low > half || (low == half && (rest || (mant & 1)))) {
    // Rounding up can carry into a 54th bit; halving and raising drop keep the value and restore
    // the mantissa's range.
    if (++mant == kTwo53) mant >>= 1, ++drop;
  }
  // mant * 2^(drop - shift), mant in [2^52, 2^53): a normal number.
  uint64_t exponent = static_cast<uint64_t>(drop - shift + 52 + 1023);
  uint64_t bits = (exponent << 52) | (mant & (kTwo53 / 2 - 1));
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// w / 10^k exactly rounded when a quick way exists; false otherwise.
bool quick_quotient(uint64_t w, int32_t k, double* v) {
  if (!w) {
    *v = 0;
    return true;
  }
  if (!k) {
    // A whole number below 2^63 converts with one rounding.
    if (w >> 63) return false;
    *v = static_cast<double>(static_cast<int64_t>(w));
    return true;
  }
  // Both operands are held exactly in this range, so the division is the only operation that
  // rounds.
  if (w <= kTwo53 && k <= 22) {
    // Both exact: one rounding.
    *v = static_cast<double>(w) / kExactPowers[k];
    return true;
  }
  if (k > 19) return false;
  *v = divide_exact(w, k);
  return true;
}

// A decimal real's digits as read: before the point [start, whole_end),
// after it [frac, end); `value` holds them all as one integer, exact while
// there are at most 19 significant ones (those from the first nonzero).
struct Digits {
  const char* start;
  const char* whole_end;
  const char* frac;
  const char* end;
  uint64_t value = 0;
  int32_t significant = 0;
};

const char* take_digits(const char* p, uint64_t& value) {
  uint64_t v = value;
  // Adds to the value passed in, so a second call for the fraction continues the same integer.
  // Beyond 19 significant digits it may wrap; digits_value then leaves the value unused.
  for (unsigned x; (x = static_cast<unsigned>(*p - '0')) <= 9; ++p) v = v * 10 + x;
  value = v;
  return p;
}

// Reads sign-less digits, an optional point and digits at p into d;
// answers where the reading stopped.
const char* read_digits(const char* p, Digits& d) {
  d.start = p;
  while (*p == '0') ++p;
  const char* first = p;  // the first significant digit, when before the point
  p = take_digits(p, d.value);
  d.whole_end = d.frac = p;
  d.significant = static_cast<int32_t>(p - first);
  if (*p == '.') {
    d.frac = ++p;
    // With nothing but zeros before the point, zeros after it aren't significant either: "0.0012"
    // counts 2 digits. They still lie between frac and end and so count towards the scale.
    if (!d.value)
      while (*p == '0') ++p;
    first = p;
    p = take_digits(p, d.value);
    d.significant += static_cast<int32_t>(p - first);
  }
  d.end = p;
  return p;
}

// Catches an empty text and a lone point, which otherwise would read as 0.
bool no_digits(const Digits& d) { return d.whole_end == d.start && d.end == d.frac; }

// The value of d: the quick ways, else the general reading.
double digits_value(const Digits& d) {
  double v = 0;
  // Every digit after the point scales the value: "12.50" is 1250 / 10^2.
  int32_t k = static_cast<int32_t>(d.end - d.frac);
  if (d.significant <= 19 && quick_quotient(d.value, k, &v)) return v;
  if (d.significant > 19) {
    // Trailing zeros of the fraction may bring the digits within reach.
    const char* e = d.end;
    while (e > d.frac && e[-1] == '0') --e;
    uint64_t w = 0;
    int32_t significant = 0;
    // The integer is gathered again up to e, as d.value includes the dropped zeros. For
    // "0.50000000000000000000", with 20 significant digits, w is 5 and the scale 1.
    for (const char* f = d.start; f < e; ++f) {
      if (*f == '.') continue;
      unsigned x = static_cast<unsigned>(*f - '0');
      significant += significant || x;
      w = w * 10 + x;
    }
    if (significant <= 19 && quick_quotient(w, static_cast<int32_t>(e - d.frac), &v)) return v;
  }
  // from_chars leaves v unchanged when the result is out of range, so the value has to come from
  // strtod.
  auto r = std::from_chars(d.start, d.end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero, as the C runtime answers.
    std::string copy(d.start, d.end);
    v = std::strtod(copy.c_str(), nullptr);
  }
  return v;
}

}  // namespace

double readreal(const char* s, size_t* end) {
  if (end) *end = 0;
  if (!s) return 0;
  const char* p = s;
  while (space(*p)) ++p;
  bool neg = *p == '-';
  if (sign(*p)) ++p;
  Digits d;
  p = read_digits(p, d);
  // Returns with *end still 0, which is how a caller sees that nothing was read.
  if (no_digits(d)) return 0;
  double v = 0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (sign(*e)) ++e;
    // The exponent is taken only when it has a digit: "2e" and "2e+" read as 2, and *end points at
    // the e.
    if (digit(*e)) {
      while (digit(*e)) ++e;
      p = e;
    }
  }
  if (p == d.end) {
    v = digits_value(d);
  } else {
    // An exponent: the general reading.
    auto r = std::from_chars(d.start, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      std::string copy(d.start, p);
      v = std::strtod(copy.c_str(), nullptr);
    }
  }
  if (end) *end = static_cast<size_t>(p - s);
  // The sign is applied last, so "-0" gives a negative zero.
  return neg ? -v : v;
}

int readfloatword(const char* s, double* value) {
  if (!s) return 0;
  const char* p = s;
  bool neg = *p == '-';
  if (sign(*p)) ++p;
  Digits d;
  p = read_digits(p, d);
  // The whole text must be used up and a point must be there: "1.5" is accepted, "15", "1.5x" and
  // "." are not.
  if (*p || d.frac == d.whole_end || no_digits(d)) return 0;
  if (value) {
    double v = digits_value(d);
    *value = neg ? -v : v;
  }
  return 1;
}

bool readrealparts(bool negative, uint64_t whole, int32_t whole_len, uint64_t frac, int32_t frac_len, double* value) {
  if (whole_len > 19 || frac_len > 19 || whole_len + frac_len == 0) return false;
  // At most 19 significant digits, as read_digits counts them: then the
  // digits make one exact integer.
  if (whole && whole >= kPowers64[19 - frac_len]) return false;
  double v = 0;
  if (!quick_quotient(whole * kPowers64[frac_len] + frac, frac_len, &v)) return false;
  *value = negative ? -v : v;
  return true;
}

// ---- Writing ----

char* inttostr(int32_t value, char* buf, int32_t size, int32_t base) {
  if (!buf || size < 1) return buf;
  buf[0] = 0;
  // The buffer must have at least 32 bytes whatever the value; otherwise, or for a base outside 2
  // to 32, the text stays empty.
  if (base < 2 || base > 32 || size < 32) return buf;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  char tmp[40];
  char* p = tmp + sizeof tmp;
  *--p = 0;
  // Negating as unsigned also covers INT32_MIN, whose magnitude doesn't fit int32_t.
  uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--p = digits[u % static_cast<uint32_t>(base)];
    u /= static_cast<uint32_t>(base);
  } while (u);
  if (value < 0) *--p = '-';
  size_t n = static_cast<size_t>(tmp + sizeof tmp - p);  // terminator included
  // Base 2 can need 34 bytes with sign and terminator; a text that doesn't fit is left out
  // entirely, never cut.
  if (n <= static_cast<size_t>(size)) std::memcpy(buf, p, n);
  return buf;
}

char* u64tobase(uint64_t value, int32_t base, int32_t width) {
  if (base < 2 || base > 16) return nullptr;
  if (width > 65) width = 65;
  // Room for 64 binary digits; the terminator goes straight into the allocated copy.
  char tmp[66];
  char* p = tmp + sizeof tmp;
  do {
    *--p = kUpperDigits[value % static_cast<uint64_t>(base)];
    value /= static_cast<uint64_t>(base);
  } while (value);
  size_t n = static_cast<size_t>(tmp + sizeof tmp - p);
  // width is a minimum: shorter numbers get leading zeros, longer ones keep all their digits. The
  // caller frees the result.
  size_t total = width > 0 && static_cast<size_t>(width) > n ? static_cast<size_t>(width) : n;
  char* out = static_cast<char*>(std::malloc(total + 1));
  if (!out) return nullptr;
  std::memset(out, '0', total - n);
  std::memcpy(out + total - n, p, n);
  out[total] = 0;
  return out;
}

char* u64tobin(uint64_t value, char* out, int32_t n) {
  if (!out) return out;
  if (n > 64) n = 64;
  int32_t i = 0;
  // Starts at bit 63, so n selects the topmost bits: with n = 8 the value 5 gives "00000000". out
  // needs n + 1 bytes.
  for (; i < n; ++i) out[i] = (value >> (63 - i)) & 1 ? '1' : '0';
  out[i > 0 ? i : 0] = 0;
  return out;
}

char* formatoctal64(uint64_t value, int32_t prefix) {
  // 22 octal digits, the two prefix characters and the terminator take 25 bytes.
  char tmp[26];
  char* p = tmp + sizeof tmp;
  *--p = 0;
  do {
    *--p = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value);
  if (prefix) {
    *--p = 'o';
    *--p = '0';
  }
  return strdup(p);
}

const char* bytetohex(uint8_t b) {
  static char buf[3];
  buf[0] = kUpperDigits[b >> 4];
  buf[1] = kUpperDigits[b & 15];
  buf[2] = 0;
  return buf;
}

char* bytestohex(const uint8_t* bytes, int32_t n, char* out, int32_t max) {
  if (!bytes || !out || n < 1 || max < 1) return out;
  // max counts input bytes, not characters, so out must hold 2 * max + 1.
  int32_t count = n < max ? n : max;
  for (int32_t i = 0; i < count; ++i) {
    out[2 * i] = kUpperDigits[bytes[i] >> 4];
    out[2 * i + 1] = kUpperDigits[bytes[i] & 15];
  }
  out[2 * count] = 0;
  return out;
}

char* formatgrouped(const char* s, char* out, int32_t decimals, char sep, int32_t n, int32_t signflag) {
  if (!out) return out;
  const size_t kOut = 256, kIntMax = 100;
  // out must be 256 bytes long whatever the text, since all of it is cleared. The clearing also
  // supplies the terminator for the copy at the end.
  std::memset(out, 0, kOut);
  if (!s || !*s || n < 1 || !*skipblanks(s)) return out;
  if (decimals < 0) decimals = 0;
  std::string work;
  if (signflag) {
    const char* t = skipblanks(s);
    if (!sign(*t)) work = "+";
    work += t;
  } else {
    work = s;
  }
  size_t point = work.find('.');
  std::string whole = work.substr(0, point == std::string::npos ? work.size() : point);
  if (whole.size() > kIntMax) whole.resize(kIntMax);
  size_t b = 0, e = whole.size();
  while (b < e && blank(whole[b])) ++b;
  while (e > b && blank(whole[e - 1])) --e;
  whole = whole.substr(b, e - b);
  bool signed_part = !whole.empty() && sign(whole[0]);
  // The sign isn't a digit: "-123" has three and stays ungrouped with n = 3.
  size_t count = whole.size() - (signed_part ? 1 : 0);
  // The point and at most `decimals` digits after it.
  std::string tail;
  if (point != std::string::npos) tail = work.substr(point, 1 + static_cast<size_t>(decimals));
  std::string result;
  if (count <= static_cast<size_t>(n)) {
    // Nothing to group, so the text keeps its blanks and only the decimals are cut.
    result = point == std::string::npos ? work : work.substr(0, point) + tail;
  } else {
    std::string grouped;
    size_t run = 0;
    // Builds the groups from the right, so the text is backwards until it is assigned in reverse.
    // "1234567" with n = 3 gathers 765,432,1 and becomes 1,234,567. The sign is added last for the
    // same reason.
    for (size_t i = whole.size(); i > (signed_part ? 1u : 0u); --i) {
      if (run && run % static_cast<size_t>(n) == 0) grouped += sep;
      grouped += whole[i - 1];
      ++run;
    }
    if (signed_part) grouped += whole[0];
    // Separators count towards the limit of 100; past it the answer is null, with out already
    // cleared.
    if (grouped.size() > kIntMax) return nullptr;
    result.assign(grouped.rbegin(), grouped.rend());
    result += tail;
  }
  std::memcpy(out, result.data(), result.size() < kOut ? result.size() : kOut - 1);
  return out;
}

char* formatgroupedstatic(const char* s, int32_t decimals, char sep, int32_t n, int32_t signflag) {
  static char buf[256];
  return formatgrouped(s, buf, decimals, sep, n, signflag);
}

char* formatintgrouped(int32_t value, int32_t decimals, char sep, int32_t n, int32_t signflag) {
  return formatgroupedstatic(int64text(value).c_str(), decimals, sep, n, signflag);
}

void appendint64(std::string& out, int64_t v) {
  char tmp[24];
  char* end = tmp + sizeof tmp;
  // Unsigned negation gives INT64_MIN its magnitude of 2^63, which has no int64_t form.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char* p = utoa_back(u, end);
  if (v < 0) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

std::string int64text(int64_t v) {
  std::string s;
  appendint64(s, v);
  return s;
}

namespace {

constexpr uint64_t kFraction15 = 1000000000000000ull;


// The integer part of |v| and its fraction's 15 digits rounded half to even
// as the C runtime rounds, from v's exact binary value; |v| below 2^63.
void fixed15_parts(double v, uint64_t& whole, uint64_t& fraction) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  // Normal numbers have an implied top bit. Subnormals lack it and use the same scale as exponent
  // 1.
  if (biased) m |= uint64_t(1) << 52;
  else biased = 1;
  int e = biased - 1075;  // v = m * 2^e
  whole = 0;
  fraction = 0;
  if (e >= 0) {
    // |v| below 2^63 keeps e at 10 or less, so no bits are shifted out.
    whole = m << e;
  } else {
    int k = -e;
    uint64_t f = m;
    // From 64 on the whole part is 0, and a 64-bit shift by k would be undefined.
    if (k < 64) {
      whole = m >> k;
      f = m & ((uint64_t(1) << k) - 1);
    }
    // f * 10^15 < 2^103: beyond 127 bits of scale the fraction rounds to 0.
    if (k < 128) {
      unsigned __int128 scaled = static_cast<unsigned __int128>(f) * kFraction15;
      // For 0.5, k is 53 and f is 2^52, so the fraction is 500000000000000 and nothing remains to
      // round.
      fraction = static_cast<uint64_t>(scaled >> k);
      unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << k) - 1);
      unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
      if (rest > half || (rest == half && (fraction & 1))) ++fraction;
      // Rounding up from all nines carries into the whole part; the fraction must stay at 15
      // digits for write_fixed15.
      if (fraction == kFraction15) fraction = 0, ++whole;
    }
  }
}

// What reading the text of v's parts gives: below 8 * 10^15 < 2^53 the
// digits and the divisor are exact, so one rounding, as the reading makes.
double parts_value(double v, uint64_t whole, uint64_t fraction) {
  double r = static_cast<double>(whole * kFraction15 + fraction) / 1e15;
  return std::signbit(v) ? -r : r;
}

// The eight decimal digits of v (below 10^8) at p, all at once: each half
// of four digits in its own 32 bits, split into pairs, the pairs into
// digits, by multiplications that divide exactly in that range.
void write8digits(char* p, uint32_t v) {
  // For 12345678 the low half holds 1234 and the high half 5678, so that the leading digits get
  // the lower addresses in little-endian order.
  uint64_t x = (v / 10000) | static_cast<uint64_t>(v % 10000) << 32;
  // 10486 / 2^20 stands in for 1 / 100: 1234 gives 12, and the next line puts the remaining 34
  // into the upper 16 bits.
  uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  x = q | (x - q * 100) << 16;
  // 103 / 2^10 does the same for 1 / 10: 12 gives 1, with the remaining 2 moved to the next byte.
  q = ((x * 103) >> 10) & 0x000F000F000F000Full;
  x = q | (x - q * 10) << 8;
  x += 0x3030303030303030ull;
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(p, &x, 8);
}

// "%.15f" of v from its parts.
void write_fixed15(std::string& out, double v, uint64_t whole, uint64_t fraction) {
  char tmp[48];
  char* end = tmp + sizeof tmp;
  // The 15 digits as 7 and 8; the 7 written as 8 with a leading zero where
  // the point goes.
  write8digits(end - 8, static_cast<uint32_t>(fraction % 100000000));
  // The upper part is below 10^7, so its first character is a zero, and overwriting that with the
  // point loses nothing.
  write8digits(end - 16, static_cast<uint32_t>(fraction / 100000000));
  char* p = end - 16;
  *p = '.';
  p = utoa_back(whole, p);
  // signbit rather than v < 0, so that negative zero and small negatives that round to zero keep
  // their minus.
  if (std::signbit(v)) *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

// "%.15f" of a finite v below 2^63 in magnitude.
void append_fixed15(std::string& out, double v) {
  uint64_t whole, fraction;
  fixed15_parts(v, whole, fraction);
  write_fixed15(out, v, whole, fraction);
}

}  // namespace

void appendreal(std::string& out, double v) {
  if (std::fabs(v) < 9223372036854775808.0) {
    append_fixed15(out, v);
    return;
  }
  char tmp[64];
  // to_chars gives the same correctly rounded digits as "%.15f", several
  // times faster; every operator result with a point goes through here.
  if (std::isfinite(v) && std::fabs(v) < 1e30) {
    std::to_chars_result r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, 15);
    if (r.ec == std::errc()) {
      out.append(tmp, static_cast<size_t>(r.ptr - tmp));
      return;
    }
  }
  int n = std::snprintf(tmp, sizeof tmp, "%.15f", v);
  if (n < 0) return;
  // snprintf returns the full length even when it cut the text, so a longer number is printed
  // again, straight into the string. The extra byte holds the terminator and is then removed.
  if (static_cast<size_t>(n) < sizeof tmp) {
    out.append(tmp, static_cast<size_t>(n));
    return;
  }
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, "%.15f", v);
  out.resize(at + static_cast<size_t>(n));
}

double realreadback(double v) {
  // From 8 on, neighbouring doubles lie more than 1e-15 apart, so the
  // nearest double to a text within half of 1e-15 of v is v itself.
  if (!std::isfinite(v) || std::fabs(v) >= 8) return v;
  uint64_t whole, fraction;
  fixed15_parts(v, whole, fraction);
  return parts_value(v, whole, fraction);
}

double appendrealread(std::string& out, double v) {
  if (!(std::fabs(v) < 8)) {  // from 8 on, and not a number, v is its own reading
    appendreal(out, v);
    return v;
  }
  uint64_t whole, fraction;
  // One split serves both the text and the value returned, so the two agree and nothing has to be
  // parsed back.
  fixed15_parts(v, whole, fraction);
  write_fixed15(out, v, whole, fraction);
  return parts_value(v, whole, fraction);
}

std::string realtext(double v) {
  std::string s;
  appendreal(s, v);
  return s;
}

// ---- Arithmetic helpers ----

double roundto(double x, int32_t places) {
  // Returned as it is, which also keeps the sign of a negative zero.
  if (x == 0) return x;
  if (places < 0) places = 0;
  double m = std::pow(10.0, places);
  double p = x * m;
  if (!std::isfinite(p)) return x;  // too many places to change anything
  double ip = 0;
  double fp = std::modf(p, &ip);
  // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3 with places 0.
  if (std::fabs(fp) >= 0.5) ip += x < 0 ? -1 : 1;
  return ip / m;
}

double fracpart(double x) {
  // A 32-bit truncation cannot hold large magnitudes; the exact integer part
  // gives the same answer wherever that truncation holds.
  return x - std::trunc(x);
}

double intpart(double x) {
  double ip = 0;
  std::modf(x, &ip);
  return ip;
}

int32_t dsign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
int64_t dtrunc(double x) { return trunc64(x); }
double square(double x) { return x * x; }
double dabs(double x) { return std::fabs(x); }

int32_t decimalcount(double x) {
  std::string t = realtext(x);
  size_t i = 0;
  while (i < t.size() && (t[i] == '0' || t[i] == '.')) ++i;
  return static_cast<int32_t>(t.size() - i);
}

int32_t bigmul(double a, double b, BigProduct* pair) {
  if (!pair) return 0;
  *pair = BigProduct{};
  double ia = 0, ib = 0;
  double fa = std::modf(a, &ia), fb = std::modf(b, &ib);
  // Integer parts must be exact 64-bit values before they are multiplied.
  const double kLimit = 9223372036854775808.0;
  if (!(std::fabs(ia) < kLimit && std::fabs(ib) < kLimit)) return 0;
  int64_t r = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(ia), static_cast<int64_t>(ib), &r)) return 0;
  double carry = 0;
  // With a = ia + fa and b = ib + fb, these are the products besides ia * ib. For 2.5 * 3.5 the
  // whole part runs 6, 7, 8, 8 and the carry ends at 0.75.
  const double terms[3][2] = {{ia, fb}, {ib, fa}, {fa, fb}};
  for (const auto& t : terms) {
    double ip = 0;
    double v = t[0] * t[1] + carry;
    carry = std::modf(v, &ip);
    if (!(std::fabs(ip) < kLimit)) return 0;
    // Wholes go into r with an overflow check, while the fraction moves on to the next term.
    if (__builtin_add_overflow(r, static_cast<int64_t>(ip), &r)) return 0;
  }
  if (r < 0) return 0;
  int32_t k = decimalcount(carry);
  pair->whole = r;
  pair->fraction = trunc64(intpart(carry * std::pow(10.0, k)));
  pair->fraction_digits = k;
  return 1;
}

std::string bigmultext(const BigProduct& pair) {
  std::string s = int64text(pair.whole);
  s += '.';
  std::string f = int64text(pair.fraction);
  if (f.size() < static_cast<size_t>(pair.fraction_digits))
    s.append(static_cast<size_t>(pair.fraction_digits) - f.size(), '0');
  return s + f;
}

int64_t pow64(int64_t base, int64_t exponent) {
  if (exponent == 0) return 1;
  if (exponent < 0 || exponent == 1) return base;
  // Unsigned, so that overflow wraps modulo 2^64 instead of being undefined.
  uint64_t result = 1, b = static_cast<uint64_t>(base);
  for (uint64_t e = static_cast<uint64_t>(exponent); e; e >>= 1) {
    // Multiplies in the squares that match the exponent's set bits: 3^5 is 3 * 81, for the bits 1
    // and 4.
    if (e & 1) result *= b;
    b *= b;
  }
  return static_cast<int64_t>(result);
}

int64_t abs64(int64_t v) {
  // The positive counterpart doesn't fit 64 bits, so 0 is returned for it.
  if (v == INT64_MIN) return 0;
  return v < 0 ? -v : v;
}

void swap64(int64_t* a, int64_t* b) {
  if (!a || !b) return;
  int64_t t = *a;
  *a = *b;
  *b = t;
}

// F(n) by iteration in unsigned 64 bits (wrapping as a recursive sum would).
static uint64_t fibiterate(int32_t n) {
  if (n < 1) return 0;
  uint64_t a = 0, b = 1;
  // b holds F(i) at the start of each pass; for n = 1 the loop doesn't run and the answer is 1.
  for (int32_t i = 1; i < n; ++i) {
    uint64_t c = a + b;
    a = b;
    b = c;
  }
  return b;
}

uint64_t fib64(int32_t n) {
  // F(93) is the last Fibonacci number that fits 64 bits.
  if (n >= 94) return 0;
  return fibiterate(n);
}

uint64_t fibtable(int32_t n) {
  static const uint64_t table[81] = {
      0ull, 1ull, 1ull, 2ull, 3ull, 5ull, 8ull, 13ull, 21ull, 34ull, 55ull, 89ull, 144ull, 233ull, 377ull,
      610ull, 987ull, 1597ull, 2584ull, 4181ull, 6765ull, 10946ull, 17711ull, 28657ull, 46368ull, 75025ull,
      121393ull, 196418ull, 317811ull, 514229ull, 832040ull, 1346269ull, 2178309ull, 3524578ull, 5702887ull,
      9227465ull, 14930352ull, 24157817ull, 39088169ull, 63245986ull, 102334155ull, 165580141ull,
      267914296ull, 433494437ull, 701408733ull, 1134903170ull, 1836311903ull, 2971215073ull, 4807526976ull,
      7778742049ull, 12586269025ull, 20365011074ull, 32951280099ull, 53316291173ull, 86267571272ull,
      139583862445ull, 225851433717ull, 365435296162ull, 591286729879ull, 956722026041ull,
      1548008755920ull, 2504730781961ull, 4052739537881ull, 6557470319842ull, 10610209857723ull,
      17167680177565ull, 27777890035288ull, 44945570212853ull, 72723460248141ull, 117669030460994ull,
      190392490709135ull, 308061521170129ull, 498454011879264ull, 806515533049393ull,
      1304969544928657ull, 2111485077978050ull, 3416454622906707ull, 5527939700884757ull,
      8944394323791464ull, 14472334024676221ull, 23416728348467685ull};
  if (n < 0) return 0;
  if (n <= 80) return table[n];
  // Past the table the sum is iterated without fib64's limit, so from 94 on the result wraps.
  return fibrecursive(n);
}

uint64_t fibrecursive(int32_t n) { return fibiterate(n); }

// The byte's reversed bits end up at the top of the 32-bit result, so they are shifted back down:
// 0x01 gives 0x80.
uint8_t reversebits8(uint8_t v) { return static_cast<uint8_t>(reversebits32(v) >> 24); }
uint16_t reversebits16(uint16_t v) { return static_cast<uint16_t>(reversebits32(v) >> 16); }

uint32_t reversebits32(uint32_t v) {
  // Swaps neighbouring bits, then pairs, nibbles and bytes; the return swaps the two halves, which
  // completes the reversal.
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

uint64_t reversebits64(uint64_t v) {
  // Each half is reversed by itself and the two change places, since the lowest bit has to become
  // the highest.
  return (static_cast<uint64_t>(reversebits32(static_cast<uint32_t>(v))) << 32) |
         reversebits32(static_cast<uint32_t>(v >> 32));
}
