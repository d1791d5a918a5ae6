// Search, counting, brackets, in-place edits, trims and replacement on C texts.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "incw/heapstr.h"
#include "platform/console.h"

namespace {

int32_t textlen(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }
bool empty(const char* s) { return !s || !*s; }

// Folding maps only a to z, so digits, punctuation and bytes above 127 must match exactly in
// either mode.
bool same(char a, char b, bool fold) { return fold ? upperchar(a) == upperchar(b) : a == b; }

// The search helpers refuse a zero character, so the terminator never counts as a member of the
// set.
bool inset(const char* set, char c, bool fold) {
  return (fold ? charipos(set, c) : charpos(set, c)) != 0;
}

// Does sub (length sl) stand at p?  The first character is checked first.
bool matchat(const char* p, const char* sub, int32_t sl, bool fold) {
  if (!same(p[0], sub[0], fold)) return false;
  for (int32_t i = 1; i < sl; i++)
    if (!same(p[i], sub[i], fold)) return false;
  return true;
}

// Positions are 1-based so that 0 can mean "not found"; an empty text or sub also answers 0. For
// "abcabc" and "bc" the start offsets run from 0 to 6 - 2 = 4: the forward scan hits at offset 1
// and answers 2, the backward scan hits at offset 4 and answers 5.
int32_t findsub(const char* text, const char* sub, bool fold, bool last) {
  if (empty(text) || empty(sub)) return 0;
  int32_t tl = textlen(text), sl = textlen(sub);
  if (sl > tl) return 0;
  if (last) {
    for (int32_t i = tl - sl; i >= 0; i--)
      if (matchat(text + i, sub, sl, fold)) return i + 1;
  } else {
    for (int32_t i = 0; i <= tl - sl; i++)
      if (matchat(text + i, sub, sl, fold)) return i + 1;
  }
  return 0;
}

// Scans forward even for the last match: found is overwritten at each hit, and only a first-match
// search leaves early. A zero c is refused because the loop stops before the terminator.
int32_t findchar(const char* text, char c, bool fold, bool last) {
  if (!text || !c) return 0;
  int32_t found = 0;
  for (int32_t i = 0; text[i]; i++) {
    if (!same(text[i], c, fold)) continue;
    found = i + 1;
    if (!last) break;
  }
  return found;
}

int32_t findset(const char* text, const char* set, bool fold, bool last) {
  if (empty(text) || empty(set)) return 0;
  int32_t found = 0;
  for (int32_t i = 0; text[i]; i++) {
    if (!inset(set, text[i], fold)) continue;
    found = i + 1;
    if (!last) break;
  }
  return found;
}

// Counts members of set in text. In a case-sensitive count whose set holds a backslash, a doubled
// backslash counts once: three in a row give 2, the first pair as one and the third alone.
int32_t countset(const char* text, const char* set, bool fold) {
  if (empty(text) || empty(set)) return 0;
  bool slashes = !fold && charpos(set, '\\');
  int32_t n = 0;
  for (int32_t i = 0; text[i]; i++) {
    if (!inset(set, text[i], fold)) continue;
    n++;
    if (slashes && text[i] == '\\' && text[i + 1] == '\\') i++;
  }
  return n;
}

bool isalpha_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isalnum_ascii(char c) { return isalpha_ascii(c) || (c >= '0' && c <= '9'); }

// Position where the bracket depth, counted from 0, first falls below 1
// (below) or first is 0 (otherwise); 0 when that never happens.
int32_t depthstop(const char* text, char open, char close, bool below) {
  int32_t depth = 0;
  for (int32_t i = 0; text[i]; i++) {
    if (text[i] == open)
      depth++;
    else if (text[i] == close)
      depth--;
    if (below ? depth < 1 : depth == 0) return i + 1;
  }
  return 0;
}

// Drops the first n characters of a text of length len (0 < n <= len).
void dropfront(char* text, int32_t len, int32_t n) {
  // The ranges overlap, so this has to be memmove; the extra byte carries the terminator along.
  std::memmove(text, text + n, static_cast<size_t>(len - n) + 1);
}

}  // namespace

