// The tokeniser. Every routine reads only between the position and
// position + len, so a text without a terminator is safe, and every class
// test is one lookup in a table over unsigned bytes.
#include "core/parse/tokenise.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Dispatch classes of vormaTokenise.
enum : uint8_t { D_ORD = 0, D_BLANK, D_EOL, D_HASH, D_DOLLAR, D_BRACKET };

// Flags: which characters each scanning loop has to stop at.
enum : uint8_t {
  F_SPACE = 1,    // blank, TAB, CR, LF: a run between words
  F_NL = 2,       // CR, LF: such a run ends the line
  F_EOL = 4,      // what an end-of-line token swallows
  F_NAME = 8,     // letters, digits, "_", "."
  F_STROUT = 16,  // ends or interrupts a word piece outside quotes
  F_STRIN = 32,   // the same inside quotes
  F_CMD = 64,     // matters inside brackets
  F_BRACE = 128,  // matters inside braces
};

struct Tables {
  uint8_t dispatch[256];
  uint8_t flags[256];
  bool qescape[256];  // a backslash inside quotes steps over these
};

constexpr Tables maketables() {
  Tables t{};
  auto set = [&t](const char* chars, uint8_t f) {
    for (const char* c = chars; *c; ++c) t.flags[static_cast<unsigned char>(*c)] |= f;
  };
  for (int c = '0'; c <= '9'; ++c) t.flags[c] |= F_NAME;
  for (int c = 'a'; c <= 'z'; ++c) t.flags[c] |= F_NAME;
  for (int c = 'A'; c <= 'Z'; ++c) t.flags[c] |= F_NAME;
  set("_.", F_NAME);
  set(" \t\r\n", F_SPACE);
  set("\r\n", F_NL);
  set(" \t\r\n;", F_EOL);
  set(" \t\r\n;\"$[\\", F_STROUT);
  set("\"$[\\", F_STRIN);
  set("\"[]\\{}", F_CMD);
  set("\"\\{}", F_BRACE);
  auto dispatch = [&t](const char* chars, uint8_t d) {
    for (const char* c = chars; *c; ++c) t.dispatch[static_cast<unsigned char>(*c)] = d;
  };
  dispatch(" \t\r", D_BLANK);
  dispatch("\n;", D_EOL);
  dispatch("#", D_HASH);
  dispatch("$", D_DOLLAR);
  dispatch("[", D_BRACKET);
  for (const char* c = "$\"{}[()]\\ "; *c; ++c) t.qescape[static_cast<unsigned char>(*c)] = true;
  return t;
}

constexpr Tables tab = maketables();

inline uint8_t flagsof(const char* q) { return tab.flags[static_cast<unsigned char>(*q)]; }

inline const char* limit(const vormaParser* p) { return p->p + p->len; }

// Sets the token [s, last] (last < s for an empty one) and moves the position to q.
inline int token(vormaParser* p, const char* s, const char* last, const char* q, int32_t type) {
  p->start = s;
  p->end = last;
  p->len -= static_cast<int32_t>(q - p->p);
  p->p = q;
  p->type = type;
  return 0;
}

// Nothing left: an end of line first, then the end of text.
int atend(vormaParser* p) {
  p->start = p->p;
  p->end = p->p ? p->p - 1 : nullptr;
  p->type = (!p->p || p->type == TOK_EOL || p->type == TOK_EOF) ? TOK_EOF : TOK_EOL;
  return 0;
}

inline bool empty(const vormaParser* p) { return !p->p || p->len <= 0; }

inline void nosubscript(vormaParser* p) {
  p->hassubscript = 0;
  p->substart = p->subend = nullptr;
  p->sublen = 0;
}

}  // namespace

void vormaInitParserLen(vormaParser* p, const char* text, int32_t len) {
  p->text = text;
  p->p = text;
  p->len = text && len > 0 ? len : 0;
  p->start = p->end = nullptr;
  p->type = TOK_EOL;
  p->insidequote = 0;
  nosubscript(p);
}

