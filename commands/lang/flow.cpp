// Conditions and loops. The commands differ in how they turn a condition's
// text into true or false; those differences are part of the language.
#include "commands/lang/flow.h"

#include <strings.h>

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/setvar.h"
#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/expr/expr.h"
#include "core/parse/listreading.h"
#include "core/parse/listsplit.h"
#include "core/vars/options.h"
#include "core/vars/vars.h"
#include "incw/hashtable.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {


// Messages that bypass the error reporter go straight to the console.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* text = nullptr;
  int n = vasprintf(&text, format, ap);
  va_end(ap);
  if (n > 0) qplat::console_write(text, static_cast<size_t>(n));
  std::free(text);
}

// The truth tests. Real: the leading real number is not 0 ("0.5" true, "abc"
// false). Integer: the leading decimal integer, as 32 bits, is not 0 ("0.5"
// false, "2abc" true).
bool real_true(const char* t) {
  if (!t) return false;
  if ((t[0] == '0' || t[0] == '1') && t[1] == 0) return t[0] == '1';  // a truth value, the usual case
  return readreal(t) != 0.0;
}
bool int_true(const char* t) { return t && readint32(t) != 0; }

// One evaluated condition: the code and the text to test, which is the result
// in eval mode and the expression's value (null when none) in expression mode.
struct Condition {
  int code = VORMA_OK;
  const char* text = nullptr;
  char* value = nullptr;
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  ~Condition() { std::free(value); }

  int run(vormaInterp* interp, const char* cond, vormaHeldScript* held = nullptr) {
    if (vormaFlowUsesEval) {
      code = held ? held->run(interp) : queltEval(interp, cond);
      text = interp->result.c_str();
    } else {
      freestr(&value);
      code = vormaEvalExpression(interp, cond, &value);
      text = value;
    }
    return code;
  }
};

// A loop body's code: true to go on with the loop; otherwise *out is the
// loop's answer (a break ends it with 0, other codes pass through).
bool body_goes_on(int code, int* out) {
  if (code == VORMA_OK || code == VORMA_CONTINUE) return true;
  *out = code == VORMA_BREAK ? VORMA_OK : code;
  return false;
}

int zero_increment(vormaInterp* interp, const char* cmd) {
  queltError(interp, "%s: Invalid zero increment", cmd);
  return VORMA_ERROR;
}

}  // namespace

int32_t vormaLoopCounters = 1;

namespace {

// A loop variable's name that the current frame's look-up finds as it stands.
bool plain_loop_name(const char* name) { return *name && !std::strchr(name, ':') && !std::strchr(name, '('); }

bool overflows(int64_t counter, int64_t step) {
  return step > 0 ? counter > INT64_MAX - step : counter < INT64_MIN - step;
}

// The loop variable as the body left it: its value when it exists and has
// one. The cache is the one the loop sets the variable through.
const char* read_back(vormaInterp* interp, const char* name, vormaVarCache& cache) {
  vormaVar* v = queltGetVarLen(interp, name, std::strlen(name), &cache);
  return v && !v->value.empty() ? v->value.c_str() : nullptr;
}

// The first if condition in expression mode: the outer blanks and line ends
// go, and every line end left inside.
std::string flatten(const char* cond) {
  std::string c;
  const char* b = cond;
  const char* e = cond + std::strlen(cond);
  auto outer = [](char ch) { return ch == '\r' || ch == '\n' || ch == '\t' || ch == ' '; };
  while (b < e && outer(*b)) ++b;
  while (e > b && outer(e[-1])) --e;
  for (; b < e; ++b)
    if (*b != '\r' && *b != '\n') c += *b;
  return c;
}

struct Words {
  char** items = nullptr;
  int32_t count = 0;
  Words() = default;
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  Words(Words&& o) noexcept : items(o.items), count(o.count) { o.items = nullptr, o.count = 0; }
  ~Words() { freestrarray(&items, count); }
  void split(const char* text) { count = vormaListSplit(text, &items, nullptr, 0, 1); }
};

}  // namespace

