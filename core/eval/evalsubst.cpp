// Name resolvers behind the evaluator, and the substitution engine of `subst`.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/eval/eval.h"
#include "core/eval/evalint.h"
#include "core/vars/structs.h"
#include "core/vars/vars.h"
#include "incw/heapstr.h"

int32_t vormaNameOverflow = 0;

namespace {

char* dup(const std::string& s) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  if (t) std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}


// Position of the brace matching the one at text[i], or npos.
size_t match_brace(std::string_view text, size_t i) {
  int depth = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] == '{') ++depth;
    else if (text[k] == '}' && --depth == 0) return k;
  }
  return std::string::npos;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' || c == ' ' ||
         c == '\t' || c == ':' || c == '_' || c == '.' || c == '{' || c == '}';
}

// Appends the value a name stands for: an array element when it has that
// shape, else the variable of the current frame.
bool append_named(vormaInterp* interp, const std::string& name, std::string& out) {
  if (name.empty()) return false;
  if (vormaIsArrayRef(name.c_str())) {
    std::string ref = name[0] == '$' ? name : "$" + name;
    char* v = queltResolveArrayRef(interp, ref.c_str());
    if (!v) return false;
    out += v;
    std::free(v);
    return true;
  }
  vormaVar* v = queltGetVar(interp, name.c_str(), -1);
  if (!v) return false;
  out += v->value;
  return true;
}

void expand(vormaInterp* interp, std::string_view text, std::string& out, bool& any);

std::string expand_str(vormaInterp* interp, std::string_view text) {
  std::string r;
  bool any = false;
  expand(interp, text, r, any);
  return r;
}

// Depth of the name expansion: "$$$..." chains and nested braces recurse,
// and count against the same limit as nested evaluations.
int32_t expand_depth = 0;

struct ExpandDepth {
  ExpandDepth() { ++expand_depth; }
  ~ExpandDepth() { --expand_depth; }
};

void expand(vormaInterp* interp, std::string_view text, std::string& out, bool& any) {
  ExpandDepth depth;
  if (expand_depth > VORMA_MAX_NESTING) {
    vormaNameOverflow = 1;
    out.clear();
    any = false;
    return;
  }
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      size_t e = match_brace(text, i);
      if (e == std::string::npos) {
        ++i;  // an unmatched "{" is dropped
        continue;
      }
      if (e > i + 1) {
        size_t before = out.size();
        expand(interp, text.substr(i + 1, e - i - 1), out, any);
        if (out.size() != before) any = true;
      }
      i = e + 1;
      continue;
    }
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      size_t e = match_brace(text, i + 1);
      if (e == std::string::npos) {
        i += 2;
        continue;
      }
      std::string name = expand_str(interp, text.substr(i + 2, e - i - 2));
      if (append_named(interp, name, out)) any = true;
      i = e + 1;
      continue;
    }
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      std::string name = expand_str(interp, text.substr(i + 1));
      if (!name.empty() && name[0] == '$') name.erase(0, 1);
      if (append_named(interp, name, out)) any = true;
      return;
    }
    if (c == '$' && i + 1 < text.size() && name_char(text[i + 1])) {
      size_t k = i + 1;
      while (k < text.size() && name_char(text[k])) ++k;
      std::string name(text.substr(i + 1, k - i - 1));
      if (k < text.size() && text[k] == '(') {
        size_t close = text.find(')', k);
        size_t stop = close == std::string::npos ? text.size() : close + 1;
        name += text.substr(k, stop - k);
        std::string ref = "$" + name;
        char* v = queltResolveArrayRef(interp, ref.c_str());
        if (v) {
          out += v;
          any = true;
          std::free(v);
        }
        i = stop;
        continue;
      }
      vormaVar* v = queltGetVar(interp, name.c_str(), -1);
      if (v) {
        if (v->type == VT_FIELD) {
          out.append(v->value.data(), v->value.size());
        } else if (v->type == VT_STRUCT) {
          out += "<struct>";
        } else {
          out += v->value;
        }
        any = true;
      } else if (name.find('.') != std::string::npos) {
        std::string root = name.substr(0, name.find('.'));
        char* m = resolveStructMember(interp, root.c_str(), name.c_str());
        if (m) {
          out += m;
          any = true;
          std::free(m);
        }
      }
      i = k;
      continue;
    }
    out += c;
    any = true;
    ++i;
  }
}

}  // namespace

