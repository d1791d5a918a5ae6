// Array elements by name and key, constant flags, and backslash escapes.
//
// An array reached through a link lives in the link's target: the target
// owns the one table, and every read and write through the link goes there.
#include "core/vars/arrays.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/eval/eval.h"
#include "core/vars/options.h"
#include "core/vars/vars.h"
#include "incw/hashtable.h"

namespace {

constexpr int32_t kArrayBuckets = 250;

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


// Position of the bracket matching the opening one at text[at], or npos.
size_t match_close(std::string_view text, size_t at, char open, char close) {
  int depth = 0;
  for (size_t k = at; k < text.size(); ++k) {
    if (text[k] == open) ++depth;
    else if (text[k] == close && --depth == 0) return k;
  }
  return std::string::npos;
}

// Splits name(key), an optional "$" first: the name before the first "(",
// the key up to its matching ")". False without a name, a "(", a ")" or a key.
bool split_ref(const char* ref, std::string& name, std::string& key) {
  if (!ref) return false;
  if (*ref == '$') ++ref;
  std::string t = ref;
  size_t open = t.find('(');
  if (open == std::string::npos || open == 0) return false;
  size_t close = match_close(t, open, '(', ')');
  if (close == std::string::npos || close == open + 1) return false;
  name = t.substr(0, open);
  key = t.substr(open + 1, close - open - 1);
  return true;
}

// The variable a name stands for: current frame, or global for "::". A link
// whose target was removed finds nothing.
vormaVar* find_var(vormaInterp* interp, const char* name) {
  if (!name || !*name) return nullptr;
  return queltGetVar(interp, name, -1);
}

// The variable that holds the array a variable stands for: itself, or the
// end of its link chain. Null when the chain passes a link to one element
// (that is no array), ends at a cut link, or loops.
vormaVar* holder_of(vormaVar* v) {
  vormaVar* slow = v;
  bool move = false;
  while (v && v->is_link) {
    if (!v->subscript.empty() || !v->parent) return nullptr;
    v = v->parent;
    if (v == slow) return nullptr;
    if (move) slow = slow->parent;
    move = !move;
  }
  return v;
}

// The table of the array a name stands for; null when it is none.
hash_table* table_of(vormaInterp* interp, const char* name, vormaVar** named, vormaVar** holder) {
  vormaVar* n = find_var(interp, name);
  vormaVar* h = holder_of(n);
  if (named) *named = n;
  if (holder) *holder = h;
  if (!h || h->type != VT_ARRAY || !h->table || h->table->is_binary()) return nullptr;
  return h->table;
}

// Gives var and every link between it and the holder the array's marks.
void mark_array(vormaVar* var, vormaVar* holder, uint8_t is_protected, uint8_t nocase) {
  for (vormaVar* v = var;; v = v->parent) {
    v->value = "<array>";
    v->type = VT_ARRAY;
    v->is_protected = is_protected;
    v->ignore_case = nocase;
    v->changed = 1;
    if (v == holder) break;
  }
}

int32_t set_element(vormaInterp* interp, hash_table* table, const std::string& key, const std::string& value) {
  if (table->set(key.c_str(), value.c_str())) return 0;
  if (value.empty()) return 0;
  queltError(interp, "array set: Failed to update element");
  return 1;
}

}  // namespace

int16_t queltArrayGet(vormaInterp* interp, const char* name, const char* key, const char** value,
                      uint16_t nocase) {
  if (value) *value = nullptr;
  if (!interp || !name || !key) return 0;
  if (*name == '$') ++name;
  vormaVar* named = nullptr;
  vormaVar* holder = nullptr;
  hash_table* table = table_of(interp, name, &named, &holder);
  if (!table) return 0;
  char* found = nullptr;
  bool blind = nocase || holder->ignore_case || named->ignore_case;
  if (!(blind ? table->find(key, &found, 1) : table->get(key, &found))) return 0;
  if (value) *value = found ? found : "";
  return 1;
}

