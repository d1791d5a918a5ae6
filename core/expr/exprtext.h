// Text helpers shared by the expression engine and the precedence pass.
#pragma once
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "incw/strformat.h"
#include "platform/console.h"

namespace vormaexpr {

inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// True when each of the eight bytes of x lies in [lo, hi], for 0 < lo <= hi
// < 0x80: per byte, no high bit, at least lo and above hi not. A byte with
// its high bit set fails on its own, whatever its carry does to the next.
inline bool bytes_within(uint64_t x, unsigned char lo, unsigned char hi) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  uint64_t from = x + ones * (0x80u - lo), below = x + ones * (0x80u - hi - 1u);
  return (from & ~below & ~x & high) == high;
}

// The close matching the open at *p (nesting counted), searched before end;
// null when there is none.
inline const char* match_close(const char* p, const char* end, char open, char close) {
  int depth = 0;
  for (; p < end; ++p) {
    if (*p == open) ++depth;
    else if (*p == close && --depth == 0) return p;
  }
  return nullptr;
}


inline void console_print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

// A run of digits in a text: where it starts and how long it is.
struct DigitRun {
  size_t off;
  size_t len;
};

// A hash of a shape, eight bytes a step, every bit of the bytes reaching
// the low bits that pick a slot.
inline size_t shape_hash(const std::string& shape) {
  uint64_t h = shape.size();
  size_t i = 0, n = shape.size();
  auto mix = [&h](uint64_t x) {
    h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
  };
  for (uint64_t x; i + 8 <= n; i += 8) {
    std::memcpy(&x, shape.data() + i, sizeof x);
    mix(x);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, shape.data() + i, n - i);
  mix(tail);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

// The first byte from p before end that is not a digit, or end; eight
// bytes a step. Carries out of a byte that is no digit reach only later
// bytes, so the first such byte is always told right.
inline const unsigned char* skip_digits(const unsigned char* p, const unsigned char* end) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  for (uint64_t x; end - p >= 8; p += 8) {
    std::memcpy(&x, p, sizeof x);
    uint64_t from = x + ones * (0x80u - '0'), below = x + ones * (0x80u - '9' - 1u);
    uint64_t other = ~(from & ~below & ~x) & high;
    if (other)
      return p + ((std::endian::native == std::endian::little ? __builtin_ctzll(other) : __builtin_clzll(other)) >> 3);
  }
  while (p < end && static_cast<unsigned>(*p - '0') <= 9) ++p;
  return p;
}

// One stretch of a text's shape: the n bytes at s into o, each run of digits
// written as one '1' and handed to on_run(start, length). With a table of
// allowed characters, false at the first other one.
template <class OnRun>
bool shape_piece(const char* s, size_t n, char*& o, const bool* allowed, OnRun&& on_run) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* end = p + n;
  while (p < end) {
    unsigned c = *p;
    if (c - '0' <= 9) {
      const unsigned char* q = skip_digits(p + 1, end);
      on_run(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
      c = '1';
      p = q;
    } else {
      if (allowed && !allowed[c]) return false;
      ++p;
    }
    *o++ = static_cast<char>(c);
  }
  return true;
}

// The shape of a text: the text with every run of digits standing as one
// '1', into shape; the runs into runs. Answers a hash of the shape. With a
// table of allowed characters it stops at the first other one and sets
// *all_allowed to false (else true).
size_t text_shape(const char* s, size_t n, std::string& shape, std::vector<DigitRun>& runs,
                  const bool* allowed = nullptr, bool* all_allowed = nullptr);
// A shape's text (or an answer made from it) with its '1's replaced by the
// digit runs of text, into out; false when the '1's and the runs do not
// pair up.
bool fill_shape(const std::string& answer, const char* text, const std::vector<DigitRun>& runs, std::string& out);

// The precedence pass on a text of len bytes into out (remembered by the
// text's shape, core/expr/precedence.cpp). 0 done, 1 improper combination of + and -.
int precedence(const char* text, size_t len, std::string& out);
// The same pass, never remembered (the reference for the memo's tests).
int precedence_unmemoised(const char* text, size_t len, std::string& out);

}  // namespace vormaexpr