char upperchar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lowerchar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A null on either side is never equal, not even to another null. The loop stops at the end of a
// or at the first difference, which includes b ending early, so the last comparison settles it:
// "ab" against "abc" ends on 0 against 'c' and answers 0.
int32_t strsamei(const char* a, const char* b) {
  if (!a || !b) return 0;
  for (; *a && lowerchar(*a) == lowerchar(*b); ++a, ++b) {
  }
  return lowerchar(*a) == lowerchar(*b);
}

int32_t strfind(const char* text, const char* sub) { return findsub(text, sub, false, false); }
int32_t strifind(const char* text, const char* sub) { return findsub(text, sub, true, false); }
int32_t strrfind(const char* text, const char* sub) { return findsub(text, sub, false, true); }
int32_t strrifind(const char* text, const char* sub) { return findsub(text, sub, true, true); }
int32_t charpos(const char* text, char c) { return findchar(text, c, false, false); }
int32_t charipos(const char* text, char c) { return findchar(text, c, true, false); }
int32_t charrpos(const char* text, char c) { return findchar(text, c, false, true); }
int32_t setpos(const char* text, const char* set) { return findset(text, set, false, false); }
int32_t setipos(const char* text, const char* set) { return findset(text, set, true, false); }
int32_t setrpos(const char* text, const char* set) { return findset(text, set, false, true); }
int32_t setripos(const char* text, const char* set) { return findset(text, set, true, true); }

// The bound has to be tested before the character, so that at most n bytes are read and the buffer
// needs no terminator. An answer of n means none was found within the limit.
int32_t strlenmax(const char* text, int32_t n) {
  if (!text || n < 1) return 0;
  int32_t i = 0;
  while (i < n && text[i]) i++;
  return i;
}

int32_t charcount(const char* text, char c) {
  if (!text || !c) return 0;
  int32_t n = 0;
  for (; *text; text++) n += *text == c;
  return n;
}

int32_t setcount(const char* text, const char* set) { return countset(text, set, false); }
int32_t setcounti(const char* text, const char* set) { return countset(text, set, true); }

// Only the totals are compared, not the order, so ")(" gives 0 just like "()". A null or empty
// bracket argument passes 0 to charcount and adds nothing.
int32_t bracketdepth(const char* text, const char* open, const char* close) {
  return charcount(text, open ? open[0] : 0) - charcount(text, close ? close[0] : 0);
}

int32_t iswhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Null and empty texts answer 1, as no character fails the test; isalphastr follows the same rule.
int32_t isalnumstr(const char* text) {
  for (; text && *text; text++)
    if (!isalnum_ascii(*text)) return 0;
  return 1;
}

int32_t isalphastr(const char* text) {
  for (; text && *text; text++)
    if (!isalpha_ascii(*text)) return 0;
  return 1;
}

int32_t isopchar(const char* text) { return !empty(text) && charpos("+-/*%!~&|^<>?=", text[0]); }

// The run goes out as one write; if memory for it runs out, it is written a character at a time.
// With n below 1 the newline is still written when asked for.
void printnchars(char c, int32_t n, int32_t newline) {
  if (n > 0) {
    try {
      std::string run(static_cast<size_t>(n), c);
      qplat::console_write(run.data(), run.size());
    } catch (const std::bad_alloc&) {
      for (int32_t i = 0; i < n; i++) qplat::console_write(&c, 1);
    }
  }
  if (newline) qplat::console_write("\n", 1);
}

// Negative answers tell the failures apart: -3 for no text, -4 for identical brackets, which could
// never close, and -1 when the depth never falls back, as in "(()" with depths 1 2 1.
int32_t matchbracket(const char* text, char open, char close) {
  if (empty(text)) return -3;
  if (open == close) return -4;
  int32_t pos = depthstop(text, open, close, true);
  return pos ? pos : -1;
}

int32_t groupend(const char* text, char open, char close) {
  return empty(text) ? 0 : depthstop(text, open, close, false);
}

