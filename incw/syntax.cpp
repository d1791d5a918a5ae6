// Script text in colours, one line a call. A string or block comment left
// open at the end of a line stays open for the next call, so the state is
// kept here until a reset call.
#include <cstring>
#include <string>

#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/pager.h"
#include "platform/console.h"

namespace {

// kOperator and kHashWord are combined with the caller's base by OR when used; the others are
// complete attributes.
constexpr int32_t kNormal = 7, kComment = 2, kNumber = 6, kBracket = 15, kVariable = 10, kOperator = 11,
                  kHashWord = 13, kMarker = 15;

// At most one of these two is set, since a string opens only outside a comment and a comment only
// outside a string.
bool g_in_string = false;
bool g_in_comment = false;

// Takes an int so that prev, which is -1 when there is no previous character, counts as not part
// of a word.
bool wordchar(int c) {
  return c >= 0 && ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_');
}
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Runs of one colour go out together; a colour change flushes the run first,
// so text and colours reach the console in order.
class Painter {
 public:
  // An empty piece still changes the colour: the pending run is flushed and the console switched
  // at once. The calls with "" below use this to go back to normal after a token.
  void put(int32_t attr, const char* s, size_t n) {
    if (attr != attr_) {
      flush();
      SetTextAttr(attr);
      attr_ = attr;
    }
    run_.append(s, n);
  }
  void put(int32_t attr, char c) { put(attr, &c, 1); }
  void flush() {
    if (!run_.empty()) qplat::console_write(run_.data(), run_.size());
    run_.clear();
  }
  int32_t attr() const { return attr_; }
  // Only records the colour and does not touch the console, so it must match what the console
  // already shows.
  void set(int32_t attr) { attr_ = attr; }

 private:
  std::string run_;
  int32_t attr_ = -1;
};

// The length of a keyword match at text, 0 when none. hash entries are
// spelled as in the list and always need a word end.
size_t keyword_match(const char* text, const char* entry, bool nocase, bool hash) {
  size_t n = std::strlen(entry);
  for (size_t k = 0; k < n; ++k) {
    char a = text[k], b = entry[k];
    if (!a) return 0;
    if (nocase ? fold(a) != fold(b) : a != b) return 0;
  }
  char after = text[n];
  if (!hash && isopchar(entry)) return n;
  // A following letter, digit, underscore or point refuses the match, so "print" is found in
  // "print(" but not in "printer" or "print.x".
  return (wordchar(static_cast<unsigned char>(after)) || after == '.') ? 0 : n;
}

}  // namespace