char* vormaExpandNameRefs(vormaInterp* interp, const char* text) {
  if (!text) return nullptr;
  std::string out;
  bool any = false;
  expand(interp, text, out, any);
  if (!any && out.empty()) return nullptr;
  return dup(out);
}

char* vormaDerefName(vormaInterp* interp, const char* token) {
  vormaNameOverflow = 0;
  char* first = vormaExpandNameRefs(interp, token);
  if (!first) return nullptr;
  std::string ref = "$";
  ref += first;
  std::free(first);
  for (size_t k = 0; (k = ref.find("\\ ", k)) != std::string::npos;) ref.replace(k, 2, " ");
  return vormaExpandNameRefs(interp, ref.c_str());
}

const char* vormaResolveVarRef(vormaInterp* interp, const char* text) {
  if (!text || !*text) return nullptr;
  // Braces and leading dollars are peeled off one level at a time, on views
  // of the text, within the nesting limit.
  vormaNameOverflow = 0;
  std::string_view view(text);
  for (int32_t level = 0;; ++level) {
    if (level > VORMA_MAX_NESTING) {
      vormaNameOverflow = 1;
      return nullptr;
    }
    size_t brace = view.find('{');
    if (brace != std::string_view::npos) {
      size_t e = match_brace(view, brace);
      view = view.substr(brace + 1, (e == std::string_view::npos ? view.size() : e) - brace - 1);
    } else if (!view.empty() && view[0] == '$') {
      view.remove_prefix(1);
    } else {
      break;
    }
    if (view.empty()) return nullptr;
  }
  std::string t(view);
  if (vormaSetVarEx(interp, t.c_str(), nullptr, 0) != 0) return nullptr;
  return interp->result.c_str();
}

int32_t vormaSubscriptVars = 1;

