// Assignment and value commands: `set` (also `=` and `variable`), `let`,
// `const`, and the small commands that read, copy, exchange or show
// variables: `swap`, `setresult`, `unwrap`, `item`, `chain`, `new`,
// `inspect` and `sysfree`. The reading and writing rules of every variable
// kind are the engine's (core/vars/setvar.h).
#include "commands/lang/assign.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/expr/expr.h"
#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/interp/guard.h"
#include "core/parse/listsplit.h"
#include "commands/lang/dictcmd.h"
#include "core/vars/memregistry.h"
#include "core/vars/structs.h"
#include "commands/lang/structcmd.h"
#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/eval/eval.h"
#include "core/vars/vars.h"
#include "incw/console.h"
#include "incw/hashtable.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/strformat.h"

// Scripts never see addresses: variable records are shown by their handles
// in the memory registry; the objects they own by numbers of the same space,
// handed out in the order they are first shown.
uint32_t vormaShownId(const void* p) {
  static std::unordered_map<const void*, uint32_t> ids;
  if (!p) return 0;
  auto it = ids.find(p);
  if (it != ids.end()) return it->second;
  uint32_t id = vormaMemTag();
  ids.emplace(p, id);
  return id;
}

namespace {


// The messages of swap quote the procedure name.
#define REPORT_Q(interp, format, ...)                                                                 \
  vormaSetErrorMsg(interp, format " at level %i in '%s'\r\n", __VA_ARGS__, vormaCurrentLevel(interp), \
                   vormaCurrentProcName(interp))

void set_result(vormaInterp* interp, const char* text) { vormaSetResult(interp, text ? text : "", 0); }

bool global_name(const char* name) { return name[0] == ':' && name[1] == ':'; }

// ---- swap ----

// Exchanges everything two records of one frame hold except their names and
// places in the frame, so each name now denotes the other's variable. Links
// follow the variable they stood for, on both sides of every link.
void exchange_records(vormaVar* a, vormaVar* b) {
  auto other = [a, b](vormaVar* x) { return x == a ? b : x == b ? a : x; };
  for (vormaVar* l : a->linkers)
    if (l != a && l != b) l->parent = b;
  for (vormaVar* l : b->linkers)
    if (l != a && l != b) l->parent = a;
  vormaVar* pa = a->parent;
  vormaVar* pb = b->parent;
  for (vormaVar* p : {pa, pb == pa ? nullptr : pb})
    if (p && p != a && p != b)
      for (vormaVar*& e : p->linkers) e = other(e);
  std::swap(a->value, b->value);
  std::swap(a->type, b->type);
  std::swap(a->size, b->size);
  std::swap(a->is_pointer, b->is_pointer);
  std::swap(a->is_constant, b->is_constant);
  std::swap(a->is_protected, b->is_protected);
  std::swap(a->ignore_case, b->ignore_case);
  std::swap(a->list, b->list);
  std::swap(a->variant, b->variant);
  std::swap(a->level, b->level);
  std::swap(a->parent, b->parent);
  std::swap(a->is_link, b->is_link);
  std::swap(a->linkers, b->linkers);
  std::swap(a->stack, b->stack);
  std::swap(a->table, b->table);
  std::swap(a->changed, b->changed);
  std::swap(a->subscript, b->subscript);
  a->parent = other(a->parent);
  b->parent = other(b->parent);
  for (vormaVar*& e : a->linkers) e = other(e);
  for (vormaVar*& e : b->linkers) e = other(e);
}

// ---- inspect ----

uint32_t shown_id(const void* p) { return vormaShownId(p); }

uint32_t record_id(const vormaVar* v) { return v ? vormaMemHandle(const_cast<vormaVar*>(v)) : 0; }

void put(const std::string& s) { SafeWriteFile(s.c_str()); }

void rule() { put(std::string(70, '-')); }

bool variant_empty(const vormaVar* v) {
  for (uint8_t b : v->variant)
    if (b) return false;
  return true;
}

void print_record(const char* name, const char* label, const vormaVar* v) {
  SetTextAttr(13);
  rule();
  put("\r\n");
  put(strprintf("INSPECT Var '%s' at 0x%x", name, record_id(v)));
  if (label) put(strprintf(" (%s)", label));
  put("\r\n");
  rule();
  put("\r\n");
  SetTextAttr(7);
  put(strprintf("Level:          '%i'\r\n", v->level));
  put(strprintf("Name:           '%s'\r\n", v->name.c_str()));
  std::string shown = v->value.substr(0, 50);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32) c = '.';
  put("Value:          '" + shown + "'\r\n");
  if (v->type < 0 || v->type > 11) SetTextAttr(12);
  put(strprintf("Type:            %i (%s)\r\n", v->type, vormaVarTypeName(v->type)));
  SetTextAttr(7);
  put(strprintf("Subscript:      '%-.50s'...\r\n", v->subscript.empty() ? "<NULL>" : v->subscript.c_str()));
  put(strprintf("Size:            %i\r\n", v->size));
  put(strprintf("List:          0x%x\r\n", shown_id(v->list)));
  put(strprintf("Stack:         0x%x\r\n", shown_id(v->stack)));
  put(strprintf("Table:         0x%x\r\n", shown_id(v->table)));
  put(strprintf("Variant:       0x%x\r\n", variant_empty(v) ? 0u : shown_id(v->variant)));
  put(strprintf("Parent:        0x%x\r\n", record_id(v->parent)));
  put(strprintf("Next->:        0x%x\r\n", record_id(v->next)));
  put(strprintf("Changed:         %i\r\n", v->changed));
  put(strprintf("is_pointer       %i\r\n", v->is_pointer));
  put(strprintf("is_constant      %i\r\n", v->is_constant));
  put(strprintf("is_protected     %i\r\n", v->is_protected));
  put(strprintf("ignore_case      %i\r\n", v->ignore_case));
  SetTextAttr(13);
  rule();
  SetTextAttr(7);
  put("\r\n");
}