// Each pass takes one token at i, and the first test that fits wins, so the order matters:
// comments come before the '/' operator, and strings before keywords. A nonzero reset only clears
// the carried state and prints nothing.
int32_t PrintSyntaxColoured(int16_t reset, char** keywords, int32_t kwcount, const char* text, int16_t endmarker,
                            int32_t kwcolour, int32_t base, int32_t strcolour, int16_t nocase) {
  if (reset) {
    g_in_string = g_in_comment = false;
    return 0;
  }
  Painter p;
  int32_t normal = kNormal;
  if (g_in_string) {
    SetTextAttr(strcolour);
    p.set(strcolour);
  } else {
    p.set(GetTextAttr());
  }
  const char* s = text ? text : "";
  int prev = -1;  // none
  size_t i = 0, len = std::strlen(s);
  auto after_char = [&](char c) {
    // A backslash after a backslash leaves none, so a quote after a doubled
    // backslash is a real quote.
    prev = (c == '\\' && prev == '\\') ? -1 : static_cast<unsigned char>(c);
  };
  while (i < len) {
    char c = s[i];
    if (!g_in_string && c == '#' && !g_in_comment) {
      size_t end = i;
      while (end < len && s[end] != '\r') ++end;
      p.put(kComment, s + i, end - i);
      p.put(normal, "", 0);
      i = end < len ? end + 1 : end;
      prev = -1;
      continue;
    }
    if (g_in_comment) {
      if (c == '*' && s[i + 1] == '/') {
        p.put(kComment, "*/", 2);
        g_in_comment = false;
        p.put(normal, "", 0);
        i += 2;
      } else {
        p.put(kComment, c);
        ++i;
      }
      continue;
    }
    if (!g_in_string && c == '/' && s[i + 1] == '*') {
      const char* close = std::strstr(s + i + 2, "*/");
      size_t end = close ? static_cast<size_t>(close - s) + 2 : len;
      p.put(kComment, s + i, end - i);
      i = end;
      if (close) p.put(normal, "", 0);
      else g_in_comment = true;
      continue;
    }
    // A digit inside a word, as in "x1", is left alone because prev is a word character. Since i <
    // len, c is never 0, which strchr would otherwise find as the terminator of its list.
    if (!g_in_string && !wordchar(prev) && std::strchr("01234567890.", c)) {
      size_t end = i;
      while (end < len && std::strchr("0123456789abcdefABCDEF.xob", s[end])) ++end;
      p.put(kNumber, s + i, end - i);
      p.put(normal, "", 0);
      i = end;
      continue;
    }
    if (!g_in_string && std::strchr("[]{}();", c)) {
      p.put(kBracket, c);
      p.put(normal, "", 0);
      after_char(c);
      ++i;
      continue;
    }
    // Inside braces everything belongs to the variable up to the matching close or a line end;
    // outside, only word characters, ':' and '.' do. "$a{x y}.b c" is painted as far as "$a{x
    // y}.b".
    if (!g_in_string && c == '$') {
      size_t end = i + 1;
      int depth = 0;
      while (end < len) {
        char d = s[end];
        if (depth > 0) {
          if (d == '\r' || d == '\n') break;
          if (d == '{') ++depth;
          else if (d == '}') --depth;
          ++end;
          continue;
        }
        if (d == '{') {
          ++depth;
          ++end;
          continue;
        }
        if (wordchar(static_cast<unsigned char>(d)) || d == ':' || d == '.') {
          ++end;
          continue;
        }
        break;
      }
      p.put(kVariable, s + i, end - i);
      p.put(normal, "", 0);
      i = end;
      prev = -1;
      continue;
    }
    if (c == '"' && prev != '\\') {
      if (!g_in_string) {
        g_in_string = true;
        p.put(strcolour, c);
      } else {
        p.put(strcolour, c);
        g_in_string = false;
        p.put(normal, "", 0);
      }
      after_char(c);
      ++i;
      continue;
    }
    if (g_in_string) {
      // Line ends within a string are shown as two visible characters, so the printed line does
      // not break.
      if (c == '\r') p.put(strcolour, "\\r", 2);
      else if (c == '\n') p.put(strcolour, "\\n", 2);
      else p.put(strcolour, c);
      after_char(c);
      ++i;
      continue;
    }
    // Keywords starting with one of these characters are never looked up. '&' and '|' are not
    // among them, so entries spelled with those still reach the list below.
    if (std::strchr("+-*/%^~!<>=?", c)) {
      p.put(base | kOperator, c);
      p.put(normal, "", 0);
      after_char(c);
      ++i;
      continue;
    }
    if (!wordchar(prev) && keywords) {
      size_t matched = 0;
      // The first entry that matches wins, so the order of the list decides between entries such
      // as "&" and "&&".
      for (int32_t k = 0; k < kwcount && !matched; ++k) {
        const char* entry = keywords[k];
        if (!entry || !*entry) continue;
        bool hash = entry[0] == '#';
        if (hash && !entry[1]) continue;
        matched = keyword_match(s + i, hash ? entry + 1 : entry, nocase != 0, hash);
        // A hash entry is printed in the list's spelling without its '#', any other as it stands
        // in the text.
        if (matched) p.put(base | (hash ? kHashWord : kwcolour), hash ? entry + 1 : s + i, matched);
      }
      if (matched) {
        p.put(normal, "", 0);
        after_char(s[i + matched - 1]);
        i += matched;
        continue;
      }
    }
    p.put(p.attr(), c);
    after_char(c);
    ++i;
  }
  if (endmarker) p.put(kMarker, "\x11\xD9", 2);
  p.put(normal, "\r\n", 2);
  // The Painter does not flush when destroyed, so without this call the last run would be lost.
  p.flush();
  return 0;
}