int32_t vormaIsZeroText(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p)
    if (*p != '0' && *p != '.' && *p != '+' && *p != '-') return 0;
  return 1;
}

namespace {

// The elseif and else words of an if whose first condition was false.
__attribute__((noinline)) int if_rest(vormaInterp* interp, int argc, char** argv) {
  if (argc < 5) return VORMA_OK;
  bool has_else = strcasecmp(argv[argc - 2], "else") == 0;
  int end = has_else ? argc - 2 : argc;
  for (int i = 3; i < end; i += 3) {
    if (strcasecmp(argv[i], "elseif") != 0) {
      print("%s: expected 'elseif' / 'else': found '%s' as arg %i...\r\n", argv[0], argv[i], i);
      return VORMA_ERROR;
    }
    if (i + 2 >= end) return vormaWrongArgs(interp, argc, argv);
    Condition c;
    if (c.run(interp, argv[i + 1])) return c.code;
    if (real_true(c.text)) return queltEval(interp, argv[i + 2]);
  }
  return has_else ? queltEval(interp, argv[argc - 1]) : VORMA_OK;
}

// An if in expression mode.
__attribute__((noinline)) int if_by_expression(vormaInterp* interp, int argc, char** argv) {
  // Substituted once, by the expression engine, like the elseif conditions.
  bool truth = false;
  std::string cond = flatten(argv[1]);
  if (!cond.empty()) {
    Condition c;
    if (c.run(interp, cond.c_str())) return c.code;
    truth = real_true(c.text);
  }
  if (truth) return queltEval(interp, argv[2]);
  return if_rest(interp, argc, argv);
}

}  // namespace

// The usual if, a condition evaluated as script text, holds nothing of its
// own: the other forms are routines of their own.
static int vormaCommandIf(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3 || argc == 4 || argc == 7) return vormaWrongArgs(interp, argc, argv);
  if (!vormaFlowUsesEval) return if_by_expression(interp, argc, argv);
  if (int code = queltEval(interp, argv[1])) return code;
  if (real_true(interp->result.c_str())) return queltEval(interp, argv[2]);
  return if_rest(interp, argc, argv);
}

static int vormaCommandTernary(vormaInterp* interp, int argc, char** argv, void*) {
  interp->lastbracketcode = 0;
  Condition c;
  c.run(interp, argv[1]);
  if (!c.text || c.code) {
    if (c.text != interp->result.c_str()) vormaSetResult(interp, c.text ? c.text : "", 0);
    return c.code;
  }
  if (real_true(c.text)) return queltEval(interp, argv[2]);
  return queltEval(interp, argc >= 5 && std::strcmp(argv[3], ":") == 0 ? argv[4] : argv[3]);
}

static int vormaCommandWhile(vormaInterp* interp, int argc, char** argv, void*) {
  vormaHeldScript cond(argv[1]), body(argv[2]);
  for (;;) {
    if (vormaFlowUsesEval) {
      int code = cond.run(interp);
      if (code == VORMA_ERROR || code == VORMA_EXIT || code == VORMA_STOP) return code;
      if (vormaIsZeroText(interp->result.c_str())) return VORMA_OK;
    } else {
      Condition c;
      c.run(interp, argv[1]);
      if (c.code == VORMA_ERROR || !int_true(c.text)) return VORMA_OK;
    }
    int out;
    if (!body_goes_on(body.run(interp), &out)) return out;
  }
}