// Removes the first n characters, or nothing when n is outside 1 to the length. A nonzero fill
// pads the tail so the length stays the same: "abcdef" with n 2 and fill '.' becomes "cdef..".
char* strdelete(char* text, int32_t n, char fill) {
  int32_t len = textlen(text);
  if (n < 1 || n > len) return text;
  dropfront(text, len, n);
  if (fill) {
    std::memset(text + len - n, fill, static_cast<size_t>(n));
    text[len] = 0;
  }
  return text;
}

// Five copies of c shrink to three: r skips index 1, keeps 2, skips 3 and keeps 4. Here w is the
// write position and never passes r, so the work is done in place.
char* squeezechar(char* text, char c) {
  if (empty(text) || !c) return text;
  // After a deletion the character that moved into the gap is kept without
  // comparing it, so a run of k copies keeps ceil(k/2).
  int32_t w = 1, r = 1;
  while (text[r]) {
    if (text[r] == c && text[w - 1] == c) {
      r++;
      // Without this stop the copy below would take the terminator and move r past the end of the
      // text.
      if (!text[r]) break;
    }
    text[w++] = text[r++];
  }
  text[w] = 0;
  return text;
}

// With to set to 0 the text ends at the first match, yet the loop goes on to the old end, because
// p has moved on before the next test.
char* charreplace(char* text, char from, char to) {
  if (!text || !from) return text;
  for (char* p = text; *p; p++)
    if (*p == from) *p = to;
  return text;
}

// A zero c deletes the members instead of replacing them. The write index w never passes r, so no
// unread character is overwritten.
char* replaceset(char* text, const char* set, char c) {
  if (!text || empty(set)) return text;
  int32_t w = 0;
  for (int32_t r = 0; text[r]; r++) {
    if (!charpos(set, text[r]))
      text[w++] = text[r];
    else if (c)
      text[w++] = c;
  }
  text[w] = 0;
  return text;
}

char* ltrimone(char* text, const char* set) {
  if (empty(text) || empty(set)) return text;
  if (charpos(set, text[0])) dropfront(text, textlen(text), 1);
  return text;
}

char* rtrimone(char* text, const char* set) {
  if (empty(text) || empty(set)) return text;
  int32_t len = textlen(text);
  if (charpos(set, text[len - 1])) text[len - 1] = 0;
  return text;
}

char* ltrimset(char* text, const char* set) {
  if (empty(text) || empty(set)) return text;
  int32_t n = 0;
  while (text[n] && charpos(set, text[n])) n++;
  if (n) dropfront(text, textlen(text), n);
  return text;
}

char* rtrimset(char* text, const char* set) {
  if (empty(text) || empty(set)) return text;
  int32_t len = textlen(text);
  while (len > 0 && charpos(set, text[len - 1])) text[--len] = 0;
  return text;
}

// A zero c makes the set empty, and ltrimset then leaves the text alone; rtrimchar works the same
// way.
char* ltrimchar(char* text, char c) {
  const char set[2] = {c, 0};
  return ltrimset(text, set);
}

char* rtrimchar(char* text, char c) {
  const char set[2] = {c, 0};
  return rtrimset(text, set);
}

// Unlike the one-sided trims, a null set answers null here rather than the text. Trimming the
// right end first leaves less for the left trim to move.
char* trimset(char* text, const char* set) {
  if (!text || !set) return nullptr;
  return ltrimset(rtrimset(text, set), set);
}

// Works within the text's own block, so a repl longer than find leaves the text unchanged, as does
// an empty repl. The result can then never outgrow len, the size asked for out. "aXXbXX" with "XX"
// to "y" copies "a", "y", "b", "y" and gives "ayby".
char* replaces_all(char* text, const char* find, const char* repl, int32_t nocase) {
  if (empty(text) || empty(find) || empty(repl)) return text;
  int32_t len = textlen(text), fl = textlen(find), rl = textlen(repl);
  if (rl > fl) return text;
  char* out = nullptr;
  if (!makestr(&out, len, 0)) return text;
  int32_t w = 0;
  const char* p = text;
  for (;;) {
    int32_t pos = nocase ? strifind(p, find) : strfind(p, find);
    if (!pos) break;
    std::memcpy(out + w, p, static_cast<size_t>(pos - 1));
    std::memcpy(out + w + pos - 1, repl, static_cast<size_t>(rl));
    w += pos - 1 + rl;
    // The search resumes behind the match in the source, so replacement text is never searched
    // itself.
    p += pos - 1 + fl;
  }
  strcatn(out + w, p, len - w);
  strcpyn(text, out, len);
  freestr(&out);
  return text;
}