namespace {

// The key of a subscript that is "$name" of letters, digits and underscores
// only, read straight from the variable: what evaluating it as a list would
// leave as the answer. False sends the subscript the long way (no such
// variable, an empty key, a typed variable, a full nesting).
bool subscript_var(vormaInterp* interp, const std::string& sub) {
  if (!vormaSubscriptVars || sub.size() < 2 || sub[0] != '$' || vormaNestingFull()) return false;
  for (size_t i = 1; i < sub.size(); ++i) {
    char c = sub[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  vormaVar* v = queltGetVarLen(interp, sub.c_str() + 1, sub.size() - 1);
  if (!v || v->type == VT_FIELD || v->type == VT_DICT || !*v->value.c_str()) return false;
  vormaSetResult(interp, v->value.c_str(), 0);
  return true;
}

}  // namespace

int evalResolveArray(vormaInterp* interp, vormaParser* parser, const char* name, char** out) {
  std::string sub;
  if (parser && parser->hassubscript && parser->substart) sub.assign(parser->substart, static_cast<size_t>(parser->sublen));
  size_t a = sub.find_first_not_of(" \t");
  size_t b = sub.find_last_not_of(" \t");
  sub = a == std::string::npos ? std::string() : sub.substr(a, b - a + 1);
  for (size_t k = 0; (k = sub.find("\\ ", k)) != std::string::npos; ++k) sub.replace(k, 2, " ");
  if (sub.empty() || !name || !*name || !out) {
    queltError(interp, "evalResolveArray: Unknown error parsing array");
    return 1;
  }
  int code = subscript_var(interp, sub) ? VORMA_OK : queltEval(interp, sub.c_str(), 1);
  if (code != VORMA_OK || interp->result.empty()) {
    queltError(interp, "eval: Error parsing array subscript '%s'", sub.c_str());
    return 1;
  }
  std::string key = interp->result;
  const char* value = nullptr;
  if (!queltArrayGet(interp, name, key.c_str(), &value, 0)) {
    queltError(interp, "eval: No array item '%s(%s)'", name, key.c_str());
    return 1;
  }
  std::string v = value ? value : "";
  // name(key).field reads a structure member below the element.
  if (!v.empty() && parser->subend) {
    const char* after = parser->subend + 1;
    const char* limit = parser->p + parser->len;
    if (after < limit && *after == '.') {
      const char* f = after + 1;
      const char* e = f;
      while (e < limit && *e != ' ' && *e != '\r' && *e != '\n' && *e != '\\' && *e != '"') ++e;
      if (e > f && e < limit) {
        std::string field(f, static_cast<size_t>(e - f));
        char* m = resolveStructMember(interp, v.c_str(), field.c_str());
        if (m) {
          parser->len -= static_cast<int32_t>(e - parser->p);
          parser->p = e;
          *out = m;
          return 0;
        }
      }
    }
  }
  *out = dup(v);
  return 0;
}

char* vormaSubst(vormaInterp* interp, const char* text, int vars, int cmds, int backslashes) {
  if (!text) return nullptr;
  std::string t = text, out;
  size_t i = 0;
  auto value_of = [&](const std::string& name, const char* msg) -> bool {
    const char* v = vormaResolveVarRef(interp, name.c_str());
    if (!v && vormaNameOverflow) {
      vormaReportNesting(interp);
      return false;
    }
    if (!v) {
      vormaSetErrorMsg(interp, msg, "subst", name.c_str(), vormaCurrentLevel(interp), vormaCurrentProcName(interp));
      return false;
    }
    std::string val = v;
    if (backslashes) {
      vormaUnescapeInPlace(val.data());
      val.resize(std::strlen(val.c_str()));
    }
    out += val;
    return true;
  };
  while (i < t.size()) {
    char c = t[i];
    if (c == '$' && vars) {
      if (i + 1 < t.size() && t[i + 1] == '{') {
        size_t e = match_brace(t, i + 1);
        if (e == std::string::npos || e == i + 2) {
          i += 2;
          continue;
        }
        if (!value_of(t.substr(i + 1, e - i), "%s: Variable '%s' not found at level %i in '%s'\r\n")) return nullptr;
        i = e + 1;
        continue;
      }
      size_t k = i + 1;
      auto subst_name = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '\t' ||
               ch == ':' || ch == '&' || ch == '_' || ch == '.' || ch == '(' || ch == ')';
      };
      while (k < t.size() && subst_name(t[k])) ++k;
      if (k == i + 1) {
        ++i;  // a "$" that names nothing is dropped
        continue;
      }
      if (!value_of(t.substr(i + 1, k - i - 1), "%s: Variable '%s' not found at level %i in %s\r\n")) return nullptr;
      i = k;
      continue;
    }
    if (c == '[' && cmds && (i == 0 || t[i - 1] != '\\')) {
      int depth = 0;
      size_t e = std::string::npos;
      for (size_t k = i; k < t.size(); ++k) {
        if (t[k] == '[') ++depth;
        else if (t[k] == ']' && --depth == 0) {
          e = k;
          break;
        }
      }
      if (e == std::string::npos || e == i + 1) {
        ++i;
        continue;
      }
      std::string script = t.substr(i + 1, e - i - 1);
      int code = queltEval(interp, script.c_str());
      if (code != VORMA_OK && code != VORMA_RETURN && code != VORMA_CONTINUE) return nullptr;
      out += interp->result;
      i = e + 1;
      continue;
    }
    out += c;
    ++i;
  }
  return dup(out);
}

char* vormaSubstText(vormaInterp* interp, const char* text, int vars, int cmds, int backslashes) {
  return vormaSubst(interp, text, vars, cmds, backslashes);
}
