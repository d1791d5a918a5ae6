// Numbers as text: classification, readers, writers and small arithmetic
// helpers shared by every command. All texts are 8-bit, NUL-terminated;
// character classes are ASCII. Routines never raise errors: they answer 0,
// null, the empty text or their input as documented per routine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct vormaInterp;

// ---- Classification (1 or 0; "blanks" are spaces and tabs) ----

// Optional sign (followed by a digit or point), digits, at most one point,
// at least one digit, after leading blanks; trailing blanks disqualify.
int isnumstr(const char* s);
// Digits with an optional leading sign, after leading blanks.
int isintstr(const char* s);
// The decimal-real test: one optional sign, digits and exactly one point,
// at least one digit, no exponent.
int isfloatstr(const char* s);
// Only digits, '+', '-', '.', fewer than two points after the first char.
int isnumchars(const char* s);
// 0 not a number, 1 integer, 2 real.
int numkind(const char* s);
int isoctstr(const char* s);
int isbinstr(const char* s);
int ishexstr(const char* s);
int ishexdigits(const char* s);
int ishexchar(int c);
// Mantissa characters, e or E, then at least one exponent character.
int isexpstr(const char* s);

// ---- Reading ----

// Prefixed integer literal ("0x", "&h", "0b", "&b", "0o") or decimal.
// Sets *result (0 first); answers 1 for '&' with another letter, else 0.
int parseint64(vormaInterp* interp, const char* s, int64_t* result);
uint64_t parsehex64(const char* s);
int32_t parsehex(const char* s);
uint64_t parsebin64(const char* s);
int64_t parseoctal64(const char* s);
uint64_t parsebase(const char* s, int32_t base);
int32_t octescape(const char* s, int32_t* count);
int32_t hexdigitval(int c);
int32_t parsehexbyte(const char* s, int32_t* count);
int32_t hexpairtobyte(const char* pair);
char* hextobytes(const char* s, char* out, int32_t size);

// The standard decimal reading of a word: leading whitespace, one sign,
// digits up to the first other character; no digits give 0; no overflow
// check (the 32-bit reading keeps the low 32 bits, the 64-bit one wraps).
int32_t readint32(const char* s);
int64_t readint64(const char* s);
// The 32-bit prefixed reading: "0x"/"&h" (any case) as parsehex, "0b"/"&b"
// (any case) and "0o" (exact case) by the 64-bit readers, each cut to its
// low 32 bits as a signed number; every other text is decimal 64-bit.
int64_t readprefixed32(const char* s);
// A word that is nothing but an optional minus and 1 to 19 decimal digits
// of a magnitude below 2^63, the common operand: *v gets its value, which
// every reading above agrees on.
// The digits from p on read into r, which holds the value of those from
// first to p; false at another character, past 19 digits (where r wraps) or
// past 2^63-1.
inline bool readplaindigits(const char* first, const char* p, uint64_t& r) {
  for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned('0')) <= 9; ++p) r = r * 10 + d;
  return !*p && p - first <= 19 && r <= uint64_t(INT64_MAX);
}
inline bool readplainint(const char* s, int64_t* v) {
  unsigned d0 = static_cast<unsigned char>(s[0]) - unsigned('0');
  unsigned d1;
  uint64_t r;
  if (d0 <= 9) {
    d1 = static_cast<unsigned char>(s[1]) - unsigned('0');
    // One and two digits, the usual counters, leave before the loop.
    if (d1 > 9) {
      if (s[1]) return false;
      *v = d0;
      return true;
    }
    r = d0 * 10 + d1;
    if (s[2] && !readplaindigits(s, s + 2, r)) return false;
    *v = static_cast<int64_t>(r);
    return true;
  }
  if (s[0] != '-') return false;
  d1 = static_cast<unsigned char>(s[1]) - unsigned('0');
  if (d1 > 9) return false;
  r = d1;
  if (!readplaindigits(s + 1, s + 2, r)) return false;
  *v = -static_cast<int64_t>(r);
  return true;
}
// Leading-prefix decimal real (sign, digits, point, exponent); no
// hexadecimal, inf or nan forms. No number gives 0. *end (when given)
// receives the number of characters read.
double readreal(const char* s, size_t* end = nullptr);
// One pass of both: answers isfloatstr(s) and, when it is 1 and value is
// not null, stores readreal(s) in *value.
int readfloatword(const char* s, double* value);
// What readfloatword stores for the real word of a sign, whole_len digits
// worth whole, a point and frac_len digits worth frac (either count may be
// 0, not both; a value is used only for at most 19 digits), where that is
// told without the text: true with *value set, else false.
bool readrealparts(bool negative, uint64_t whole, int32_t whole_len, uint64_t frac, int32_t frac_len, double* value);

