// The reading and writing rules of every variable kind, as `set` applies
// them (the evaluator reads odd references through them too).
#include "core/vars/setvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/vars/arrays.h"
#include "core/vars/dicts.h"
#include "core/vars/vars.h"
#include "core/vars/structs.h"
#include "core/interp/wordtext.h"
#include "incw/hashtable.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

namespace {

// Link chains are loop-free (vormaLinkVar refuses loops); the bound only
// keeps a hand-made loop from hanging a walk.
constexpr int kMaxChain = 100000;

}  // namespace

bool queltReachesConstant(const vormaVar* var) {
  int n = 0;
  for (const vormaVar* t = var->parent; t && n < kMaxChain; t = t->parent, ++n)
    if (t->is_constant) return true;
  return false;
}

namespace {

bool is_element_link(const vormaVar* var) {
  return var->parent && var->parent->type == VT_ARRAY && var->parent->table && !var->subscript.empty();
}

}  // namespace

queltElementShape queltParseElement(const char* name, std::string& base, std::string& key) {
  if (!name[0]) return kNotElement;
  const char* open = std::strchr(name + 1, '(');
  if (!open) return kNotElement;
  int depth = 0;
  const char* close = nullptr;
  for (const char* c = open; *c; ++c) {
    if (*c == '(') {
      ++depth;
    } else if (*c == ')' && --depth == 0) {
      close = c;
      break;
    }
  }
  if (!close || close == open + 1) return kMalformed;
  base.assign(name, static_cast<size_t>(open - name));
  const char* a = open + 1;
  const char* b = close;
  while (a < b && *a == '"') ++a;
  while (b > a && b[-1] == '"') --b;
  key.clear();
  for (const char* c = a; c < b; ++c) {
    if (*c == '\\' && c + 1 < b && c[1] == ' ') {
      key += ' ';
      ++c;
    } else {
      key += *c;
    }
  }
  return kElement;
}

int queltCheckElementBase(vormaInterp* interp, const char* cmd, const std::string& base, bool complain) {
  vormaVar* v = queltGetVar(interp, base.c_str(), -1);
  if (!v) return 0;
  if (v->type != VT_AUTO && v->type != VT_ARRAY) {
    if (complain) queltError(interp, "%s: Variable '%s' can't store an array", cmd, base.c_str());
    return 1;
  }
  // A constant array is refused by the element setter with its own message.
  if (v->type == VT_AUTO && (v->is_constant || queltReachesConstant(v))) {
    if (complain) queltError(interp, "%s: Can't assign to const '%s'", cmd, base.c_str());
    return 1;
  }
  return 0;
}

