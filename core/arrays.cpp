// Array elements by name and key, constant flags, and backslash escapes.
#include "core/arrays.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/eval.h"
#include "core/vars.h"
#include "incw/hashtable.h"

namespace {

constexpr int32_t kArrayBuckets = 250;

char* dup(const std::string& s) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  if (t) std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

int frame_level(vormaInterp* interp) { return interp->callframe ? interp->callframe->level : 0; }

// Splits name(key): the name before the first "(", the key up to its
// matching ")" (nesting counted). False when the shape is missing.
bool split_ref(const char* ref, std::string& name, std::string& key) {
  if (!ref) return false;
  if (*ref == '$') ++ref;
  const char* open = std::strchr(ref, '(');
  if (!open || open == ref) return false;
  int depth = 0;
  const char* close = nullptr;
  for (const char* c = open; *c; ++c) {
    if (*c == '(') ++depth;
    else if (*c == ')' && --depth == 0) {
      close = c;
      break;
    }
  }
  if (!close || close == open + 1) return false;
  name.assign(ref, static_cast<size_t>(open - ref));
  key.assign(open + 1, static_cast<size_t>(close - open - 1));
  return true;
}

// The variable a name stands for: current frame, or global for "::".
vormaVar* find_var(vormaInterp* interp, const char* name) {
  if (!name || !*name) return nullptr;
  return queltGetVar(interp, name, -1);
}

// Link targets share one table: typed operations act on the target.
vormaVar* target_of(vormaVar* v) {
  while (v && v->is_link && v->parent) v = v->parent;
  return v;
}

}  // namespace

int16_t queltArrayGet(vormaInterp* interp, const char* name, const char* key, const char** value,
                      uint16_t nocase) {
  if (value) *value = nullptr;
  if (!name || !key) return 0;
  if (*name == '$') ++name;
  vormaVar* v = target_of(find_var(interp, name));
  if (!v || v->type != VT_ARRAY || !v->table) return 0;
  char* found = nullptr;
  int32_t ok = (nocase || v->ignore_case) ? v->table->find(key, &found, 1) : v->table->get(key, &found);
  if (!ok) return 0;
  if (value) *value = found ? found : "";
  return 1;
}

int32_t queltArraySet(vormaInterp* interp, const char* name, const char* key, const char* value, int32_t,
                      uint8_t is_protected, uint8_t nocase) {
  if (!name || !*name || !key || !*key) return 1;
  const char* val = value ? value : "";
  vormaVar* link = find_var(interp, name);
  // Through a link the target becomes (or is) the array; the link itself
  // never holds the table, so it cannot outlive it.
  vormaVar* v = target_of(link);
  bool linked = link && v != link;
  if (v && v->type != VT_AUTO) {
    if (v->is_constant) {
      vormaSetErrorMsg(interp, "Can't assign to const array '%s' at level %i in %s\r\n", name, frame_level(interp),
                       vormaCurrentProcName(interp));
      return 1;
    }
    if (!v->table) return 1;
    if (!v->table->set(key, linked && !*val ? "{}" : val) && *val) {
      vormaSetErrorMsg(interp, "array set: Failed to update element at level %i in %s\r\n", frame_level(interp),
                       vormaCurrentProcName(interp));
      return 1;
    }
    v->changed = 1;
    return 0;
  }
  if (v) {
    if (linked) link->changed = 1;
    v->value = "<array>";
    v->size = 0;
    v->is_protected = is_protected;
    v->ignore_case = nocase;
    v->type = VT_ARRAY;
    v->table = new hash_table(kArrayBuckets);
    v->table->set(key, linked && !*val ? "{}" : val);
    v->changed = 1;
    return 0;
  }
  if (vormaSetVar(interp, name, "<array>", -1)) return 1;
  v = find_var(interp, name);
  if (!v) return 1;
  v->is_protected = is_protected;
  v->ignore_case = nocase;
  v->type = VT_ARRAY;
  v->table = new hash_table(kArrayBuckets);
  v->table->set(key, val);
  return 0;
}

int16_t queltArrayGetRef(vormaInterp* interp, const char* ref, const char** value, uint16_t nocase) {
  std::string name, key;
  if (value) *value = nullptr;
  if (!split_ref(ref, name, key)) return 0;
  return queltArrayGet(interp, name.c_str(), key.c_str(), value, nocase);
}