// Here repl may be longer than find, or empty. When something is replaced, the old block is freed
// and *s points to a new one, so other copies of the old pointer become invalid; without a match
// the same block is returned.
char* replaces_all_dynamic(char** s, const char* find, const char* repl) {
  if (!s) return nullptr;
  if (!*s || empty(find) || !repl) return *s;
  if (!strfind(*s, find)) return *s;
  size_t fl = std::strlen(find);
  char* built = nullptr;
  try {
    std::string out;
    const char* p = *s;
    for (const char* hit; (hit = std::strstr(p, find)) != nullptr; p = hit + fl) {
      out.append(p, hit);
      out.append(repl);
    }
    out.append(p);
    // Every occurrence replaced by nothing: the answer is the empty text.
    built = static_cast<char*>(std::malloc(out.size() + 1));
    if (built) std::memcpy(built, out.c_str(), out.size() + 1);
  } catch (const std::bad_alloc&) {
  }
  // Running out of memory in the string or in malloc both end up here, with *s still untouched.
  if (!built) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "FATAL: At %" PRId32 " in replaces_all_dynamic\n",
                  static_cast<int32_t>(__LINE__));
    fatal(msg, 1);
  }
  freestr(s);
  *s = built;
  return built;
}

// The match ignores case, and size is the whole buffer with its terminator. Null is returned for
// no match, no terminator within size, or a result that does not fit. Turning "cat" into "tiger"
// in "cat sat" gives 7 - 3 + 5 = 9 characters, so size 10 works and size 9 is refused.
char* replacefirst(char* text, int32_t size, const char* find, const char* repl) {
  if (!text || empty(find) || empty(repl) || size < 1) return text;
  int32_t len = strlenmax(text, size);
  if (len > size - 1) return nullptr;
  int32_t pos = strifind(text, find);
  if (!pos) return nullptr;
  int32_t fl = textlen(find), rl = textlen(repl);
  // Widened to 64 bits so that adding a very long repl cannot overflow.
  if (static_cast<int64_t>(len) - fl + rl >= size) return nullptr;
  char* at = text + pos - 1;
  // The tail and its terminator must move before repl is written, or a longer repl would overwrite
  // the start of the tail.
  std::memmove(at + rl, at + fl, static_cast<size_t>(len - (pos - 1) - fl) + 1);
  std::memcpy(at, repl, static_cast<size_t>(rl));
  return text;
}

char* replacefirstfit(char* text, int32_t size, const char* find, const char* repl) {
  if (!text || !find || !repl || size < 1) return nullptr;
  if (strlenmax(text, size) + 1 > size) return nullptr;
  return replacefirst(text, size, find, repl);
}

int32_t replacefirst_dynamic(char** s, const char* find, const char* repl) {
  if (!s || empty(*s) || empty(find) || empty(repl)) return 0;
  int32_t len = textlen(*s), fl = textlen(find), rl = textlen(repl);
  if (rl <= fl) {
    replacefirstfit(*s, len + 1, find, repl);
    return len;
  }
  // Grow only when there is something to replace, so the block stays exact.
  if (!strifind(*s, find)) return 0;
  int32_t grown = len - fl + rl;
  // The result goes to p first: if realloc fails, *s still owns the old, unchanged block.
  char* p = static_cast<char*>(std::realloc(*s, static_cast<size_t>(grown) + 1));
  if (!p) return 0;
  *s = p;
  replacefirstfit(p, grown + 1, find, repl);
  return grown;
}
