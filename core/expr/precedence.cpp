// The precedence pass and the decomposition into prefix commands.
//
// The expression engine applies operators strictly from left to right, so
// precedence is given to it as parentheses written into the text. The pass
// works on token spans over the text and pooled buffers per nesting depth,
// and remembers its latest answers by the text's shape (digit runs aside):
// expressions in loops are rewritten once, whatever numbers they hold.
#include "core/expr/precedence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/eval/cachebudget.h"
#include "core/eval/eval.h"
#include "core/expr/optable.h"
#include "core/expr/exprtext.h"
#include "core/expr/functs.h"
#include "core/vars/options.h"
#include "incw/heapstr.h"
#include "platform/console.h"

namespace {

using namespace vormaexpr;

// ---- the precedence pass ----------------------------------------------------

enum : uint8_t { K_OPERAND, K_SIGNED, K_OP, K_BLANK, K_OTHER };
enum : uint8_t { S_TEXT, S_ARENA, S_LIT };

const char kParens[] = "()";

// A token is a span of the working text, of the level's arena (texts made
// while tokenising) or of the literal parentheses.
struct Tok {
  int32_t off;
  int32_t len;
  uint8_t src;
  uint8_t kind;
};

struct PassLevel {
  std::string work;   // the text after the cut at && and ||
  std::string arena;
  std::vector<Tok> toks;
  std::vector<Tok> out;
  std::string result;
};

std::vector<std::unique_ptr<PassLevel>> pass_pool;

PassLevel& pass_level(size_t depth) {
  while (pass_pool.size() <= depth) pass_pool.push_back(std::make_unique<PassLevel>());
  return *pass_pool[depth];
}

// Character classes of the tokeniser, one lookup each.
enum : uint8_t { C_FOLLOW = 1, C_BEFORE_EQ = 2, C_SINGLE = 4 };

constexpr struct Classes {
  uint8_t of[256] = {};
  constexpr Classes() {
    for (int c = 0; c < 256; ++c)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) of[c] |= C_FOLLOW;
    for (const char* p = "$._:"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_FOLLOW;
    for (const char* p = "+-*/^%&|!><"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_BEFORE_EQ;
    for (const char* p = "+-*/&|^%><!=,?~"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_SINGLE;
  }
} classes;

bool in_set(char c, uint8_t set) { return (classes.of[static_cast<unsigned char>(c)] & set) != 0; }
bool operand_follow(char c) { return in_set(c, C_FOLLOW); }

// Cuts at every && and || outside quotes, brackets and braces; each piece is
// enclosed in parentheses and TABs become blanks. False when there is no cut.
bool cut_logical(const char* text, size_t len, std::string& work) {
  bool quote = false, cut = false;
  int32_t brackets = 0, braces = 0;
  size_t piece = 0;
  work.clear();
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '"') quote = !quote;
    else if (quote) continue;
    else if (c == '[') ++brackets;
    else if (c == ']') { if (brackets > 0) --brackets; }
    else if (c == '{') ++braces;
    else if (c == '}') { if (braces > 0) --braces; }
    else if (brackets == 0 && braces == 0 && i + 1 < len && (c == '&' || c == '|') && text[i + 1] == c) {
      work += '(';
      work.append(text + piece, i - piece);
      work += ')';
      work += c;
      work += c;
      piece = i + 2;
      ++i;
      cut = true;
    }
  }
  if (!cut) return false;
  work += '(';
  work.append(text + piece, len - piece);
  work += ')';
  for (char& c : work)
    if (c == '\t') c = ' ';
  return true;
}

int pass(const char* text, size_t len, size_t depth, std::string& result);

struct Tokens {
  PassLevel& L;
  const char* base;
  const char* at(const Tok& t) const {
    return t.src == S_TEXT ? base + t.off : t.src == S_ARENA ? L.arena.data() + t.off : kParens + t.off;
  }
  bool is(const Tok& t, char c) const { return t.len == 1 && *at(t) == c; }
  bool plus_minus(const Tok& t) const { return t.len == 1 && (*at(t) == '+' || *at(t) == '-'); }
  void add(int32_t off, int32_t len, uint8_t src, uint8_t kind) { L.toks.push_back(Tok{off, len, src, kind}); }
};

// Cuts the working text into tokens; answers 1 when a parenthesised part fails.
int tokenise(Tokens& T, size_t n, size_t depth) {
  PassLevel& L = T.L;
  const char* s = T.base;
  // Set at the start, so that a sign after leading blanks (as in "( -9*3)")
  // still begins a signed operand.
  bool opflag = true;
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    int32_t off = static_cast<int32_t>(i);
    if (c == '[' || c == '{' || c == '"') {
      const char* m = c == '"' ? static_cast<const char*>(std::memchr(s + i + 1, '"', n - i - 1))
                               : match_close(s + i, s + n, c, c == '[' ? ']' : '}');
      size_t e = m ? static_cast<size_t>(m - s) + 1 : n;
      T.add(off, static_cast<int32_t>(e - i), S_TEXT, K_OTHER);
      opflag = false;
      i = e;
    } else if (c == '(') {
      const char* m = match_close(s + i, s + n, '(', ')');
      if (!m || m == s + i + 1) {  // unmatched or empty: dropped
        i += m ? 2 : 1;
        continue;
      }
      size_t inner = i + 1, innerlen = static_cast<size_t>(m - s) - inner;
      const char* itext = s + inner;
      size_t ilen = innerlen;
      // Beyond the nesting limit the inner text stays as written; the
      // engine's own limit then answers the depth as an error.
      if (depth + 1 < static_cast<size_t>(VORMA_MAX_NESTING)) {
        std::string& r = pass_level(depth + 1).result;
        int code = pass(itext, innerlen, depth + 1, r);
        if (code) {
          std::string part(itext, innerlen);
          console_print(strprintf("aop@%i: FATAL: Invalid +/- combination in '%s'\r\n", 1, part.c_str()));
          return code;
        }
        itext = r.data();
        ilen = r.size();
      }
      int32_t aoff = static_cast<int32_t>(L.arena.size());
      if (!L.toks.empty() && is_alpha(*T.at(L.toks.back()))) {
        Tok prev = L.toks.back();
        L.arena.append(T.at(prev), static_cast<size_t>(prev.len));
        L.arena += '(';
        L.arena.append(itext, ilen);
        L.arena += ')';
        L.toks.back() = Tok{aoff, static_cast<int32_t>(L.arena.size()) - aoff, S_ARENA, K_OPERAND};
      } else {
        L.arena.append(itext, ilen);
        T.add(0, 1, S_LIT, K_OTHER);
        T.add(aoff, static_cast<int32_t>(ilen), S_ARENA, K_OTHER);
        T.add(1, 1, S_LIT, K_OTHER);
      }
      opflag = false;
      i = static_cast<size_t>(m - s) + 1;
    } else if (is_alnum(c) || c == '$' || c == ':' || (c == '.' && i + 1 < n && is_alnum(s[i + 1]))) {
      size_t e = i + 1;
      while (e < n && operand_follow(s[e])) ++e;
      T.add(off, static_cast<int32_t>(e - i), S_TEXT, K_OPERAND);
      opflag = false;
      i = e;
    } else if ((c == '+' || c == '-') && opflag && i + 1 < n &&
               (is_alnum(s[i + 1]) || s[i + 1] == '$')) {
      size_t e = i + 1;
      while (e < n && operand_follow(s[e])) ++e;
      size_t from = c == '+' ? i + 1 : i;
      T.add(static_cast<int32_t>(from), static_cast<int32_t>(e - from), S_TEXT, K_SIGNED);
      opflag = false;
      i = e;
    } else if (c == ' ' || c == '\t') {
      size_t e = i;
      bool tabs = false;
      while (e < n && (s[e] == ' ' || s[e] == '\t')) tabs |= s[e++] == '\t';
      if (tabs) {
        int32_t aoff = static_cast<int32_t>(L.arena.size());
        L.arena.append(e - i, ' ');
        T.add(aoff, static_cast<int32_t>(e - i), S_ARENA, K_BLANK);
      } else {
        T.add(off, static_cast<int32_t>(e - i), S_TEXT, K_BLANK);
      }
      i = e;
    } else {
      char d = i + 1 < n ? s[i + 1] : '\0';
      int32_t len = 0;
      if ((c == '*' && d == '*') || (c == '<' && d == '<') || (c == '>' && d == '>') || (c == '&' && d == '&') ||
          (c == '|' && d == '|'))
        len = 2;
      else if (d == '=' && in_set(c, C_BEFORE_EQ))
        len = 2;
      else if (in_set(c, C_SINGLE))
        len = 1;
      if (len) {
        T.add(off, len, S_TEXT, K_OP);
        opflag = true;
        i += static_cast<size_t>(len);
      } else {
        ++i;  // any other character is dropped
      }
    }
  }
  return 0;
}