static int vormaCommandDo(vormaInterp* interp, int argc, char** argv, void*) {
  const char* body = argv[1];
  const char* cond = argv[2];
  bool until = false;
  if (argc == 4) {
    if (strcasecmp(argv[1], "while") == 0 || strcasecmp(argv[1], "until") == 0) {
      until = strcasecmp(argv[1], "until") == 0;
      cond = argv[2];
      body = argv[3];
    } else {
      cond = argv[3];
      until = std::strcmp(argv[2], "until") == 0;
    }
  }
  vormaHeldScript held_body(body), held_cond(cond);
  for (;;) {
    int code = held_body.run(interp);
    if (code == VORMA_CONTINUE) continue;
    if (code == VORMA_ERROR || code == VORMA_RETURN || code == VORMA_EXIT || code == VORMA_STOP) return code;
    if (code == VORMA_BREAK || code == VORMA_GOTO) return VORMA_OK;
    Condition c;
    c.run(interp, cond, &held_cond);
    if (c.code == VORMA_ERROR || c.code == VORMA_EXIT || c.code == VORMA_STOP) {
      vormaSetResult(interp, "0", 0);
      return c.code;
    }
    if (int_true(c.text) == until) {
      vormaSetResult(interp, "1", 0);
      return VORMA_OK;
    }
    if (c.code == VORMA_RETURN || c.code == VORMA_BREAK || c.code == VORMA_GOTO) {
      if (!vormaFlowUsesEval) vormaSetResult(interp, c.text ? c.text : "", 0);
      return VORMA_OK;
    }
  }
}

static int vormaCommandFor(vormaInterp* interp, int argc, char** argv, void*) {
  const char* cond = *argv[2] ? argv[2] : "1";
  if (queltEval(interp, argv[1])) {
    queltError(interp, "for: Failed to initialise for {%s}", argv[1]);
    return VORMA_ERROR;
  }
  vormaHeldScript body(argv[4]), step(argv[3]), held_cond(cond);
  for (;;) {
    int out;
    if (!body_goes_on(body.run(interp), &out)) return out;
    if (step.run(interp)) {
      queltError(interp, "for: Error processing arg 3 (%s)", argv[3]);
      return VORMA_ERROR;
    }
    Condition c;
    if (c.run(interp, cond, &held_cond)) return c.code;
    if (!int_true(c.text)) return VORMA_OK;
  }
}

static int vormaCommandLoop(vormaInterp* interp, int argc, char** argv, void*) {
  const char* body = argv[argc - 1];
  int out;
  if (argc <= 4) {
    // Repeat form: a hidden counter from 0 towards the count.
    int64_t count = readint64(argv[1]);
    int64_t step = argc == 4 ? readint64(argv[2]) : 1;
    if (step == 0) return zero_increment(interp, argv[0]);
    vormaHeldScript held(body);
    for (int64_t counter = 0; step > 0 ? counter < count : counter > count; counter += step) {
      if (!body_goes_on(held.run(interp), &out)) return out;
      if (overflows(counter, step)) break;
    }
    return VORMA_OK;
  }
  const char* var = argv[1];
  int64_t counter = readint64(argv[2]);
  int64_t to = readint64(argv[3]);
  bool explicit_step = argc >= 6;
  int64_t step = explicit_step ? readint64(argv[4]) : 1;
  if (step == 0) return zero_increment(interp, argv[0]);
  if (counter > to) {
    if (explicit_step && step > 0) {
      queltError(interp, "%s: Invalid decrement %" PRId64, argv[0], step);
      return VORMA_ERROR;
    }
    if (!explicit_step) step = -1;
  }
  vormaVarCache cache;
  const size_t varlen = std::strlen(var);
  const bool plain_name = vormaLoopCounters && plain_loop_name(var);
  vormaHeldScript held(body);
  for (;;) {
    char text[24];
    auto n = static_cast<size_t>(std::to_chars(text, text + sizeof text, counter).ptr - text);
    if (!(plain_name && vormaWritePlainAt(interp, var, varlen, &cache, text, n)) &&
        vormaSetVarChecked(interp, argv[0], var, std::string(text, n).c_str(), &cache))
      return VORMA_ERROR;
    if (step > 0 ? counter >= to : counter <= to) return VORMA_OK;
    int code = held.run(interp);
    if (const char* v = read_back(interp, var, cache)) {
      // The text written reads back as the counter.
      if (!plain_name || std::strlen(v) != n || std::memcmp(v, text, n) != 0) counter = readint64(v);
    }
    if (!body_goes_on(code, &out)) return out;
    if (overflows(counter, step)) return VORMA_OK;
    counter += step;
  }
}

