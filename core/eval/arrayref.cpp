// Element references in substitution: $name(key), with keys that are
// references themselves and braced names, resolved to the element's value.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/eval/eval.h"
#include "core/vars/arrays.h"
#include "core/vars/vars.h"

namespace {

// Element references nest through their keys ($a($b($c(1)))) and through
// braced names; past this depth a reference resolves to nothing, so that a
// hostile text cannot exhaust the native stack.
constexpr int32_t kMaxResolveDepth = 256;
int32_t resolve_depth = 0;

char* dup(const std::string& s) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  if (t) std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Replaces every "${name}" of the text by the value it names, left to right;
// inserted text is not examined again. False for empty braces, a missing
// "}" or a reference that gives nothing.
bool expand_braced(vormaInterp* interp, std::string& t) {
  std::string out;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '$' || i + 1 >= t.size() || t[i + 1] != '{') {
      out += t[i++];
      continue;
    }
    size_t e = vormaMatchClose(t, i + 1, '{', '}');
    if (e == std::string::npos || e == i + 2) return false;
    char* x = vormaExpandNameRefs(interp, t.substr(i, e - i + 1).c_str());
    bool empty = !x || !*x;
    if (x) out += x;
    std::free(x);
    if (empty) return false;
    i = e + 1;
  }
  t = out;
  return true;
}

// Works on views of the caller's text, so that nested keys cost no copies;
// every level, through keys or through braced names, counts towards the cap.
char* resolve_ref(vormaInterp* interp, std::string_view ref) {
  if (ref.empty() || ref[0] != '$' || resolve_depth >= kMaxResolveDepth) return nullptr;
  struct Depth {
    Depth() { ++resolve_depth; }
    ~Depth() { --resolve_depth; }
  } depth;
  std::string expanded;
  if (ref.size() > 1 && ref[1] == '{') {
    expanded.assign(ref);
    if (!expand_braced(interp, expanded)) return nullptr;
    ref = expanded;
  }

  size_t open = ref.find('(', 1);
  if (open == std::string_view::npos) {
    if (ref.empty() || ref[0] != '$') return dup(std::string(ref));
    std::string name(ref.substr(1));
    vormaVar* v = queltGetVar(interp, name.c_str(), -1);
    if (!v) {
      queltError(interp, "array: '%s' not found in the current scope", name.c_str());
      return dup(name);
    }
    return dup(v->type == VT_AUTO ? v->value.str() : name);
  }

  size_t close = vormaMatchClose(ref, open, '(', ')');
  if (close == std::string_view::npos || close == open + 1) return nullptr;
  std::string_view key = ref.substr(open + 1, close - open - 1);
  if (!key.empty() && key[0] == '"') key.remove_prefix(1);
  size_t a = key.find_first_not_of(" \t");
  key.remove_prefix(a == std::string_view::npos ? key.size() : a);
  size_t b = key.find_last_not_of(" \t\"");
  key = key.substr(0, b == std::string_view::npos ? 0 : b + 1);
  std::string keytext;
  if (!key.empty() && key[0] == '$') {
    char* k = resolve_ref(interp, key);
    if (!k) return nullptr;
    keytext = k;
    std::free(k);
  } else {
    keytext.assign(key);
  }
  // The element is read by its name and the key as resolved, so a key that
  // holds parentheses of its own stays whole.
  size_t from = ref[0] == '$' ? 1 : 0;
  std::string name(ref.substr(from, open - from));
  const char* value = nullptr;
  if (!queltArrayGet(interp, name.c_str(), keytext.c_str(), &value, 0) || !value || !*value) return nullptr;
  return dup(value);
}

}  // namespace

char* queltResolveArrayRef(vormaInterp* interp, const char* ref) {
  if (!interp || !ref) return nullptr;
  return resolve_ref(interp, ref);
}