// Moves the tokens to the output list, opening a group before each run of
// products that follows a + or -.
void group(Tokens& T) {
  PassLevel& L = T.L;
  L.out.clear();
  bool product = false;
  ptrdiff_t lastsign = -1;
  for (const Tok& t : L.toks) {
    const char* p = T.at(t);
    bool mul = t.kind == K_OP && ((t.len == 1 && (*p == '*' || *p == '/')) || (t.len == 2 && p[0] == '*' && p[1] == '*'));
    if (mul) {
      if (!product) {
        if (lastsign >= 0) L.out.insert(L.out.begin() + lastsign + 1, Tok{0, 1, S_LIT, K_OTHER});
        product = true;
      }
      L.out.push_back(t);
      continue;
    }
    L.out.push_back(t);
    if (T.plus_minus(t)) lastsign = static_cast<ptrdiff_t>(L.out.size()) - 1;
    if (!(t.kind == K_SIGNED || *p == '$' || *p == '*' || *p == '/' || is_alnum(*p))) product = false;
  }
}

// Joins the output list, closing the open groups before each + or - and at
// the end; a leading minus becomes a subtraction from 0.
void join(Tokens& T, std::string& result) {
  PassLevel& L = T.L;
  result.clear();
  // A leading minus (after any blanks) becomes a subtraction from 0.
  const Tok* first = nullptr;
  for (const Tok& t : L.out)
    if (t.kind != K_BLANK) {
      const char* p = T.at(t);
      if (*p == '-' && (t.len == 1 || is_alnum(p[1]) || p[1] == '(')) first = &t;
      break;
    }
  int32_t open = 0;
  for (const Tok& t : L.out) {
    if (&t == first) result += '0';
    if (T.plus_minus(t)) {
      if (open > 0) result.append(static_cast<size_t>(open), ')');
      open = 0;
    }
    const char* p = T.at(t);
    result.append(p, static_cast<size_t>(t.len));
    if (T.is(t, '(')) ++open;
    else if (T.is(t, ')')) --open;
  }
  if (open > 0) result.append(static_cast<size_t>(open), ')');
}

