// The preprocessor's second pass: bracketed and braced calc and expr calls
// get their precedence parentheses; calc calls become nested prefix commands
// or, when constant, their value.
#include <cstring>
#include <string>

#include "core/expr/precedence.h"
#include "core/preproc/preprocint.h"
#include "incw/heapstr.h"

namespace vormapre {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// True when text is one braced group: its first "{" closes at its end.
bool one_braced_group(const std::string& text) {
  if (text.size() < 2 || text.front() != '{') return false;
  int32_t m = matchbracket(text.c_str(), '{', '}');
  return m == static_cast<int32_t>(text.size());
}

void bad_expression(int32_t line, const char* near) {
  vormaSetErrorMsg(nullptr, "%s: Bad expression at line %i, near '%-.50s'\r\n", "Preprocessor", line, near);
}

// The precedence pass over text; false (reported) for an improper + or -.
bool with_precedence(const std::string& text, std::string& out) {
  char* h = nullptr;
  appendstr(&h, text.c_str(), 0);
  int16_t failed = vormaBracketPrecedence(&h);
  if (!failed) out = h ? h : "";
  freestr(&h);
  if (failed) vormaSetErrorMsg(nullptr, "%s: Improper combination of + or - in '%s'\r\n", "Preprocessor", text.c_str());
  return !failed;
}

// The text written between the brackets of a calc call; answers 0, -13 or 1.
int32_t rewrite_calc(std::string inner, const RewriteInput& in, const char* word, std::string& out) {
  // The colon of a ternary needs no blanks around it: the decomposition passes over a 5.
  for (size_t k = 1; k < inner.size(); ++k)
    if (inner[k] == ':' && inner[k - 1] != '$' && inner[k - 1] != ':') inner[k] = '\x05';
  if (one_braced_group(inner)) inner = inner.substr(1, inner.size() - 2);
  if (inner.empty()) {
    out = "expr {}";
    return 0;
  }
  size_t cut = inner.find("-explain");
  if (cut != std::string::npos && cut + 8 == inner.size()) inner.resize(cut);
  if (inner == "\"\"" || inner == "{}") {
    out = "expr {}";
    return 0;
  }
  std::string ruled;
  if (!with_precedence(inner, ruled)) return -13;
  in.interp->get();  // constant parts fold in the private interpreter
  char* prefix = nullptr;
  int32_t failed = DecomposeExpression(ruled.c_str(), &prefix, &in.macros->list);
  std::string r = prefix ? prefix : "";
  freestr(&prefix);
  if (failed) {
    bad_expression(in.line, word);
    return 1;
  }
  while (!r.empty() && blank(r.back())) r.pop_back();
  if (r.size() >= 2 && r.front() == '[' && r.back() == ']') r = r.substr(1, r.size() - 2);
  out = r;
  return 0;
}

// The text written between the brackets of an expr call. Braces around the
// whole expression stay: without them a variable's value would be
// substituted into the expression text and its brackets run as commands.
int32_t rewrite_expr(std::string inner, std::string& out) {
  bool braced = one_braced_group(inner);
  if (braced) inner = inner.substr(1, inner.size() - 2);
  out = "expr ";
  if (inner.empty()) {
    out += "{}";
    return 0;
  }
  std::string ruled;
  if (!with_precedence(inner, ruled)) return -13;
  out += braced ? "{" + ruled + "}" : ruled;
  return 0;
}

}  // namespace

int32_t rewrite_calls(const RewriteInput& in, Stage& out) {
  const char* t = in.text;
  char prev = 0;
  std::string body;
  for (size_t k = 0; t[k];) {
    char c = t[k];
    if ((c == '[' || (c == '{' && in.braces)) && prev != '\\') {
      size_t w = k + 1;
      while (blank(t[w])) ++w;
      bool calc = std::strncmp(t + w, "calc", 4) == 0 && blank(t[w + 4]);
      bool expr = !calc && std::strncmp(t + w, "expr", 4) == 0 && blank(t[w + 4]);
      if (calc || expr) {
        char close = c == '[' ? ']' : '}';
        int32_t m = matchbracket(t + k, c, close);
        if (m < 1) {
          bad_expression(in.line, t + w);
          return 1;
        }
        size_t end = k + static_cast<size_t>(m) - 1;
        std::string inner = trimmed(std::string(t + w + 4, t + end));
        int32_t code = calc ? rewrite_calc(inner, in, t + w, body) : rewrite_expr(inner, body);
        if (code) return code;
        out.put(c);
        out.put(body);
        out.put(close);
        prev = close;
        k = end + 1;
        continue;
      }
    }
    out.put(c);
    prev = c;
    ++k;
  }
  return 0;
}

}  // namespace vormapre
