// `set` and its reading and writing rules for every variable kind, `let`
// and `const`, and the registration of the assignment family.
#include "core/vars/setvar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/vars/arrays.h"
#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/vars/dicts.h"
#include "core/expr/expr.h"
#include "core/parse/listsplit.h"
#include "core/vars/vars.h"
#include "core/vars/structs.h"
#include "incw/hashtable.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

namespace {

constexpr int32_t kDictBuckets = 50;
// Link chains are loop-free (vormaLinkVar refuses loops); the bound only
// keeps a hand-made loop from hanging a walk.
constexpr int kMaxChain = 100000;



vormaCallFrame* global_frame(vormaInterp* interp) {
  if (interp->globalframe) return interp->globalframe;
  vormaCallFrame* f = interp->callframe;
  while (f && f->parent) f = f->parent;
  return f;
}

// The frame a name lives in: global for "::name" (the prefix is passed over).
vormaCallFrame* frame_of(vormaInterp* interp, const char*& name) {
  if (name[0] == ':' && name[1] == ':') {
    name += 2;
    return global_frame(interp);
  }
  return interp->callframe;
}

// True when a write through var's link chain would reach a constant.
bool reaches_constant(const vormaVar* var) {
  int n = 0;
  for (const vormaVar* t = var->parent; t && n < kMaxChain; t = t->parent, ++n)
    if (t->is_constant) return true;
  return false;
}

bool is_element_link(const vormaVar* var) {
  return var->parent && var->parent->type == VT_ARRAY && var->parent->table && !var->subscript.empty();
}

// An element reference name(key): the base before the first "(" (from the
// second character on), the key up to the matching ")" with double quotes
// taken from both ends and each backslash-blank pair made a blank.
enum ElementShape { kNotElement, kElement, kMalformed };

ElementShape parse_element(const char* name, std::string& base, std::string& key) {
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

// The base of an element write must be missing, an array or a plain
// variable, and nothing on its way may be constant. 0 writable, else 1
// (reported when complaining).
int check_element_base(vormaInterp* interp, const char* cmd, const std::string& base, bool complain) {
  vormaVar* v = queltGetVar(interp, base.c_str(), -1);
  if (!v) return 0;
  if (v->type != VT_AUTO && v->type != VT_ARRAY) {
    if (complain) queltError(interp, "%s: Variable '%s' can't store an array", cmd, base.c_str());
    return 1;
  }
  // A constant array is refused by the element setter with its own message.
  if (v->type == VT_AUTO && (v->is_constant || reaches_constant(v))) {
    if (complain) queltError(interp, "%s: Can't assign to const '%s'", cmd, base.c_str());
    return 1;
  }
  return 0;
}

void set_result(vormaInterp* interp, const char* text, size_t n) {
  interp->result.assign(text, n);
  interp->resultlen = static_cast<int32_t>(n);
}

void clear_result(vormaInterp* interp) {
  interp->result.clear();
  interp->resultlen = 0;
}

int element_access(vormaInterp* interp, const char* name, const char* value, bool complain) {
  std::string base, key;
  if (parse_element(name, base, key) != kElement) {
    if (complain) queltError(interp, "%s: Syntax error '%s'", "set", name);
    return 1;
  }
  if (value) {
    if (check_element_base(interp, "set", base, complain)) {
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
    vormaSetResultStr(interp, v->value);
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

int write_var(vormaInterp* interp, const char* name, vormaVar* v, const char* value, bool complain) {
  bool constant = v->is_constant || (v->parent && reaches_constant(v));
  if (v->type == VT_DICT && !constant) dissolve_dict(v);
  if (v->type != VT_AUTO || v->is_pointer || constant) {
    if (complain)
      queltError(interp, "%s: Variable '%s', object type '%s' not handled", "set", name,
             constant ? "const" : vormaVarTypeName(v->type));
    clear_result(interp);
    return 1;
  }
  size_t n = std::strlen(value);
  v->value.assign(value, n);
  v->changed = 1;
  v->size = static_cast<int32_t>(n);
  if (v->parent) {
    bool element = is_element_link(v);
    vormaPropagateLinks(v);
    if (element) return 0;  // the element changed; the result stays
  }
  set_result(interp, value, n);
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

// The evaluator's reading of a variable reference, without reports.
// ---- set after a dict command: the value becomes a dictionary variable ----

int make_empty_dict(vormaInterp* interp, const char* name, vormaVar* v) {
  if (!v) {
    vormaSetVar(interp, name, "<dict>", -1);
    v = queltGetVar(interp, name, -1);
  }
  if (!v) {
    queltError(interp, "%s: Failed to create dictionary '%s'", "set", name);
    return 1;
  }
  if (v->is_link) vormaUnlinkVar(v);
  if (!v->table) v->table = new hash_table(kDictBuckets);
  v->type = VT_DICT;
  v->value = "<dict>";
  v->changed = 1;
  return 0;
}

int set_dict(vormaInterp* interp, const char* name, const char* value) {
  vormaVar* v = queltGetVar(interp, name, -1);
  if (v && (v->is_constant || v->is_pointer || (v->type != VT_AUTO && v->type != VT_DICT))) {
    queltError(interp, "%s: Variable '%s', object type '%s' not handled", "set", name,
           v->is_constant ? "const" : vormaVarTypeName(v->type));
    clear_result(interp);
    return 1;
  }
  if (v && v->type == VT_DICT && !vormaDictClear(interp, name)) {
    queltError(interp, "%s: Failed to clear dictionary '%s'", "set", name);
    return 1;
  }
  if (!*value || std::strcmp(value, "{}") == 0) return make_empty_dict(interp, name, v);
  char** items = nullptr;
  int32_t count = TclTokenised3(value, &items, 0);
  int code = VORMA_OK;
  if (count % 2) {
    if (queltGetVar(interp, value, -1))
      queltError(interp, "%s: Received varname '%s', expected dict list rvalue", "set", value);
    else
      queltError(interp, "%s: Mismatched dictionary pairs in '%s' (%i found, expected 2)", "set", name, count);
    code = VORMA_ERROR;
  } else if (v && v->type != VT_DICT && make_empty_dict(interp, name, v)) {
    // A plain variable becomes the dictionary, as with an empty value.
    code = VORMA_ERROR;
  } else {
    std::string w0 = "dict", w1 = "set", w2 = name;
    for (int32_t i = 0; i + 1 < count && code == VORMA_OK; i += 2) {
      char* words[] = {w0.data(), w1.data(), w2.data(), items[i], items[i + 1], nullptr};
      code = vormaCommandDict(interp, 5, words, nullptr);
    }
  }
  freestrarray(&items, count);
  return code;
}

// ---- let ----

enum LetOp { kAssign, kList, kIncr, kDecr, kAdd, kSub, kNone };

LetOp let_op(const char* w) {
  static const char* const words[] = {"=", ":=", "++", "--", "+=", "-=", nullptr};
  int i = queltWordIndex(w, words);
  return i < 0 ? kNone : static_cast<LetOp>(i);
}

std::string fixed6(double d) {
  int n = std::snprintf(nullptr, 0, "%f", d);
  if (n < 0) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, "%f", d);
  return s;
}

// The value a name (an element reference too) holds, taken directly;
// false when there is none.
bool value_of(vormaInterp* interp, const char* name, std::string& out) {
  std::string base, key;
  ElementShape shape = parse_element(name, base, key);
  if (shape == kMalformed) return false;
  if (shape == kElement) {
    const char* v = nullptr;
    if (!queltArrayGet(interp, base.c_str(), key.c_str(), &v, 0)) return false;
    out = v ? v : "";
    return true;
  }
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v) return false;
  out = v->value;
  return true;
}

int let_write(vormaInterp* interp, const char* target, const std::string& value) {
  std::string base, key;
  ElementShape shape = parse_element(target, base, key);
  if (shape == kMalformed) {
    queltError(interp, "%s: Syntax error '%s'", "let", target);
    return VORMA_ERROR;
  }
  if (shape == kElement) {
    if (check_element_base(interp, "let", base, true)) return VORMA_ERROR;
    return queltArraySet(interp, base.c_str(), key.c_str(), value.c_str(), -1, 0, 0) ? VORMA_ERROR : VORMA_OK;
  }
  vormaVar* v = queltGetVar(interp, target, -1);
  if (v && (v->is_constant || reaches_constant(v))) {
    queltError(interp, "%s: Can't assign to const '%s'", "let", target);
    return VORMA_ERROR;
  }
  return vormaSetVar(interp, target, value.c_str(), -1) ? VORMA_ERROR : VORMA_OK;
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
  if (c.frame == frame && c.stamp == frame->stamp && s.name == name) return c.var;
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
  vormaCallFrame* frame = frame_of(interp, bare);
  vormaVar* found = find_in_frame(frame, bare);
  vormaVar* v = found;
  // A link is read through the full look-up, which refreshes it from its
  // target; a cut link is found by none.
  if (v && v->is_link) v = queltGetVar(interp, name, -1);
  if (!value) return read_var(interp, name, v, complain != 0);
  if (!v) return create_var(interp, name, frame, bare, found, value);
  return write_var(interp, name, v, value, complain != 0);
}

int32_t vormaSetVarChecked(vormaInterp* interp, const char* cmd, const char* name, const char* value,
                           vormaVarCache* cache) {
  vormaVar* v = cache && name ? queltGetVarLen(interp, name, std::strlen(name), cache) : queltGetVar(interp, name, -1);
  if (v && (v->is_constant || reaches_constant(v))) {
    queltError(interp, "%s: Variable '%s', object type '%s' not handled", cmd, name, "const");
    return 1;
  }
  return vormaSetVar(interp, name, value, -1);
}

static int vormaCommandSet(vormaInterp* interp, int argc, char** argv, void*) {
  // The dictionary-result mark is spent by this set, whatever it does.
  const bool dict_mark = interp->dictresult == VT_DICT;
  interp->dictresult = 0;
  if (argc != 2 && argc != 3) return vormaWrongArgs(interp, argc, argv);
  const char* name = argv[1];
  if (name[0] == '-' && !name[1]) return VORMA_OK;
  if (!name[0]) {
    queltError(interp, "%s: Variable name is empty", "set");
    return VORMA_ERROR;
  }
  std::string unescaped;
  if (std::strchr(name, '\\')) {
    unescaped = name;
    vormaUnescapeInPlace(unescaped.data());
    unescaped.resize(std::strlen(unescaped.c_str()));
    name = unescaped.c_str();
  }
  const char* value = argc == 3 ? argv[2] : nullptr;
  // The mark stands for this command's own value only when that value is
  // the dictionary text the dict command left.
  if (dict_mark && value && interp->result == value) return set_dict(interp, name, value);
  return vormaSetVarEx(interp, name, value, 1);
}

static int vormaCommandLet(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  int at = 2;
  LetOp op = kNone;
  for (; at < argc && (op = let_op(argv[at])) == kNone; ++at) {
  }
  if (op == kNone) return vormaWrongArgs(interp, argc, argv);
  bool given = at + 1 < argc;
  if (!given && (op == kAdd || op == kSub)) return vormaWrongArgs(interp, argc, argv);

  // The value is worked out once, for all targets.
  std::string value;
  bool has_value = false;
  if (given) {
    const char* first = argv[at + 1];
    if (first[0] == '$') {
      has_value = value_of(interp, first + 1, value);
    } else if (op == kList) {
      char* joined = vormaJoinArgsFrom(argv, argc, at + 1);
      has_value = joined != nullptr;
      if (joined) value = joined;
      freestr(&joined);
    } else {
      std::string text;
      for (int i = at + 1; i < argc; ++i) text += argv[i];
      char* out = nullptr;
      int32_t code = vormaEvalExpression(interp, text.c_str(), &out);
      if (out) value = out;
      has_value = out != nullptr;
      freestr(&out);
      if (code != VORMA_OK) return code;
    }
  }

  clear_result(interp);
  if ((op == kAdd || op == kSub) && !has_value) return VORMA_OK;
  for (int t = 1; t < at; ++t) {
    const char* target = argv[t];
    std::string stored;
    std::string current;
    bool exists = value_of(interp, target, current);
    switch (op) {
      case kAssign:
      case kList:
        stored = value;
        break;
      case kIncr:
      case kDecr: {
        if (!exists && target[0] && std::strchr(target + 1, '(')) continue;  // a missing element is skipped
        int64_t n = 0;
        if (exists) parseint64(interp, current.c_str(), &n);
        uint64_t u = static_cast<uint64_t>(n);
        u = op == kIncr ? u + 1 : u - 1;
        stored = int64text(static_cast<int64_t>(u));
        break;
      }
      default: {
        if (!exists || current.empty()) {
          stored = fixed6(0.0);
        } else {
          double a = readreal(current.c_str()), b = readreal(value.c_str());
          stored = fixed6(op == kAdd ? a + b : a - b);
        }
        break;
      }
    }
    if (int rc = let_write(interp, target, stored)) return rc;
    vormaSetResultStr(interp, stored);
  }
  return VORMA_OK;
}

static int vormaCommandConst(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  bool overwrite = false;
  for (int i = 3; i < argc; ++i)
    if (std::strcmp(argv[i], "-nocomplain") == 0) overwrite = true;
  if (overwrite) {
    // A constant keeps its value: redefining it with the same value is no
    // change, any other value is refused; start-up variables are off limits.
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    if (v && v->is_constant && v->type == VT_AUTO && v->value == argv[2] && !v->is_protected) return VORMA_OK;
    if (v && (v->is_constant || v->is_protected)) {
      queltError(interp, "%s: Can't assign to const '%s'", argv[0], argv[1]);
      return VORMA_ERROR;
    }
  }
  return vormaCreateConst(interp, argv[1], argv[2], 0, overwrite ? 1 : 0) ? VORMA_ERROR : VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"=", vormaCommandSet},           {"chain", vormaCommandChain},     {"const", vormaCommandConst},
    {"inspect", vormaCommandInspect}, {"item", vormaCommandItem},       {"let", vormaCommandLet},
    {"new", vormaCommandNew},         {"set", vormaCommandSet},         {"setresult", vormaCommandSetResult},
    {"swap", vormaCommandSwap},       {"sysfree", vormaCommandSysfree}, {"unwrap", vormaCommandUnwrap},
    {"variable", vormaCommandSet},
};

void vormaRegisterAssignCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