int pass(const char* text, size_t len, size_t depth, std::string& result) {
  bool any = false, logic = false;
  size_t run = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    bool sign = c == '+' || c == '-';
    run = sign ? run + 1 : 0;
    // A part inside parentheses holds no run its whole text did not hold.
    if (run > 2 && depth == 0) return 1;
    if (c == '&' || c == '|') logic = true;
    any |= sign;
  }
  if (!any && !logic) {
    result.assign(text, len);
    return 0;
  }
  PassLevel& L = pass_level(depth);
  const char* base = text;
  size_t n = len;
  if (logic && cut_logical(text, len, L.work)) {
    base = L.work.data();
    n = L.work.size();
  }
  L.toks.clear();
  L.arena.clear();
  Tokens T{L, base};
  if (int code = tokenise(T, n, depth)) return code;
  group(T);
  join(T, result);
  return 0;
}

// The latest answers by the text's shape: the text with every run of digits
// standing as one '1'. The pass treats a digit run as an opaque part of an
// operand: digits only ever meet the classes "alphanumeric" and "operand
// character", are copied in order, never dropped, split or repeated, and
// the pass itself writes no '1' (it adds only parentheses, blanks and the
// "0" of a leading minus). So the answer for a text is the answer for its
// shape with each '1' replaced by the text's next digit run, and the
// expressions of a loop, whose substituted numbers change at every step,
// are rewritten once per shape. A slot keeps its buffers, so a miss
// allocates nothing once warm, until the budget empties it.
struct Memo {
  std::string key;
  std::string value;  // the pass's answer for the shape
  int code = -1;
  size_t bytes = 0;
  bool used = false;
};
constexpr size_t kMemoSlots = 256;
Memo memo[kMemoSlots];
vormaCacheBudget memo_budget(kPrecedenceMemoBytes);

void forget(Memo& m) {
  std::string().swap(m.key);
  std::string().swap(m.value);
  m.code = -1;
  m.used = false;
}

}  // namespace

size_t vormaexpr::text_shape(const char* s, size_t n, std::string& shape, std::vector<DigitRun>& runs,
                             const bool* allowed, bool* all_allowed) {
  shape.resize(n);
  runs.clear();
  char* o = shape.data();
  bool all = shape_piece(s, n, o, allowed, [&](const char* p, size_t len) {
    runs.push_back(DigitRun{static_cast<size_t>(p - s), len});
  });
  if (all_allowed) *all_allowed = all;
  shape.resize(static_cast<size_t>(o - shape.data()));
  return shape_hash(shape);
}