int32_t queltArraySetRef(vormaInterp* interp, const char* ref, const char* value, int32_t a, uint8_t is_protected,
                         uint8_t nocase) {
  std::string name, key;
  if (!split_ref(ref, name, key)) {
    vormaSetErrorMsg(interp, "array: Error in set array at level %i in %s\r\n", frame_level(interp),
                     vormaCurrentProcName(interp));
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

char* queltResolveArrayRef(vormaInterp* interp, const char* ref) {
  if (!ref || *ref != '$') return nullptr;
  std::string t = ref;
  if (t.size() > 1 && t[1] == '{') {
    // Replace each "${...}" reference by its expansion, left to right.
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
      if (t[i] == '$' && i + 1 < t.size() && t[i + 1] == '{') {
        int depth = 0;
        size_t e = std::string::npos;
        for (size_t k = i + 1; k < t.size(); ++k) {
          if (t[k] == '{') ++depth;
          else if (t[k] == '}' && --depth == 0) {
            e = k;
            break;
          }
        }
        if (e == std::string::npos || e == i + 2) return nullptr;
        char* x = vormaExpandNameRefs(interp, t.substr(i, e - i + 1).c_str());
        if (!x) return nullptr;
        out += x;
        std::free(x);
        i = e + 1;
        continue;
      }
      out += t[i++];
    }
    t = out;
  }
  size_t open = t.find('(');
  if (open == std::string::npos || open < 1) {
    if (t.empty() || t[0] != '$') return dup(t);
    std::string name = t.substr(1);
    vormaVar* v = queltGetVar(interp, name.c_str(), -1);
    if (!v) {
      vormaSetErrorMsg(interp, "array: '%s' not found in the current scope at level %i in %s\r\n", name.c_str(),
                       frame_level(interp), vormaCurrentProcName(interp));
      return dup(name);
    }
    return dup(v->type == VT_AUTO ? v->value : name);
  }
  int depth = 0;
  size_t close = std::string::npos;
  for (size_t k = open; k < t.size(); ++k) {
    if (t[k] == '(') ++depth;
    else if (t[k] == ')' && --depth == 0) {
      close = k;
      break;
    }
  }
  if (close == std::string::npos || close == open + 1) return nullptr;
  std::string key = t.substr(open + 1, close - open - 1);
  if (!key.empty() && key[0] == '"') key.erase(0, 1);
  size_t a = key.find_first_not_of(" \t");
  key = a == std::string::npos ? std::string() : key.substr(a);
  size_t b = key.find_last_not_of(" \t\"");
  key = b == std::string::npos ? std::string() : key.substr(0, b + 1);
  if (!key.empty() && key[0] == '$') {
    char* k = queltResolveArrayRef(interp, key.c_str());
    if (!k) return nullptr;
    key = k;
    std::free(k);
  }
  std::string name = t.substr(t[0] == '$' ? 1 : 0, open - (t[0] == '$' ? 1 : 0));
  const char* value = nullptr;
  if (!queltArrayGet(interp, name.c_str(), key.c_str(), &value, 0) || !value || !*value) return nullptr;
  return dup(value);
}

int32_t queltArraySetNocase(vormaInterp* interp, const char* name) {
  vormaVar* v = find_var(interp, name);
  if (!v || v->type != VT_ARRAY) return 1;
  v->ignore_case = 1;
  return 0;
}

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

char* vormaEscapeSpecials(const char* text) {
  std::string r;
  if (text)
    for (const char* c = text; *c; ++c) {
      if (*c == '\\') r += "\\\\";
      else if (*c == '$' || *c == '[' || *c == ']' || *c == '{' || *c == '}') {
        r += '\\';
        r += *c;
      } else {
        r += *c;
      }
    }
  return dup(r);
}

char* vormaEscapeListElement(const char* text) {
  std::string r;
  if (text)
    for (const char* c = text; *c; ++c) {
      if (*c == '{' || *c == '}' || *c == '[' || *c == ']' || *c == '$' || *c == '\\') r += '\\';
      r += *c;
    }
  return dup(r);
}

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