int32_t queltArraySet(vormaInterp* interp, const char* name_in, const char* key_in, const char* value_in,
                      int32_t, uint8_t is_protected, uint8_t nocase) {
  if (!interp || !name_in || !*name_in || !key_in || !*key_in) return 1;
  // Own copies: the texts may live in a variable that this call rewrites.
  const std::string name = name_in, key = key_in, value = value_in ? value_in : "";
  vormaVar* named = find_var(interp, name.c_str());
  vormaVar* holder = holder_of(named);
  if (named && !holder) return 1;  // a link to one element, or a broken chain
  bool linked = named && holder != named;

  if (holder && holder->type != VT_AUTO) {
    if (named->is_constant || holder->is_constant) {
      queltError(interp, "Can't assign to const array '%s'", name.c_str());
      return 1;
    }
    if (!holder->table || holder->table->is_binary()) return 1;
    if (set_element(interp, holder->table, key, value)) return 1;
    holder->changed = 1;
    named->changed = 1;
    return 0;
  }

  if (holder) {
    // A plain variable becomes an array. Through a link the target becomes
    // the array and keeps the one table; the link holds none of its own.
    if (named->type == VT_AUTO && vormaSetVar(interp, name.c_str(), "<array>", -1)) {
      queltError(interp, "Unexpected error setting array %s(%s)", name.c_str(),
                       key.c_str());
      return 1;
    }
    mark_array(named, holder, is_protected, nocase);
    if (!linked) named->size = 0;  // no byte count of the old value survives
    if (!holder->table) holder->table = new hash_table(kArrayBuckets);
    return set_element(interp, holder->table, key, linked && value.empty() ? "{}" : value);
  }

  if (vormaSetVar(interp, name.c_str(), "<array>", -1)) return 1;
  named = find_var(interp, name.c_str());
  if (!named || named->is_link || named->type != VT_AUTO) return 1;
  mark_array(named, named, is_protected, nocase);
  named->size = 0;
  if (!named->table) named->table = new hash_table(kArrayBuckets);
  return set_element(interp, named->table, key, value);
}

int16_t queltArrayGetRef(vormaInterp* interp, const char* ref, const char** value, uint16_t nocase) {
  std::string name, key;
  if (value) *value = nullptr;
  if (!split_ref(ref, name, key)) return 0;
  return queltArrayGet(interp, name.c_str(), key.c_str(), value, nocase);
}

int32_t queltArraySetRef(vormaInterp* interp, const char* ref, const char* value, int32_t a, uint8_t is_protected,
                         uint8_t nocase) {
  if (!interp) return 1;
  std::string name, key;
  if (!split_ref(ref, name, key)) {
    queltError(interp, "array: Error in set array");
    return 1;
  }
  return queltArraySet(interp, name.c_str(), key.c_str(), value, a, is_protected, nocase);
}

vormaVar* queltArrayFindVar(vormaInterp* interp, const char* ref) {
  if (!ref) return nullptr;
  if (*ref == '$') ++ref;
  const char* open = std::strchr(ref, '(');
  if (!open || open == ref) return nullptr;
  std::string name(ref, static_cast<size_t>(open - ref));
  return find_var(interp, name.c_str());
}

namespace {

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
    size_t e = match_close(t, i + 1, '{', '}');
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
    return dup(v->type == VT_AUTO ? v->value : name);
  }

  size_t close = match_close(ref, open, '(', ')');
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

int32_t queltArraySetNocase(vormaInterp* interp, const char* name) {
  vormaVar* named = find_var(interp, name);
  vormaVar* holder = holder_of(named);
  if (!holder || holder->type != VT_ARRAY) return 1;
  holder->ignore_case = 1;
  named->ignore_case = 1;
  return 0;
}

// The constant flags belong to the variable named; an array write checks
// both that variable and the array's holder, so a link cannot lift them.
int32_t vormaSetConst(vormaInterp* interp, const char* name) {
  vormaVar* v = find_var(interp, name);
  if (!v) return 1;
  v->is_constant = 1;
  return 0;
}

int32_t vormaClearConst(vormaInterp* interp, const char* name) {
  vormaVar* v = find_var(interp, name);
  if (!v) return 1;
  v->is_constant = 0;
  v->is_protected = 0;
  return 0;
}

// A backslash before each backslash, "$", "[", "]", "{" and "}": what
// script evaluation would otherwise take as its own.
char* vormaEscapeSpecials(const char* text) {
  std::string r;
  if (text)
    for (const char* c = text; *c; ++c) {
      if (*c == '\\' || *c == '$' || *c == '[' || *c == ']' || *c == '{' || *c == '}') r += '\\';
      r += *c;
    }
  return dup(r);
}

// A list element's specials are the same set: one rewrite serves both.
char* vormaEscapeListElement(const char* text) { return vormaEscapeSpecials(text); }

char* vormaUnescapeInPlace(char* text) {
  if (!text) return nullptr;
  char* w = text;
  for (const char* r = text; *r; ++r) {
    if (*r != '\\') {
      *w++ = *r;
      continue;
    }
    if (!r[1]) {
      *w++ = '\\';
      break;
    }
    ++r;
    switch (*r) {
      case 'r': *w++ = '\r'; break;
      case 'n': *w++ = '\n'; break;
      case 't': *w++ = '\t'; break;
      default: *w++ = *r;
    }
  }
  *w = 0;
  return text;
}

std::string vormaUnescapedCopy(const char* text) {
  std::string copy = text ? text : "";
  vormaUnescapeInPlace(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

std::string vormaUnescapedWord(const char* text) {
  return vormaBackslashEscapes ? vormaUnescapedCopy(text) : std::string(text ? text : "");
}