static int vormaCommandFloop(vormaInterp* interp, int argc, char** argv, void*) {
  const char* var = argv[1];
  const char* body = argv[argc - 1];
  double counter = readreal(argv[2]);
  double to = readreal(argv[3]);
  double step = argc >= 6 ? readreal(argv[4]) : 1.0;
  if (step == 0) return zero_increment(interp, argv[0]);
  if (counter > to) step = -1.0;
  vormaVarCache cache;
  vormaHeldScript held(body);
  for (;;) {
    if (vormaSetVarChecked(interp, argv[0], var, realtext(counter).c_str(), &cache)) return VORMA_ERROR;
    if (step > 0 ? !(counter < to) : !(counter > to)) return VORMA_OK;
    int code = held.run(interp);
    if (const char* v = read_back(interp, var, cache)) counter = readreal(v);
    int out;
    if (!body_goes_on(code, &out)) return out;
    counter += step;
  }
}

static int vormaCommandForeach(vormaInterp* interp, int argc, char** argv, void*) {
  int bodyat = std::strcmp(argv[argc - 1], "-tail") == 0 ? argc - 2 : argc - 1;
  int pairwords = bodyat - 1;
  if (pairwords % 2) {
    print("%s requires matching pairs of lvalue and rvalue (%i found)\r\n", argv[0], pairwords);
    return VORMA_ERROR;
  }
  struct Pair {
    Words vars;
    vormaList values;
  };
  std::vector<Pair> pairs;
  int64_t passes = 0;
  for (int i = 1; i + 1 < bodyat; i += 2) {
    Words vars;
    vars.split(argv[i]);
    // A pair without variables takes no part.
    if (vars.count == 0) continue;
    // The body may change the list: the split is the loop's own.
    Pair p{std::move(vars), vormaListIndexedWord(argv, i + 1)};
    p.values.detach();
    int64_t count = static_cast<int64_t>(p.values.size());
    int64_t need = (count + p.vars.count - 1) / p.vars.count;
    if (need > passes) passes = need;
    pairs.push_back(std::move(p));
  }
  std::string value;
  // Look-ups saved for the first few variables; a foreach is often short,
  // and caches on the heap would cost more than they save.
  constexpr size_t kCached = 8;
  vormaVarCache caches[kCached];
  vormaHeldScript held(argv[bodyat]);
  for (int64_t pass = 0; pass < passes; ++pass) {
    size_t k = 0;
    for (const Pair& p : pairs) {
      for (int32_t j = 0; j < p.vars.count; ++j, ++k) {
        int64_t at = pass * p.vars.count + j;
        std::string_view item = "";  // past the values: empty
        if (at < static_cast<int64_t>(p.values.size())) item = p.values[static_cast<size_t>(at)];
        vormaVarCache* cache = k < kCached ? &caches[k] : nullptr;
        const char* name = p.vars.items[j];
        // The item as the checked write reads it, as a C string.
        if (cache && vormaLoopCounters && plain_loop_name(name) &&
            vormaWritePlainAt(interp, name, std::strlen(name), cache, item.data(),
                              item.empty() ? 0 : strnlen(item.data(), item.size())))
          continue;
        value.assign(item.data(), item.size());
        if (vormaSetVarChecked(interp, argv[0], name, value.c_str(), cache)) return VORMA_ERROR;
      }
    }
    int out;
    if (!body_goes_on(held.run(interp), &out)) return out;
  }
  return VORMA_OK;
}