namespace {

void set_result(vormaInterp* interp, const char* text, size_t n) {
  interp->result.assign(text, n);
  interp->resultlen = static_cast<int32_t>(n);
}

void clear_result(vormaInterp* interp) {
  interp->result.clear();
  interp->resultlen = 0;
}

// name(key) as queltParseElement reads it, when the key has no quotes at its
// ends and no backslash-blank pair: then it is the text between as it lies.
bool plain_element(const char* name, std::string_view& base, std::string_view& key) {
  const char* open = std::strchr(name + 1, '(');
  if (!open) return false;
  int depth = 0;
  const char* close = nullptr;
  for (const char* c = open; *c && !close; ++c) {
    if (*c == '(') ++depth;
    else if (*c == ')' && --depth == 0) close = c;
  }
  if (!close || close == open + 1 || open[1] == '"' || close[-1] == '"') return false;
  key = std::string_view(open + 1, static_cast<size_t>(close - open - 1));
  if (key.find("\\ ") != std::string_view::npos) return false;
  base = std::string_view(name, static_cast<size_t>(open - name));
  return true;
}

int element_access(vormaInterp* interp, const char* name, const char* value, bool complain) {
  std::string_view at, sub;
  if (value && plain_element(name, at, sub)) {
    // An array's base needs no check: the element setter refuses a constant one.
    vormaVar* b = vormaGetVarView(interp, at);
    if (b && b->type == VT_ARRAY) {
      int32_t rc = queltArraySetView(interp, at, sub, value, b);
      if (rc) clear_result(interp);
      else set_result(interp, value, std::strlen(value));
      return rc;
    }
  }
  std::string base, key;
  if (queltParseElement(name, base, key) != kElement) {
    if (complain) queltError(interp, "%s: Syntax error '%s'", "set", name);
    return 1;
  }
  if (value) {
    if (queltCheckElementBase(interp, "set", base, complain)) {
      clear_result(interp);
      return 1;
    }
    int32_t rc = queltArraySet(interp, base.c_str(), key.c_str(), value, -1, 0, 0);
    if (rc) clear_result(interp);
    else set_result(interp, value, std::strlen(value));
    return rc;
  }
  vormaVar* b = queltGetVar(interp, base.c_str(), -1);
  if (b && b->type != VT_AUTO && b->type != VT_ARRAY) {
    if (complain) queltError(interp, "%s: Variable '%s' can't store an array", "set", base.c_str());
    clear_result(interp);
    return 1;
  }
  const char* found = nullptr;
  if (!queltArrayGet(interp, base.c_str(), key.c_str(), &found, 0)) {
    if (complain) queltError(interp, "%s: No such array element %s(%s)", "set", base.c_str(), key.c_str());
    clear_result(interp);
    return 1;
  }
  if (!found) {
    clear_result(interp);
    queltError(interp, "set: Error in set '%s'", name);
    return 1;
  }
  set_result(interp, found, std::strlen(found));
  return 0;
}

// The text a structure field holds, through the structure commands.
void read_field(vormaInterp* interp, const char* name) {
  char item[] = "item";
  char* words[] = {item, const_cast<char*>(name), nullptr};
  if (queltCommandStructItem(interp, 2, words, nullptr) != VORMA_OK) clear_result(interp);
}

int read_var(vormaInterp* interp, const char* name, vormaVar* v, bool complain) {
  if (!v) {
    // name.member of a structure whose member list holds it.
    if (const char* dot = std::strchr(name, '.'); dot && dot > name) {
      std::string root(name, static_cast<size_t>(dot - name));
      vormaVar* r = queltGetVar(interp, root.c_str(), -1);
      if (r && r->type == VT_STRUCT && r->list) {
        if (char* m = resolveStructMember(interp, root.c_str(), name)) {
          set_result(interp, m, std::strlen(m));
          std::free(m);
          return 0;
        }
      }
    }
    if (complain) queltError(interp, "%s: Variable '%s' not found", "set", name);
    clear_result(interp);
    return 1;
  }
  if (v->type == VT_AUTO && !v->is_pointer) {
    vormaSetResultValue(interp, v->value);
  } else if (v->type == VT_FIELD) {
    read_field(interp, name);
  } else if (v->type == VT_STRUCT) {
    set_result(interp, "<struct>", 8);
  } else if (v->type == VT_DICT) {
    std::string text;
    vormaDictAppendText(v, text);
    set_result(interp, text.data(), text.size());
  } else {
    clear_result(interp);
  }
  return 0;
}

// Forgets a table that is being freed in every link that shares it.
void drop_shared_table(vormaVar* owner, hash_table* table, int depth = 0) {
  if (depth > kMaxChain) return;
  for (vormaVar* l : owner->linkers) {
    if (l->table == table) {
      l->table = nullptr;
      if (l->type == VT_DICT) l->type = VT_AUTO;
    }
    drop_shared_table(l, table, depth + 1);
  }
}

// A dictionary written with plain text stops being one. Through a link the
// dictionary it stands for is dissolved: a link never frees what it shares.
void dissolve_dict(vormaVar* v) {
  vormaVar* owner = v;
  for (int n = 0; owner->is_link && owner->parent && n < kMaxChain; ++n) owner = owner->parent;
  if (owner->type == VT_DICT && !owner->is_link) {
    hash_table* t = owner->table;
    drop_shared_table(owner, t);
    owner->table = nullptr;
    delete t;
    owner->type = VT_AUTO;
    owner->value.clear();
    owner->subscript.clear();
  }
  if (v->is_link) v->table = nullptr;
  v->type = VT_AUTO;
  v->value.clear();
  v->subscript.clear();
}

// shared, when given, is value's own value: the variable shares it.
int write_var(vormaInterp* interp, const char* name, vormaVar* v, const char* value, bool complain,
              const vormaValue* shared = nullptr) {
  bool constant = v->is_constant || (v->parent && queltReachesConstant(v));
  if (v->type == VT_DICT && !constant) dissolve_dict(v);
  if (v->type != VT_AUTO || v->is_pointer || constant) {
    if (complain)
      queltError(interp, "%s: Variable '%s', object type '%s' not handled", "set", name,
             constant ? "const" : vormaVarTypeName(v->type));
    clear_result(interp);
    return 1;
  }
  // The word as a C string reads it: a shared text must end at its first NUL.
  size_t n = shared ? vormaTextLength(*shared) : std::strlen(value);
  if (shared && n == shared->size()) v->value = *shared;
  else v->value.assign(value, n);
  v->changed = 1;
  v->size = static_cast<int32_t>(n);
  if (v->parent) {
    bool element = is_element_link(v);
    vormaPropagateLinks(v);
    if (element) return 0;  // the element changed; the result stays
  }
  vormaSetResultValue(interp, v->value);
  return 0;
}

int create_var(vormaInterp* interp, const char* name, vormaCallFrame* frame, const char* bare, vormaVar* cut,
               const char* value) {
  int32_t rc = 1;
  if (cut) {
    rc = vormaSetVar(interp, name, value, -1);  // revives the cut link
  } else if (frame && *bare) {
    try {
      rc = vormaNewVar(frame, bare, value) ? 0 : 1;
    } catch (const std::bad_alloc&) {
      rc = 1;
    }
  }
  if (rc) {
    queltError(interp, "%s: Unexpected error", "set");
    clear_result(interp);
    return 1;
  }
  set_result(interp, value, std::strlen(value));
  return 0;
}

}  // namespace