// True for name(key) with its parenthesis closed.
bool balanced_element(const char* name) {
  const char* open = name[0] ? std::strchr(name + 1, '(') : nullptr;
  if (!open) return false;
  int depth = 0;
  for (const char* c = open; *c; ++c) {
    if (*c == '(') ++depth;
    else if (*c == ')' && --depth == 0) return true;
  }
  return false;
}

// ---- new ----

// A member's field name: its name without any "::" qualifier and without
// the structure's name and point.
std::string field_name(const std::string& member, const char* templ) {
  std::string s = member;
  size_t q = s.rfind("::");
  if (q != std::string::npos) s.erase(0, q + 2);
  const char* bare = global_name(templ) ? templ + 2 : templ;
  size_t n = std::strlen(bare);
  if (s.compare(0, n, bare) == 0 && s.size() > n && s[n] == '.') return s.substr(n + 1);
  size_t dot = s.find('.');
  return dot == std::string::npos ? s : s.substr(dot + 1);
}

}  // namespace

static int vormaCommandSwap(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v[2] = {queltGetVar(interp, argv[1], -1), queltGetVar(interp, argv[2], -1)};
  for (int i = 0; i < 2; ++i)
    if (!v[i]) {
      REPORT_Q(interp, "%s: Variable '%s' not found", argv[0], argv[i + 1]);
      return VORMA_ERROR;
    }
  if (v[0]->is_constant || v[1]->is_constant) {
    vormaSetErrorMsg(interp, "%s: Can't swap const values at level %i in '%s'\r\n", argv[0], vormaCurrentLevel(interp),
                     vormaCurrentProcName(interp));
    return VORMA_ERROR;
  }
  for (int i = 0; i < 2; ++i) {
    if (v[i]->is_protected) {
      REPORT_Q(interp, "%s: Can't swap protected variable '%s'", argv[0], argv[i + 1]);
      return VORMA_ERROR;
    }
    // Members are named after their structure; exchanging either breaks that.
    if (v[i]->type == VT_STRUCT || v[i]->type == VT_FIELD) {
      REPORT_Q(interp, "%s: Can't swap struct or struct member '%s'", argv[0], argv[i + 1]);
      return VORMA_ERROR;
    }
  }
  vormaCallFrame* global = interp->globalframe;
  vormaCallFrame* f0 = global_name(argv[1]) ? global : interp->callframe;
  vormaCallFrame* f1 = global_name(argv[2]) ? global : interp->callframe;
  if (f0 != f1) {
    REPORT_Q(interp, "%s: Can't swap variables of different frames ('%s', '%s')", argv[0], argv[1], argv[2]);
    return VORMA_ERROR;
  }
  if (v[0] != v[1]) exchange_records(v[0], v[1]);
  return VORMA_OK;
}