bool vormaexpr::fill_shape(const std::string& answer, const char* text, const std::vector<DigitRun>& runs,
                           std::string& out) {
  size_t ones = 0, digits = 0;
  for (char c : answer) ones += c == '1';
  if (ones != runs.size()) return false;
  for (const DigitRun& r : runs) digits += r.len;
  out.resize(answer.size() - ones + digits);
  char* o = out.data();
  const DigitRun* run = runs.data();
  for (char c : answer) {
    if (c != '1') {
      *o++ = c;
      continue;
    }
    for (const char *d = text + run->off, *e = d + run->len; d < e;) *o++ = *d++;
    ++run;
  }
  return true;
}

namespace {

std::string shape_text, shape_answer, shape_check;
std::vector<DigitRun> shape_runs;

}  // namespace

namespace vormaexpr {

int precedence_unmemoised(const char* text, size_t len, std::string& out) { return pass(text, len, 0, out); }

int precedence(const char* text, size_t len, std::string& out) {
  Memo& m = memo[text_shape(text, len, shape_text, shape_runs) % kMemoSlots];
  if (m.code >= 0 && m.key == shape_text) {
    m.used = true;
    if (m.code == 0) fill_shape(m.value, text, shape_runs, out);
    return m.code;
  }
  int code = pass(text, len, 0, out);
  if (!memo_budget.fits(2 * shape_text.size())) return code;
  // Kept only when the shape's own answer gives back this very answer; a
  // text that is its own shape has it already.
  bool own_shape = shape_text.size() == len && std::memcmp(shape_text.data(), text, len) == 0;
  if (!own_shape) {
    int shape_code = pass(shape_text.data(), shape_text.size(), 0, shape_answer);
    if (shape_code != code) return code;
    if (code == 0 && (!fill_shape(shape_answer, text, shape_runs, shape_check) || shape_check != out)) return code;
  }
  m.key = shape_text;
  m.code = code;
  if (code == 0) m.value = own_shape ? out : shape_answer;
  m.used = false;
  memo_budget.charge(m, m.key.capacity() + m.value.capacity());
  memo_budget.sweep(kMemoSlots, [](size_t i) -> Memo& { return memo[i]; }, &m, forget);
  return code;
}

}  // namespace vormaexpr

int16_t vormaBracketPrecedence(char** text) {
  if (!text || !*text || !**text) return 0;
  try {
    std::string out;
    size_t len = std::strlen(*text);
    int code = vormaexpr::precedence(*text, len, out);
    if (code) return static_cast<int16_t>(code);
    if (out.size() != len || std::memcmp(out.data(), *text, len) != 0) {
      char* copy = nullptr;
      makestr(&copy, static_cast<int32_t>(out.size()), 0);
      std::memcpy(copy, out.data(), out.size() + 1);
      freestr(text);
      *text = copy;
    }
    return 0;
  } catch (const std::exception& e) {
    vormaReportException("vormaBracketPrecedence", e.what());
  } catch (...) {
    vormaReportException("vormaBracketPrecedence", "Unhandled exception");
  }
  return 1;
}

// ---- small text routines -----------------------------------------------------

int32_t vormaIsWrapped(const char* text) {
  if (!text) return 0;
  const char* open = std::strchr(text, '(');
  if (!open) return 0;
  for (const char* p = open; *p; ++p)
    if (*p == ')' && p[1] && p[1] != ')') return 0;
  return 1;
}

int32_t vormaHasTopLevelComma(const char* text) {
  if (!text) return 0;
  int32_t depth = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')') --depth;
    else if (*p == ',' && depth == 0) return 1;
  }
  return 0;
}

int32_t vormaSplitTopLevel(const char* text, char*** array, char separator) {
  if (!text || !*text || !array || *array) return 0;
  std::vector<std::string> pieces;
  std::string cur;
  int32_t depth = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')') --depth;
    if (*p == separator && depth == 0) {
      if (!cur.empty()) pieces.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  if (pieces.empty()) return 0;
  std::vector<char*> items;
  for (std::string& s : pieces) items.push_back(s.data());
  return appendstrarray(array, 0, items.data(), static_cast<int32_t>(items.size()), 0);
}