namespace {

// The look-ups of the last names set or read, kept by the place of the name
// (a planned script's literal name keeps its place) and checked against the
// name itself: the same command finds its variable again while the frame's
// variables stay as they are.
struct NameSlot {
  std::string name;
  vormaVarCache cache;
};
NameSlot name_slots[64];

vormaVar* find_in_frame(vormaCallFrame* frame, const char* name) {
  if (!frame) return vormaFindVarInFrame(frame, name);
  // Names of one plan lie a fixed stride apart: a multiplicative hash spreads them.
  NameSlot& s = name_slots[(reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 58];
  vormaVarCache& c = s.cache;
  // (A shape stamp does not name one list: such a frame is searched.)
  if (c.frame == frame && c.stamp == frame->stamp && !(c.stamp & vormaShapeStamp) && s.name == name) return c.var;
  vormaVar* v = vormaFindVarInFrame(frame, name);
  s.name.assign(name);
  c = vormaVarCache{frame, frame->stamp, v};
  return v;
}

}  // namespace

int32_t vormaSetVarEx(vormaInterp* interp, const char* name, const char* value, uint16_t complain) {
  if (!interp || !interp->callframe) return 1;
  if (!name) {
    queltError(interp, "%s: Unexpected error", "set");
    return 1;
  }
  if (name[0] && std::strchr(name + 1, '(')) return element_access(interp, name, value, complain != 0);
  const char* bare = name;
  vormaCallFrame* frame = vormaFrameOfName(interp, bare);
  vormaVar* found = find_in_frame(frame, bare);
  vormaVar* v = found;
  // A link is read through the full look-up, which refreshes it from its
  // target; a cut link is found by none.
  if (v && v->is_link) v = queltGetVar(interp, name, -1);
  if (!value) return read_var(interp, name, v, complain != 0);
  if (!v) return create_var(interp, name, frame, bare, found, value);
  return write_var(interp, name, v, value, complain != 0);
}

vormaVar* vormaPlainVarAt(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache) {
  vormaVar* v = queltGetVarLen(interp, name, len, cache);
  return v && !v->is_link && !v->parent && v->type == VT_AUTO && !v->is_pointer && !v->is_constant ? v : nullptr;
}

int32_t vormaSetPlainVar(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache, const char* value,
                         const vormaValue* shared) {
  vormaVar* v = vormaPlainVarAt(interp, name, len, cache);
  if (!v) return -1;
  return value ? write_var(interp, name, v, value, true, shared) : read_var(interp, name, v, true);
}

bool vormaSetPlainFromResult(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache) {
  vormaVar* v = vormaPlainVarAt(interp, name, len, cache);
  if (!v) return false;
  v->value = interp->result;
  v->changed = 1;
  v->size = static_cast<int32_t>(v->value.size());
  interp->resultlen = static_cast<int32_t>(interp->result.size());
  return true;
}

int32_t vormaSetVarChecked(vormaInterp* interp, const char* cmd, const char* name, const char* value,
                           vormaVarCache* cache) {
  vormaVar* v = cache && name ? queltGetVarLen(interp, name, std::strlen(name), cache) : queltGetVar(interp, name, -1);
  if (v && (v->is_constant || queltReachesConstant(v))) {
    queltError(interp, "%s: Variable '%s', object type '%s' not handled", cmd, name, "const");
    return 1;
  }
  return vormaSetVar(interp, name, value, -1);
}