static int vormaCommandSetResult(vormaInterp* interp, int argc, char** argv, void*) {
  set_result(interp, argv[1]);
  return VORMA_OK;
}

static int vormaCommandUnwrap(vormaInterp* interp, int argc, char** argv, void*) {
  const char* a = argv[1];
  while (*a == ' ' || *a == '\t') ++a;
  const char* b = a + std::strlen(a);
  while (b > a && (b[-1] == ' ' || b[-1] == '\t')) --b;
  // The trimmed text, without one outer brace pair when it has one.
  if (b - a >= 2 && *a == '{' && b[-1] == '}') ++a, --b;
  vormaSetResultStr(interp, std::string(a, static_cast<size_t>(b - a)));
  return VORMA_OK;
}

static int vormaCommandItem(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc >= 3 && std::strcmp(argv[argc - 1], "-literal") == 0) {
    set_result(interp, *argv[1] ? argv[1] : argc == 4 ? argv[2] : "");
    return VORMA_OK;
  }
  if (const char* found = vormaResolveVarRef(interp, argv[1])) {
    std::string value = found;
    set_result(interp, value == "{}" ? "" : value.c_str());
  } else {
    set_result(interp, argc >= 3 ? argv[2] : "");
  }
  return VORMA_OK;
}

static int vormaCommandChain(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t limit = 0;
  if (const char* w = queltLastOptionValue(argc, argv, 2, "-depth")) limit = readint32(w);
  if (limit < 0) limit = 0;
  if (vormaSetVarEx(interp, argv[1], nullptr, 0) != 0) {
    if (argc >= 3) {
      set_result(interp, argv[2]);
      return VORMA_OK;
    }
    queltError(interp, "%s: No intermediate variable '%s'", argv[0], argv[1]);
    set_result(interp, "");
    return VORMA_ERROR;
  }
  // Values that lead back to a variable already visited end the chain there.
  std::set<std::string> seen{argv[1]};
  std::string last = interp->result;
  for (int32_t steps = 1; limit == 0 || steps < limit; ++steps) {
    if (!seen.insert(last).second) break;
    if (vormaSetVarEx(interp, last.c_str(), nullptr, 0) != 0) break;
    last = interp->result;
  }
  vormaSetResultStr(interp, last);
  return VORMA_OK;
}

static int vormaCommandNew(vormaInterp* interp, int argc, char** argv, void*) {
  const char* templ = argv[1];
  const char* name = argv[2];
  if (vormaVar* old = queltGetVar(interp, name, -1)) {
    if (old->is_constant) queltError(interp, "%s: Constant '%s' already exists", argv[0], name);
    else queltError(interp, "%s: Variable '%s' already exists", argv[0], name);
    return VORMA_ERROR;
  }
  vormaVar* t = queltGetVar(interp, templ, -1);
  if (t && t->type == VT_STRUCT && !t->list) {
    queltError(interp, "%s: %s source struct", argv[0], "Invalid");
    return VORMA_ERROR;
  }
  std::vector<vormaVar*> members;
  bool made = false;
  if (t && t->type == VT_STRUCT && queltStructMembers(t, members)) {
    std::vector<std::string> fields;
    for (const vormaVar* m : members) fields.push_back(field_name(m->name, templ) + " " + std::to_string(m->size));
    std::vector<char*> words;
    for (std::string& f : fields) words.push_back(f.data());
    words.push_back(nullptr);
    made = queltStructCreate(interp, name, t->size, static_cast<int32_t>(fields.size()), words.data(),
                                 nullptr) != 0;
  }
  if (!made) {
    queltError(interp, "%s: Source template '%s' not found", argv[0], templ);
    return VORMA_ERROR;
  }
  return VORMA_OK;
}

