// scan: reads INPUT by FORMAT into variables. Every conversion is read here;
// no script text reaches a C library scan routine. A specifier that reaches
// a reader must be "%", an optional "*", an optional width, an optional size
// ("l", "ll", "I64") and its letter; anything else is refused.
#include "commands/values/scan.h"

#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/numtext.h"

namespace {

// Widths above this are refused, as format refuses them.
constexpr int64_t kMaxWidth = 100000;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int64_t read_count(const std::string& s, size_t& p) {
  int64_t v = 0;
  // Digits past the limit are still consumed but no longer added, so a long run cannot overflow:
  // "1000000" and anything longer simply ends above kMaxWidth, which plain_span refuses.
  for (; p < s.size() && digit(s[p]); ++p)
    if (v <= kMaxWidth) v = v * 10 + (s[p] - '0');
  return v;
}

// "%", "*"?, digits?, size?, letter: nothing else.
bool plain_span(const std::string& span) {
  // p moves over each optional part in turn. A size counts only when exactly one character follows
  // it, so "%lld" leaves p on the "d" and passes, while "%hd" or a lone "%" fails the last test.
  size_t p = 1;
  if (p < span.size() && span[p] == '*') ++p;
  if (read_count(span, p) > kMaxWidth) return false;
  if (span.compare(p, 2, "ll") == 0 && p + 3 == span.size()) p += 2;
  else if (span.compare(p, 3, "I64") == 0 && p + 4 == span.size()) p += 3;
  else if (span.compare(p, 1, "l") == 0 && p + 2 == span.size()) p += 1;
  return p + 1 == span.size();
}

// The size that makes a conversion 64-bit (d) or double precision (f, g).
bool wide_size(const std::string& span) {
  return span.find("ll") != std::string::npos || span.find("I64") != std::string::npos;
}
// A single "l" counts here but not in wide_size: "%lf" keeps double precision, while "%ld" still
// stores 32 bits.
bool has_size(const std::string& span) { return span.find('l') != std::string::npos || wide_size(span); }

int digit_value(char c, int base) {
  // 99 is above any base used here, so letters outside the base and non-digits fail the same test:
  // "8" in base 8 gives -1 and ends an octal number.
  int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
  return d < base ? d : -1;
}

// An integer of text[0..n) in the base (0: decimal, octal after "0",
// hexadecimal after "0x"); answers the characters read, 0 for no number.
size_t read_integer(const char* text, size_t n, int base, uint64_t* value) {
  size_t p = 0;
  bool neg = false;
  if (p < n && (text[p] == '+' || text[p] == '-')) neg = text[p++] == '-';
  // The prefix needs a hexadecimal digit behind it within n. "0x1F" in base 0 gives 31, but "0xg"
  // is read as the number 0 and stops before the "x".
  bool hex_prefix = p + 2 < n && text[p] == '0' && (text[p + 1] | 0x20) == 'x' && digit_value(text[p + 2], 16) >= 0;
  if (base == 0) base = hex_prefix ? 16 : (p < n && text[p] == '0') ? 8 : 10;
  if (base == 16 && hex_prefix) p += 2;
  size_t start = p;
  uint64_t v = 0;
  // Unsigned arithmetic wraps on overflow instead of being undefined; the sign is applied
  // afterwards in the same way. The value is written only when at least one digit was read.
  for (int d; p < n && (d = digit_value(text[p], base)) >= 0; ++p) v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  if (p == start) return 0;
  *value = neg ? 0 - v : v;
  return p;
}

// The state of one scan call: ip is the place in the input, var the next word to receive a value,
// count the conversions made.
struct Scan {
  vormaInterp* interp;
  int argc;
  char** argv;
  const char* in;
  size_t length;
  size_t ip = 0;
  // The words before it are the command, INPUT and FORMAT.
  int var = 3;
  int64_t count = 0;
  // What %n reports. It can run ahead of ip, since a literal of the format counts even when the
  // input does not match it.
  int64_t position = 0;
  bool done = false;  // a value found no variable and became the result

  void skip_blanks() {
    while (blank(in[ip])) ++ip, ++position;
  }
  void move(size_t n) {
    ip += n;
    position += static_cast<int64_t>(n);
  }
  // With no variable word left, the value becomes the command's result and done ends the loop:
  // "scan 42 %d" answers 42, not a count.
  void store(const std::string& v) {
    if (var < argc) {
      vormaSetVar(interp, argv[var++], v.c_str(), 0);
      return;
    }
    vormaSetResultStr(interp, v);
    done = true;
  }
  int exhausted(const std::string& span) { return queltError(interp, "%s: String exhausted at '%s'", argv[0], span.c_str()); }
  int invalid(const std::string& span) {
    return queltError(interp, "%s: Invalid format specifier '%s'", argv[0], span.c_str());
  }
};

std::string padded(const std::string& text, int64_t width) {
  return width > static_cast<int64_t>(text.size()) ? std::string(static_cast<size_t>(width) - text.size(), ' ') + text : text;
}

// f and g: the value as the span prints it; with a width W, W digits of
// width and W decimals, cut to W characters when the point lies within them.
std::string real_text(double v, const std::string& span, int64_t width) {
  if (width <= 0) return span.back() == 'g' ? strprintf("%g", v) : strprintf("%f", v);
  int w = static_cast<int>(width);
  // Width 4 prints 3.14159 as "3.1416", then the cut leaves "3.14". With width 2 the point sits on
  // the last place, so "3.14" is kept whole, as is a number whose integer part fills the width.
  std::string t = strprintf("%*.*f", w, w, v);
  size_t point = t.find('.');
  if (point != std::string::npos && point < static_cast<size_t>(w - 1)) t.resize(static_cast<size_t>(w));
  return t;
}

}  // namespace

