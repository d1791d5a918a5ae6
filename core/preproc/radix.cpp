#include "core/preproc/radix.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "incw/containers.h"
#include "incw/numtext.h"

namespace {

bool token_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '&' ||
         c == '.';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The decimal form of a prefixed token, or false when it stays as written.
bool convert(const std::string& token, char* out, size_t size) {
  char lead = token[0], kind = lower(token[1]);
  char first = token.size() > 2 ? token[2] : '\0';
  const char* digits = token.c_str() + 2;
  if (((lead == '0' && kind == 'x') || (lead == '&' && kind == 'h')) && hexdigitval(first) >= 0) {
    std::snprintf(out, size, "%" PRIu64, parsehex64(digits));
  } else if (kind == 'b' && (first == '0' || first == '1')) {
    std::snprintf(out, size, "%" PRIu64, parsebin64(digits));
  } else if (lead == '0' && kind == 'o' && first >= '0' && first <= '9') {
    std::snprintf(out, size, "%" PRIi64, parseoctal64(digits));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int32_t vormaConvertRadixLiterals(char** text) {
  if (!text || !*text) return 0;
  const char* s = *text;
  Buffer out;
  bool quoted = false, escaped = false;
  std::string token;
  char number[32];
  for (size_t i = 0; s[i];) {
    char c = s[i];
    if (c == '\\' && s[i + 1] == '\\') {
      out.addstr("\\\\");
      i += 2;
      continue;
    }
    // A lone backslash keeps the quote after it from counting.
    if (c == '"' && !escaped) quoted = !quoted;
    escaped = c == '\\';
    char kind = c ? lower(s[i + 1]) : '\0';
    if (!quoted && (c == '0' || c == '&') && (kind == 'x' || kind == 'h' || kind == 'b' || kind == 'o')) {
      size_t j = i;
      while (token_char(s[j])) ++j;
      token.assign(s + i, j - i);
      out.addstr(convert(token, number, sizeof number) ? number : token.c_str());
      i = j;
      continue;
    }
    out.addchar(c);
    ++i;
  }
  char* result = out.detach();
  if (!result) return 1;
  std::free(*text);
  *text = result;
  return 1;
}