int32_t vormaIsConstantExpr(const char* text) {
  if (!text) return 0;
  static const char allowed[] = "01234567890.+-/*^()[]~!&|%<>()=?\t ";
  for (const char* p = text; *p;) {
    if (std::strncmp(p, "funct ", 6) == 0) {
      p += 6;
      const char* name = p;
      while (*p && *p != ' ' && *p != '\t') ++p;
      // A random number folded once would be the same number on every run.
      std::string_view fn(name, static_cast<size_t>(p - name));
      if (fn == "rand" || fn == "rnd" || fn == "srand") return 0;
      if (*p) ++p;
      continue;
    }
    if (!std::strchr(allowed, *p)) return 0;
    ++p;
  }
  return 1;
}

// ---- the decomposition -------------------------------------------------------

namespace {

constexpr size_t kMaxEntries = 1000;

[[noreturn]] void end_program(const std::string& line, int code) {
  console_print(line);
  qplat::console_flush();
  std::exit(code);
}

bool decompose(const char* text, std::string& out, KeyValueList* macros, int depth);

// The operand list in postfix order; a new operand goes below the newest
// entry, so that an operator read just before it comes after it.
struct Postfix {
  std::vector<std::string> list;
  bool full = false;
  void place(std::string s) {
    if (list.size() >= kMaxEntries) {
      full = true;
      return;
    }
    if (list.empty()) list.push_back(std::move(s));
    else list.insert(list.end() - 1, std::move(s));
  }
  void op(const char* o) {
    if (list.size() >= kMaxEntries) {
      full = true;
      return;
    }
    list.push_back(std::string(":") + o);
  }
};

bool word_char(char c) { return is_alpha(c) || (c && std::strchr(".0123456789$:_", c)); }

// Reads the postfix list; false for a failure of the whole decomposition.
bool read_postfix(const std::string& t, Postfix& P, KeyValueList* macros, int depth) {
  size_t n = t.size(), i = 0;
  bool expecting = true, ternary = false;
  const char* s = t.c_str();
  while (i < n) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '[') {
      const char* m = match_close(s + i, s + n, '[', ']');
      if (!m) return false;
      P.place(t.substr(i, static_cast<size_t>(m - s) + 1 - i));
      expecting = false;
      i = static_cast<size_t>(m - s) + 1;
      continue;
    }
    if (expecting) {
      size_t k = t.find('(', i);
      if (k != std::string::npos && vormaIsFunct(t.substr(i, k - i).c_str())) {
        const char* m = match_close(s + k, s + n, '(', ')');
        if (!m) return false;
        std::string args;
        for (const char* p = s + k + 1; p < m; ++p)
          if (*p != ' ' && *p != '\t') args += *p;
        std::string r;
        if (!decompose(args.c_str(), r, macros, depth + 1)) return false;
        std::string call = "[funct " + t.substr(i, k - i) + " ";
        call += r;
        call += "]";
        P.place(std::move(call));
        expecting = false;
        i = static_cast<size_t>(m - s) + 1;
        continue;
      }
      if (c == '{') {
        const char* m = match_close(s + i, s + n, '{', '}');
        size_t e = m ? static_cast<size_t>(m - s) + 1 : n;
        P.place(t.substr(i, e - i));
        expecting = false;
        i = e;
        continue;
      }
      if (is_alpha(c) || std::strchr("+-.0123456789$_", c)) {
        size_t e = i + 1;
        while (e < n && word_char(s[e])) ++e;
        std::string operand = t.substr(c == '+' ? i + 1 : i, e - (c == '+' ? i + 1 : i));
        if (e < n && s[e] == '(') {
          const char* m = match_close(s + e, s + n, '(', ')');
          if (!m) return false;
          std::string inner(s + e + 1, m), r;
          if (!decompose(inner.c_str(), r, macros, depth + 1)) {
            console_print(strprintf("MPP: Fatal error processing '%s' at line %i (code %i)\r\n", inner.c_str(),
                                      vormaSourceLine, 1));
            console_print(strprintf("MPP: Result was '%s'\r\n", r.c_str()));
            return false;
          }
          operand += '(';
          operand += r;
          operand += ')';
          e = static_cast<size_t>(m - s) + 1;
        }
        if (!operand.empty()) P.place(std::move(operand));
        expecting = false;
        i = e;
        continue;
      }
    }
    char op[8];
    int32_t len = 0;
    if (vormaGetOperator(s + i, op, &len) && len > 0) {
      int32_t arity = vormaOperatorArity(op);
      if (arity < 1 || arity > 3) return false;
      if (op[0] == '?' && !op[1]) ternary = true;
      P.op(op);
      expecting = true;
      i += static_cast<size_t>(len);
      continue;
    }
    if (!expecting && word_char(c)) {
      size_t e = i + 1;
      while (e < n && word_char(s[e])) ++e;
      if (ternary && e - i == 1 && c == ':') ternary = false;
      else P.place(t.substr(i, e - i));
      i = e;
      continue;
    }
    if (c == '(') {
      const char* m = match_close(s + i, s + n, '(', ')');
      if (!m) return false;
      std::string inner(s + i + 1, m), r;
      if (!decompose(inner.c_str(), r, macros, depth + 1)) return false;
      if (!r.empty()) P.place(std::move(r));
      expecting = false;
      i = static_cast<size_t>(m - s) + 1;
      continue;
    }
    ++i;
  }
  return !P.full;
}

