/*
 * Formats printf-style text into a std::string, using a stack buffer for up to 255 characters and
 * a second pass at the measured length for longer results.
 */
#include "incw/strformat.h"

#include <cstdio>

std::string vstrprintf(const char* format, va_list ap) {
  // The first pass uses up its list, so ap is kept for the second.
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string s(static_cast<size_t>(n), '\0');
  std::vsnprintf(s.data(), s.size() + 1, format, ap);
  return s;
}

std::string strprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = vstrprintf(format, ap);
  va_end(ap);
  return s;
}
