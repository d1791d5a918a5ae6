// Text helpers shared by the expression engine and the precedence pass.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace vormaexpr {

inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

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

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string format_text(const char* format, ...) {
  va_list ap, ap2;
  va_start(ap, format);
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string r;
  if (n > 0) {
    r.resize(static_cast<size_t>(n));
    std::vsnprintf(r.data(), r.size() + 1, format, ap2);
  }
  va_end(ap2);
  return r;
}

inline void console_print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

// The precedence pass on a text of len bytes into out (remembered by the
// text's shape, core/precedence.cpp). 0 done, 1 improper combination of + and -.
int precedence(const char* text, size_t len, std::string& out);
// The same pass, never remembered (the reference for the memo's tests).
int precedence_unmemoised(const char* text, size_t len, std::string& out);

}  // namespace vormaexpr