int vormaForeachArray(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 4) return vormaWrongArgs(interp, argc, argv);
  const char* array = argv[1];
  const char* valvar = argv[2];
  const char* keyvar = argc == 5 ? argv[3] : nullptr;
  const char* body = argv[argc - 1];
  if (queltGetVar(interp, valvar, -1)) {
    queltError(interp, "%s: Value iterator '%s' already exists", argv[0], valvar);
    return VORMA_ERROR;
  }
  if (keyvar && queltGetVar(interp, keyvar, -1)) {
    queltError(interp, "%s: Subscript iterator '%s' already exists", argv[0], keyvar);
    return VORMA_ERROR;
  }
  // The array as it stands now: the body may change or remove it.
  auto table_of = [&](bool report) -> hash_table* {
    vormaVar* v = queltGetVar(interp, array, -1);
    while (v && v->is_link && v->parent) v = v->parent;
    if (!v || v->type != VT_ARRAY) {
      if (report)
        queltError(interp, "%s: '%s' is not an array", argv[0], array);
      return nullptr;
    }
    if (!v->table && report)
      queltError(interp, "%s: Array '%s' does not exist", argv[0], array);
    return v->table;
  };
  hash_table* table = table_of(true);
  if (!table) return VORMA_ERROR;
  int code = VORMA_OK;
  try {
    // A snapshot of the keys in walk order; keys the body removes are skipped.
    Words keys;
    keys.items = table->keys(&keys.count);
    for (int32_t i = 0; i < keys.count; ++i) {
      table = table_of(false);
      if (!table) break;
      char* value = nullptr;
      if (!table->get(keys.items[i], &value)) continue;
      std::string copy = value ? value : "";
      if (vormaSetVar(interp, valvar, copy.c_str(), -1) ||
          (keyvar && vormaSetVar(interp, keyvar, keys.items[i], -1))) {
        code = VORMA_ERROR;
        break;
      }
      int c = queltEval(interp, body);
      if (c == VORMA_OK || c == VORMA_CONTINUE || c == VORMA_DEFINED) continue;
      code = c == VORMA_BREAK ? VORMA_OK : c;
      break;
    }
  } catch (...) {
    vormaReportException(argv[0], "Unhandled exception");
    code = VORMA_ERROR;
  }
  for (const char* name : {valvar, keyvar}) {
    if (!name) continue;
    const char* local = name;
    vormaCallFrame* frame = interp->callframe;
    if (local[0] == ':' && local[1] == ':') {
      local += 2;
      frame = interp->globalframe;
    }
    if (vormaVar* v = vormaFindVarInFrame(frame, local)) vormaRemoveVar(frame, v);
  }
  return code;
}

static int vormaCommandBreak(vormaInterp* interp, int argc, char** argv, void*) {
  if (std::strcmp(argv[0], "break") == 0) return VORMA_BREAK;
  if (std::strcmp(argv[0], "continue") == 0) return VORMA_CONTINUE;
  return VORMA_OK;
}

int vormaCommandHalt(vormaInterp*, int, char** argv, void*) {
  if (strcasecmp(argv[0], "halt") == 0) {
    if (vormaBreakpointsOn) vormaSingleStep = 1;
  } else if (strcasecmp(argv[0], "resume") == 0) {
    vormaSingleStep = 0;
  }
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"if", vormaCommandIf},
    {"?", vormaCommandTernary, 4},
    {"while", vormaCommandWhile, 3, 3},
    {"do", vormaCommandDo, 3},
    {"for", vormaCommandFor, 5, 5},
    {"loop", vormaCommandLoop, 3},
    {"floop", vormaCommandFloop, 5},
    {"foreach", vormaCommandForeach, 4},
    {"break", vormaCommandBreak, 1, 1},
    {"continue", vormaCommandBreak, 1, 1},
    {"halt", vormaCommandHalt},
    {"resume", vormaCommandHalt},
};

VORMA_STARTUP void vormaRegisterFlowCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