// ---- Writing ----

// Signed 32-bit value in base 2..32 (digits 0-9a-v); empty text when the
// base is out of range or size < 32. Returns buf.
char* inttostr(int32_t value, char* buf, int32_t size, int32_t base);
// New heap text (free with free/freestr): base 2..16, upper case, zero
// padded to width (at most 65); null for another base.
char* u64tobase(uint64_t value, int32_t base, int32_t width);
// First n binary digits, most significant first; out holds n+1 bytes.
char* u64tobin(uint64_t value, char* out, int32_t n);
// New heap text: octal digits, "0o" in front when prefix is set.
char* formatoctal64(uint64_t value, int32_t prefix);
// Two upper-case hex digits in a static buffer.
const char* bytetohex(uint8_t b);
char* bytestohex(const uint8_t* bytes, int32_t n, char* out, int32_t max);
// Digit grouping; out holds 256 bytes. Answers out, or null when the
// grouped integer part would exceed 100 characters.
char* formatgrouped(const char* s, char* out, int32_t decimals, char sep, int32_t n, int32_t signflag);
char* formatgroupedstatic(const char* s, int32_t decimals, char sep, int32_t n, int32_t signflag);
char* formatintgrouped(int32_t value, int32_t decimals, char sep, int32_t n, int32_t signflag);

// The number texts of results: integers in decimal, reals as "%.15f".
std::string int64text(int64_t v);
std::string realtext(double v);
void appendint64(std::string& out, int64_t v);
void appendreal(std::string& out, double v);
// What reading the text appendreal writes for v gives back (v itself when
// not finite, where the text is no decimal number).
double realreadback(double v);
// appendreal, answering realreadback(v), the parts of the text worked out once.
double appendrealread(std::string& out, double v);

// ---- Arithmetic helpers ----

double roundto(double x, int32_t places);
double fracpart(double x);
double intpart(double x);
int32_t dsign(double x);
int64_t dtrunc(double x);
double square(double x);
double dabs(double x);
int32_t decimalcount(double x);

struct BigProduct {
  int64_t whole = 0;
  int64_t fraction = 0;  // the fraction's digits, leading zeros in `fraction_digits`
  int32_t fraction_digits = 0;  // digit count of the fraction (keeps 0.05 as .05)
};
// Exact integer part and fraction of a * b for operands whose floating
// product loses integer digits. Answers 1 with the pair filled, 0 (pair
// 0, 0) when the product does not fit a signed 64-bit integer part.
int32_t bigmul(double a, double b, BigProduct* pair);
// "WHOLE.FRACTION" with the fraction zero-padded to its digit count.
std::string bigmultext(const BigProduct& pair);

int64_t pow64(int64_t base, int64_t exponent);
int64_t abs64(int64_t v);
void swap64(int64_t* a, int64_t* b);
uint64_t fib64(int32_t n);
uint64_t fibtable(int32_t n);
uint64_t fibrecursive(int32_t n);
uint8_t reversebits8(uint8_t v);
uint16_t reversebits16(uint16_t v);
uint32_t reversebits32(uint32_t v);
uint64_t reversebits64(uint64_t v);