size_t vormaFormatSpecLength(const char* fmt) {
  // The zero is tested first because strchr would also find the terminator of the set.
  const char* p = fmt + 1;
  while (*p && !std::strchr("%cdefgiosxnCSX", *p)) ++p;
  // A specifier cut off by the end of the format has no letter to include: "%5" gives 2, so the
  // caller never steps over the zero.
  return static_cast<size_t>(p - fmt) + (*p ? 1 : 0);
}

int64_t vormaScanWidth(const std::string& span) {
  size_t p = 1;
  if (p < span.size() && span[p] == '*') ++p;
  int64_t w = read_count(span, p);
  if ((p < span.size() && span[p] == '-') || span.find('.') != std::string::npos) return -1;
  return w;
}

std::string vormaScanSuppress(const std::string& span) {
  std::string s = span;
  size_t star = s.find('*');
  if (star != std::string::npos) s.erase(star, 1);
  return s;
}

size_t vormaTokenLength(const char* s) {
  // A newline does not end a token: "12", a newline and "3" together are four characters.
  size_t n = 0;
  while (s[n] && !blank(s[n])) ++n;
  return n;
}

int queltCommandScan(vormaInterp* interp, int argc, char** argv, void*) {
  Scan sc{interp, argc, argv, argv[1], std::strlen(argv[1])};
  const char* fmt = argv[2];
  sc.skip_blanks();
  for (size_t fp = 0; fmt[fp] && !sc.done;) {
    if (fmt[fp] != '%') {
      if (sc.in[sc.ip] == fmt[fp]) ++sc.ip;
      ++fp;
      ++sc.position;
      continue;
    }
    size_t len = vormaFormatSpecLength(fmt + fp);
    std::string span(fmt + fp, len);
    fp += len;
    char letter = span.back();
    bool suppress = span.size() > 1 && span[1] == '*';
    int64_t width = vormaScanWidth(span);
    bool valid = width >= 0 && plain_span(span);
    // Every reader skips blanks first; all but s need input left.
    if (letter && std::strchr("bcdfgixXos", letter)) {
      sc.skip_blanks();
      if (!sc.in[sc.ip] && letter != 's') return sc.exhausted(span);
    }
    const char* at = sc.in + sc.ip;
    // The characters a width lets a reader see.
    size_t field = sc.length - sc.ip;
    if (width > 0 && static_cast<size_t>(width) < field) field = static_cast<size_t>(width);
    switch (letter) {
      case '%':
        break;
      case 'b': {
        size_t n = 0;
        uint64_t v = 0;
        for (; n < 64 && (at[n] == '0' || at[n] == '1'); ++n) v = (v << 1) | static_cast<uint64_t>(at[n] - '0');
        sc.move(n);
        sc.store(std::to_string(v));
        ++sc.count;
        break;
      }
      case 'c':
        if (width != 0 || !valid) return sc.invalid(span);
        if (!suppress) {
          sc.store(std::to_string(static_cast<int>(static_cast<signed char>(sc.in[sc.ip]))));
          sc.move(1);
        }
        ++sc.count;
        break;
      case 'd': {
        size_t taken = 0;
        while (taken < 64 && (at[taken] == '+' || at[taken] == '-')) ++taken;
        while (taken < 64 && digit(at[taken])) ++taken;
        if (!valid) return sc.invalid(span);
        uint64_t v = 0;
        if (!suppress && read_integer(at, field < taken ? field : taken, 10, &v)) {
          int64_t value = wide_size(span) ? static_cast<int64_t>(v) : static_cast<int32_t>(static_cast<uint32_t>(v));
          sc.store(padded(int64text(value), width));
          ++sc.count;
        }
        sc.move(taken);
        break;
      }
      case 'f':
      case 'g': {
        if (!valid) return sc.invalid(span);
        if (suppress) break;
        size_t end = 0;
        double v = width > 0 ? readreal(std::string(at, field).c_str(), &end) : readreal(at, &end);
        if (!end) break;
        if (!has_size(span)) v = static_cast<float>(v);
        sc.store(real_text(v, span, width));
        sc.move(vormaTokenLength(sc.in + sc.ip));
        ++sc.count;
        break;
      }
      case 'i':
      case 'x':
      case 'X':
      case 'o': {
        if (!valid) return sc.invalid(span);
        if (suppress) break;
        uint64_t v = 0;
        if (!read_integer(at, field, letter == 'i' ? 0 : letter == 'o' ? 8 : 16, &v)) break;
        sc.store(std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v))));
        sc.move(width > 0 ? field : vormaTokenLength(at));
        ++sc.count;
        break;
      }
      case 'n':
        ++sc.count;
        if (sc.var < argc) sc.store(int64text(sc.position));
        else sc.done = true, vormaSetResultStr(interp, int64text(sc.count));
        break;
      case 's': {
        if (!*at) break;
        if (suppress) width = vormaScanWidth(vormaScanSuppress(span));
        if (!valid) return sc.invalid(span);
        size_t p = 0;
        while (space(at[p])) ++p;
        size_t start = p;
        while (at[p] && !space(at[p]) && (width <= 0 || p - start < static_cast<size_t>(width))) ++p;
        if (!suppress && p > start) {
          sc.store(std::string(at + start, p - start));
          ++sc.count;
        }
        sc.move(vormaTokenLength(at));
        break;
      }
      default:
        return queltError(interp, "scan: Unhandled specifier %%%c", letter);
    }
  }
  if (!sc.done) vormaSetResultStr(interp, int64text(sc.count));
  return VORMA_OK;
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"scan", queltCommandScan, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterScanCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