static int vormaCommandInspect(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  vormaVar* v = balanced_element(name) ? queltArrayFindVar(interp, name) : queltGetVar(interp, name, -1);
  if (!v) {
    queltError(interp, "%s: Variable '%s' not found", argv[0], name);
    set_result(interp, "0");
    return VORMA_OK;
  }
  print_record(name, argc >= 3 ? argv[2] : nullptr, v);
  set_result(interp, "1");
  return VORMA_OK;
}

static int vormaCommandSysfree(vormaInterp* interp, int argc, char** argv, void*) {
  return queltGuard(argv, {"sysfree", "Invalid address"}, [&] {
    // No variable holds a system string: values are owned texts, left intact.
    if (!queltGetVar(interp, argv[1], -1)) {
      queltError(interp, "%s: Invalid variable name '%s'", argv[0], argv[1]);
      set_result(interp, "0");
      return VORMA_ERROR;
    }
    set_result(interp, "1");
    return VORMA_OK;
  });
}

namespace {

constexpr int32_t kDictBuckets = 50;

void clear_result(vormaInterp* interp) {
  interp->result.clear();
  interp->resultlen = 0;
}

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
bool held_value(vormaInterp* interp, const char* name, std::string& out) {
  std::string base, key;
  queltElementShape shape = queltParseElement(name, base, key);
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
  queltElementShape shape = queltParseElement(target, base, key);
  if (shape == kMalformed) {
    queltError(interp, "%s: Syntax error '%s'", "let", target);
    return VORMA_ERROR;
  }
  if (shape == kElement) {
    if (queltCheckElementBase(interp, "let", base, true)) return VORMA_ERROR;
    return queltArraySet(interp, base.c_str(), key.c_str(), value.c_str(), -1, 0, 0) ? VORMA_ERROR : VORMA_OK;
  }
  vormaVar* v = queltGetVar(interp, target, -1);
  if (v && (v->is_constant || queltReachesConstant(v))) {
    queltError(interp, "%s: Can't assign to const '%s'", "let", target);
    return VORMA_ERROR;
  }
  return vormaSetVar(interp, target, value.c_str(), -1) ? VORMA_ERROR : VORMA_OK;
}

}  // namespace

static int vormaCommandSet(vormaInterp* interp, int argc, char** argv, void*) {
  // The dictionary-result mark is spent by this set, whatever it does.
  const bool dict_mark = interp->dictresult == VT_DICT;
  interp->dictresult = 0;
  if (argc != 2 && argc != 3) return vormaWrongArgs(interp, argc, argv);
  if (argc == 3 && argv[2] == vormaWrittenWord) return VORMA_OK;
  const char* name = argv[1];
  size_t len = 0;
  if (vormaVarCache* cache = dict_mark ? nullptr : vormaLiteralNameCache(name, len)) {
    // A literal name, found from run to run without a search.
    const char* value = argc == 3 ? argv[2] : nullptr;
    int32_t rc = vormaSetPlainVar(interp, name, len, cache, value, value ? vormaWordValue(argv, 2) : nullptr);
    if (rc >= 0) return rc;
  }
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
      has_value = held_value(interp, first + 1, value);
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
    bool exists = held_value(interp, target, current);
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
    {"=", vormaCommandSet},
    {"chain", vormaCommandChain, 2},
    {"const", vormaCommandConst, 3},
    {"inspect", vormaCommandInspect, 2},
    {"item", vormaCommandItem, 2},
    {"let", vormaCommandLet, 3},
    {"new", vormaCommandNew, 3},
    {"set", vormaCommandSet},
    {"setresult", vormaCommandSetResult, 2},
    {"swap", vormaCommandSwap, 3, 3},
    {"sysfree", vormaCommandSysfree, 2, 2},
    {"unwrap", vormaCommandUnwrap, 2},
    {"variable", vormaCommandSet},
};

VORMA_STARTUP void vormaRegisterAssignCommands(vormaInterp* interp) {
  // The evaluator writes `set name [cmd]` of a plain variable before the call.
  vormaSetCommandProc = vormaCommandSet;
  vormaRegisterTable(interp, kCommands);
}