// Builds the prefix text from the postfix list. An operator short of
// operands (or of no known arity) is passed over quietly; while verbose
// output or debugging is on it is shown on the console and the build fails,
// rather than ending the program.
bool build(const Postfix& P, std::string& out) {
  std::vector<std::string> b;
  for (const std::string& e : P.list) {
    if (e.empty() || e[0] != ':') {
      b.push_back(e);
      continue;
    }
    const char* op = e.c_str() + 1;
    size_t k = static_cast<size_t>(vormaOperatorArity(op));
    const char* fault = k < 1 || k > 3 ? "Unknown arity" : b.size() < k ? "Mismatched arguments" : nullptr;
    if (fault) {
      if (!vormaVerbose && !vormaDebugOn) continue;
      console_print(strprintf("%s: %s\r\n", "decompose_expression", fault));
      return false;
    }
    std::string s = "[";
    s += op;
    for (size_t j = b.size() - k; j < b.size(); ++j) {
      s += ' ';
      s += b[j];
    }
    s += ']';
    b.resize(b.size() - k);
    b.push_back(std::move(s));
  }
  for (size_t j = b.size(); j-- > 0;) {
    if (!out.empty() && out.back() != ' ' && out.back() != '[') out += ' ';
    out += b[j];
  }
  return true;
}

bool fold(std::string& out) {
  vormaInterp* interp = _pglobal_interp;
  if (!interp->table_ready && interp->commands.empty()) {
    end_program(strprintf("DecomposeExpression@%i: FATAL Interpreter not intialised (0x%x)\r\nPress a key...", 2,
                            static_cast<unsigned>(interp->commands.size())),
                1);
  }
  int code = queltEval(interp, out.c_str());
  if (code) {
    vormaSetErrorMsg(interp, "DecomposeExpression: Error %i: while optimising '%s' (Check /NEO /NES)\r\n", code,
                     out.c_str());
    return false;
  }
  out = interp->result;
  return true;
}

bool decompose(const char* text, std::string& out, KeyValueList* macros, int depth) {
  if (!text || !*text) return true;
  if (depth >= VORMA_MAX_NESTING) return false;
  if (vormaHasTopLevelComma(text)) {
    char** pieces = nullptr;
    int32_t n = vormaSplitTopLevel(text, &pieces, ',');
    for (int32_t i = 0; i < n; ++i) {
      std::string r;
      decompose(pieces[i], r, macros, depth + 1);
      if (r.empty()) continue;
      if (!out.empty()) out += ' ';
      out += r;
    }
    freestrarray(&pieces, n);
    return true;
  }
  std::string t = text;
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  Postfix P;
  if (!read_postfix(t, P, macros, depth)) return false;
  if (!build(P, out)) return false;
  if (vormaFoldConstants && !out.empty() && vormaIsConstantExpr(out.c_str())) return fold(out);
  return true;
}

}  // namespace

int32_t DecomposeExpression(const char* text, char** output, KeyValueList* macros) {
  if (!_pglobal_interp) fatal("DecomposeExpression: no interpreter has been initialised\r\n", 1);
  if (!output || *output || !text || !*text) return 0;
  try {
    std::string out;
    bool ok = decompose(text, out, macros, 0);
    makestr(output, static_cast<int32_t>(out.size()), 0);
    std::memcpy(*output, out.data(), out.size() + 1);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    vormaReportException("DecomposeExpression", e.what());
  } catch (...) {
    vormaReportException("DecomposeExpression", "Unhandled exception");
  }
  return 1;
}