void vormaInitParser(vormaParser* p, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  vormaInitParserLen(p, text, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

int vormaParseEol(vormaParser* p) {
  if (empty(p)) return atend(p);
  const char* q = p->p;
  const char* e = limit(p);
  while (q < e && (flagsof(q) & F_EOL)) ++q;
  return token(p, p->p, q - 1, q, TOK_EOL);
}

int vormaParseComment(vormaParser* p) {
  if (empty(p)) return 0;
  const void* nl = std::memchr(p->p, '\n', static_cast<size_t>(p->len));
  const char* q = nl ? static_cast<const char*>(nl) : limit(p);
  p->len -= static_cast<int32_t>(q - p->p);
  p->p = q;
  return 0;
}

const vormaBracketEnds* vormaBracketEnds::live_ = nullptr;

// The same state machine as the scan of vormaParseCommand, run once over the
// whole text. A "[" met outside quotes and braces is where a scan of its own
// would start in the very state this one is in, so the "]" that brings this
// one back to its level is the one that scan finds. Inside quotes the two
// would differ, and those are left to the scan.
vormaBracketEnds::vormaBracketEnds(const char* text, int32_t len) : lo_(text), hi_(text + len), outer_(live_) {
  std::vector<int32_t> open;  // per open bracket its entry, or -1
  bool quote = false;
  int32_t brace = 0;
  for (int32_t i = 0; i < len; ++i) {
    switch (text[i]) {
      case '"': quote = !quote; break;
      case '[':
        if (brace != 0) break;
        if (quote) {
          open.push_back(-1);
        } else {
          open.push_back(static_cast<int32_t>(at_.size()));
          at_.emplace_back(i, -1);
        }
        break;
      case ']':
        if (brace != 0 || open.empty()) break;
        if (open.back() >= 0) at_[static_cast<size_t>(open.back())].second = i;
        open.pop_back();
        break;
      case '\\': if (len - i >= 2) ++i; break;
      case '{': if (!quote) ++brace; break;
      case '}': if (!quote && brace > 0) --brace; break;
    }
  }
  live_ = this;
}

vormaBracketEnds::~vormaBracketEnds() { live_ = outer_; }

bool vormaBracketEnds::covers(const char* at) {
  for (const vormaBracketEnds* b = live_; b; b = b->outer_)
    if (at >= b->lo_ && at < b->hi_) return true;
  return false;
}

int vormaBracketEnds::known(const char* open, const char* limit, const char** close) {
  for (const vormaBracketEnds* b = live_; b; b = b->outer_) {
    if (open < b->lo_ || open >= b->hi_ || limit > b->hi_) continue;
    auto off = static_cast<int32_t>(open - b->lo_);
    auto it = std::lower_bound(b->at_.begin(), b->at_.end(), std::make_pair(off, INT32_MIN));
    if (it == b->at_.end() || it->first != off) continue;
    // Not closed before the end of the whole text: not before any limit.
    if (it->second < 0) return 2;
    if (b->lo_ + it->second >= limit) return 2;
    *close = b->lo_ + it->second;
    return 1;
  }
  return 0;
}

int vormaParseCommand(vormaParser* p) {
  if (empty(p)) return atend(p);
  const char* e = limit(p);
  const char* q = p->p + 1;  // over the "["
  const char* s = q;
  if (__builtin_expect(vormaBracketEnds::any(), 0)) {
    const char* close = nullptr;
    switch (vormaBracketEnds::known(p->p, e, &close)) {
      case 1: return token(p, s, close - 1, close + 1, TOK_CMD);
      case 2: return token(p, s, e - 1, e, TOK_CMD);
      default: break;
    }
  }
  int32_t level = 1, brace = 0;
  bool quote = false;
  for (;;) {
    while (q < e && !(flagsof(q) & F_CMD)) ++q;
    if (q >= e) return token(p, s, e - 1, e, TOK_CMD);  // unclosed: up to the end
    switch (*q) {
      case '"': quote = !quote; break;
      case '[': if (brace == 0) ++level; break;
      case ']':
        if (brace == 0 && --level == 0) return token(p, s, q - 1, q + 1, TOK_CMD);
        break;
      case '\\': if (e - q >= 2) ++q; break;
      case '{': if (!quote) ++brace; break;
      case '}': if (!quote && brace > 0) --brace; break;
    }
    ++q;
  }
}

int vormaParseVar(vormaParser* p) {
  nosubscript(p);
  if (empty(p)) return atend(p);
  const char* e = limit(p);
  const char* q = p->p + 1;  // over the "$"
  const char* s = q;
  while (q < e && *q == '$') ++q;  // each extra "$" is one more dereference
  if (e - q >= 2 && q[0] == ':' && q[1] == ':') q += 2;
  if (q < e && (*q == '(' || *q == ')')) {
    p->start = p->p;
    p->end = q;
    return 1;
  }
  bool braced = false;
  while (q < e) {
    uint8_t f = flagsof(q);
    if (f & F_NAME) {
      ++q;
    } else if (*q == ':' && e - q >= 2 && q[1] == ':' && !(e - q >= 3 && q[2] == ':')) {
      q += 2;
    } else if (*q == '{') {
      // A braced part takes everything up to its matching "}" and ends the name.
      int32_t depth = 1;
      const char* r = q + 1;
      for (; r < e; ++r) {
        if (*r == '{') ++depth;
        else if (*r == '}' && --depth == 0) break;
      }
      if (r >= e) {
        p->start = p->p;
        p->end = e - 1;
        return 1;
      }
      q = r + 1;
      braced = true;
      break;
    } else {
      break;
    }
  }
  if (q == s) return token(p, s - 1, s - 1, q, TOK_LIT);  // a "$" naming nothing stands for itself
  const char* last = q - 1;
  if (!braced && q < e && *q == '(') {
    int32_t depth = 1;
    const char* r = q + 1;
    for (; r < e; ++r) {
      if (*r == '(') ++depth;
      else if (*r == ')' && --depth == 0) break;
    }
    if (r < e) {
      p->hassubscript = 1;
      p->substart = q + 1;
      p->subend = r;
      p->sublen = static_cast<int32_t>(r - (q + 1));
      q = r + 1;
    }
  }
  return token(p, s, last, q, TOK_VAR);
}

int vormaParseBrace(vormaParser* p) {
  if (empty(p)) return atend(p);
  const char* e = limit(p);
  const char* q = p->p + 1;  // over the "{"
  const char* s = q;
  if (e - q >= 2 && q[0] == '*' && q[1] == '}') {
    if (e - q >= 3 && (q[2] == ' ' || q[2] == '\t')) {
      p->start = p->p;
      p->end = q + 2;
      return 1;
    }
    return token(p, q + 2, q + 1, q + 2, TOK_EXPAND);
  }
  int32_t depth = 1;
  bool quote = false;
  for (;;) {
    while (q < e && !(flagsof(q) & F_BRACE)) ++q;
    if (q >= e) return token(p, s, e - 1, e, TOK_LIT);  // unclosed: up to the end
    switch (*q) {
      case '\\': if (e - q >= 2) ++q; break;  // an escape or a backslash pair
      case '"': quote = !quote; break;
      case '{': if (!quote) ++depth; break;
      case '}':
        if (!quote && --depth == 0) return token(p, s, q - 1, q + 1, TOK_LIT);
        break;
    }
    ++q;
  }
}

int vormaParseString(vormaParser* p) {
  if (empty(p)) return atend(p);
  const char* e = limit(p);
  const char* q = p->p;
  int32_t prev = p->type;
  // Only a piece outside quotes can open a word: inside a quoted word (after
  // a lone "$", say) a double quote closes it.
  if (!p->insidequote && (prev == TOK_SEP || prev == TOK_EOL || prev == TOK_LIT ||
                          prev == TOK_EXPAND || prev == TOK_STR)) {
    if (*q == '{') return vormaParseBrace(p);
    if (*q == '"') {
      p->insidequote = 1;
      ++q;
    }
  }
  const char* s = q;
  uint8_t stop = p->insidequote ? F_STRIN : F_STROUT;
  for (;;) {
    while (q < e && !(flagsof(q) & stop)) ++q;
    if (q >= e) return token(p, s, e - 1, e, TOK_STR);
    switch (*q) {
      case '"':
        if (p->insidequote) {
          // A quote closing before ")" stays, so a quoted subscript keeps its quotes.
          const char* last = (e - q >= 2 && q[1] == ')') ? q : q - 1;
          p->insidequote = 0;
          return token(p, s, last, q + 1, TOK_STR);
        }
        p->insidequote = 1;
        stop = F_STRIN;
        ++q;
        break;
      case '$':
      case '[':
        if (e - q >= 2 && q[1] == '"') {
          ++q;
          break;
        }
        return token(p, s, q - 1, q, TOK_STR);
      case '\\':
        if (e - q >= 2 && (!p->insidequote || tab.qescape[static_cast<unsigned char>(q[1])])) ++q;
        ++q;
        break;
      default:  // a blank, TAB, CR, LF or ";" outside quotes
        return token(p, s, q - 1, q, TOK_STR);
    }
  }
}

int vormaTokenise(vormaParser* p) {
  nosubscript(p);
  for (;;) {
    if (empty(p)) return atend(p);
    switch (tab.dispatch[static_cast<unsigned char>(*p->p)]) {
      case D_BLANK: {
        if (p->insidequote) return vormaParseString(p);
        const char* q = p->p;
        const char* e = limit(p);
        uint8_t seen = 0, f;
        while (q < e && ((f = flagsof(q)) & F_SPACE)) {
          seen |= f;
          ++q;
        }
        bool eol = (seen & F_NL) || p->type == TOK_EOL;
        return token(p, p->p, q - 1, q, eol ? TOK_EOL : TOK_SEP);
      }
      case D_EOL:
        return p->insidequote ? vormaParseString(p) : vormaParseEol(p);
      case D_HASH:
        if (p->type != TOK_EOL) return vormaParseString(p);
        vormaParseComment(p);
        continue;
      case D_DOLLAR:
        return vormaParseVar(p);
      case D_BRACKET:
        return vormaParseCommand(p);
      default:
        return vormaParseString(p);
    }
  }
}
