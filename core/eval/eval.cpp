// The evaluator: builds the words of each command from the tokens, calls the
// handlers and carries the result codes up.
#include "core/eval/eval.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/interp/cmdtable.h"
#include "core/interp/hooks.h"
#include "core/vars/dicts.h"
#include "core/eval/evalint.h"
#include "core/eval/evalplan.h"
#include "core/parse/listsplit.h"
#include "core/eval/tokencache.h"
#include "core/vars/options.h"
#include "core/vars/setvar.h"
#include "core/interp/wordtext.h"
#include "core/vars/vars.h"
#include "core/vars/structs.h"
#include "incw/console.h"
#include "incw/containers.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/strformat.h"
#include "platform/console.h"

int32_t vormaEvalDepth = 0;
int32_t vormaWordValues = 1;
int32_t vormaShortWords = 1;
int32_t vormaSetFromBracket = 1;
vormaCommandProcType vormaSetCommandProc = nullptr;
char vormaWrittenWord[1] = "";
vormaCallWords vormaRunningWords;
int32_t vormaExpandMarkerLine = 0;

namespace {

// Evaluations running right now (brackets, bodies, eval, expressions...).
int32_t nesting = 0;

// A long word of the token replay passed where it stands in scratch text;
// saved is the byte its NUL covers while the command runs.
struct InPlaceWord {
  int32_t word;
  char* at;
  size_t len;
  char saved;
};

// A planned word's copy when it is short: a fixed copy of a text's first
// bytes and a NUL, where a string's assign would call the library twice.
struct ShortWord {
  char text[16];
};

// Copies a text shorter than a ShortWord into w and answers w's text. Every
// string holds at least capacity() + 1 bytes, and capacity() is never below
// 15: the whole block of 16 bytes is the string's to read.
inline char* short_copy(ShortWord& w, const std::string& s) {
  static_assert(sizeof(ShortWord) == 16);
  std::memcpy(w.text, s.data(), sizeof w.text);
  w.text[s.size()] = 0;
  return w.text;
}
inline bool fits_short(const std::string& s) {
  return s.size() < sizeof(ShortWord) && s.capacity() >= sizeof(ShortWord) - 1;
}

// Word buffers, one set per nesting depth, reused from command to command so
// that a command in steady state allocates nothing.
struct Level {
  std::vector<std::string> words;
  std::vector<ShortWord> shorts;  // beside words: the short copies of a plan's words
  std::vector<char*> argv;
  // Beside argv: the words handed over as values (references to a
  // variable's text), held only while their command runs.
  std::vector<vormaValue> vals;
  std::vector<InPlaceWord> inplace;  // of the command being built
  std::string name;     // scratch for variable names
  std::string piece;    // scratch for pieces that need their own text
  // The planned command whose handler runs now, null at any other time: a
  // handler evaluating one of its literal words (a body) uses its plan.
  const vormaPlan* plan = nullptr;
  const vormaPlanCommand* running = nullptr;
  // Words a plan may use without growing the buffers; they only ever grow.
  int32_t room = 0;
  // Gives back buffers grown past big bytes.
  void shed(size_t big) {
    for (std::string* s : {&name, &piece})
      if (s->capacity() > big) std::string().swap(*s);
    for (std::string& w : words)
      if (w.capacity() > big) std::string().swap(w);
  }
};
std::vector<std::unique_ptr<Level>> pool;

// Levels kept for good; once the pool has grown past kPoolDeep levels,
// those above kKeptLevels are given back when the evaluation is shallow
// again, and the idle kept ones give back their big buffers, so that one
// deep nest leaves nothing behind while ordinary recursion keeps its levels.
constexpr size_t kKeptLevels = 64;
constexpr size_t kPoolDeep = 256;
constexpr size_t kBigBuffer = size_t(1) << 16;
bool pool_deep = false;

__attribute__((noinline)) void grow_pool(int32_t depth) {
  while (static_cast<int32_t>(pool.size()) <= depth) pool.push_back(std::make_unique<Level>());
  pool_deep = pool.size() > kPoolDeep;
}


inline Level& level_at(int32_t depth) {
  if (__builtin_expect(static_cast<size_t>(depth) >= pool.size(), 0)) grow_pool(depth);
  return *pool[static_cast<size_t>(depth)];
}

void print(const char* text, size_t n) { qplat::console_write(text, n); }
void print(const std::string& s) { print(s.data(), s.size()); }
void print(const char* s) { print(s, std::strlen(s)); }



// Called on the way out of every evaluation while the pool is deep: the
// levels above the current one are idle.
__attribute__((noinline)) void trim_pool() {
  if (nesting >= static_cast<int32_t>(kKeptLevels / 2)) return;
  pool.resize(kKeptLevels);
  for (size_t d = static_cast<size_t>(nesting) + 1; d < kKeptLevels; ++d) pool[d]->shed(kBigBuffer);
  pool_deep = false;
}

// The scratch text of the running command (see vormaInPlaceFrom): its first
// byte and its ending NUL.
struct Scratch {
  const char* lo = nullptr;
  const char* hi = nullptr;
};
Scratch scratch;

// Whether the len bytes at at lie in scratch text and are long enough to be
// passed where they stand. Inside a long bracket whose ends are known the
// text is left alone: those ends hold for scans that start at its brackets.
inline bool in_scratch(const char* at, size_t len) {
  auto a = reinterpret_cast<uintptr_t>(at);
  return len >= vormaInPlaceFrom && a >= reinterpret_cast<uintptr_t>(scratch.lo) &&
         a + len <= reinterpret_cast<uintptr_t>(scratch.hi) && !vormaBracketEnds::covers(at);
}

struct NestGuard {
  NestGuard() { ++nesting; }
  ~NestGuard() {
    --nesting;
    if (__builtin_expect(pool_deep, 0)) trim_pool();
  }
};

// The place of a failing variable token: the text before it and the token.
void print_place(const char* text, const vormaParser& p, bool plain) {
  const char* tok = p.start ? p.start : p.p;
  const char* from = tok - 30 < text ? text : tok - 30;
  std::string before;
  bool inrun = false;
  for (const char* c = from; c < tok; ++c) {
    char ch = *c;
    bool blank = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
    if (plain) {
      if (blank) {
        if (!inrun) before += ' ';
        inrun = true;
        continue;
      }
      inrun = false;
      before += ch;
    } else {
      before += (ch == '\r' || ch == '\n') ? ' ' : ch;
    }
  }
  print(before);
  std::string t;
  const char* end = p.text + (p.p - p.text) + p.len;
  for (const char* c = tok; c < end && t.size() < 31; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '"' || *c == 0) break;
    t += *c;
  }
  qplat::console_set_attr(0xE0);
  print(t);
  qplat::console_set_attr(7);
  print("'\r\n");
}

void no_variable(vormaInterp* interp, const char* text, const vormaParser& p, const std::string& name,
                 int place, bool plain) {
  if (!plain && vormaExpandMarkerLine) {
    const char* tok = p.start ? p.start : p.p;
    const char* from = tok - 30 < text ? text : tok - 30;
    std::string near(from, strnlen(from, 30));
    vormaSetErrorMsg(interp,
                     "(%i) eval: No variable '%s' at level %i in %s  near term:'%-.30s'...\r\n"
                     "\tPossible problem {*} was found after line %i\r\n",
                     place, name.c_str(), vormaCurrentLevel(interp), vormaCurrentProcName(interp),
                     near.c_str(), vormaExpandMarkerLine);
    return;
  }
  if (vormaSetErrorMsg(interp, "(%i) eval: No variable '%s' at level %i in %s near term:\r\n'", place,
                       name.c_str(), vormaCurrentLevel(interp), vormaCurrentProcName(interp)) == 0)
    return;
  print_place(text, p, plain);
  if (plain && vormaExpandMarkerLine) print("Check for problematic {*} operator");
}

// Value of a plain variable token, appended to out; false when missing.
// A structure field or a failing dictionary text answers through code.
__attribute__((noinline)) void typed_var(vormaInterp* interp, vormaVar* v, const std::string& name,
                                         std::string& out, int& code) {
  if (v->type == VT_FIELD) {
    char* words[2] = {const_cast<char*>("item"), const_cast<char*>(name.c_str())};
    code = queltCommandStructItem(interp, 2, words, nullptr);
    if (code == VORMA_OK) out += interp->result;
    return;
  }
  vormaDictAppendText(v, out);
}

inline bool plain_var(vormaInterp* interp, const std::string& name, std::string& out, int& code,
                      vormaVarCache* cache = nullptr) {
  vormaVar* v = queltGetVarLen(interp, name.c_str(), name.size(), cache);
  if (!v) return false;
  if (__builtin_expect(v->type == VT_FIELD || v->type == VT_DICT, 0)) {
    typed_var(interp, v, name, out, code);
    return true;
  }
  out += v->value;
  return true;
}

int eval_range(vormaInterp* interp, const char* text, int32_t len, bool listmode, vormaPlanRef* used = nullptr);

void trace_line(vormaInterp* interp, int argc, char** argv, uint32_t counter) {
  bool match = false;
  for (const std::string& n : interp->tracenames)
    if (n == "*" || n == argv[0]) {
      match = true;
      break;
    }
  if (!match) return;
  char* line = nullptr;
  vormaJoinArgs(&line, argc, argv);
  if (!vormaTraceToFile) {
    qplat::console_set_attr(11);
    print(strprintf("Exec %u (%d)> '%s'", counter, interp->levelword, line && *line ? line : "{}"));
    qplat::console_set_attr(7);
    ClearToEol(' ');
    print("\r\n");
    qplat::console_flush();
  } else if (line && *line && !vormaTraceFileName.empty()) {
    vormaTraceLog(argc, argv);
  }
  std::free(line);
}

bool trace_match(vormaInterp* interp, const char* name) {
  for (const std::string& n : interp->tracenames)
    if (n == "*" || n == name) return true;
  return false;
}

// Stack-trace entry of a command: the name and its words, each cut at 80.
void push_stack_entry(int argc, char** argv, bool& pushed) {
  pushed = false;
  if (!vormaTraceStack) return;
  std::string e(argv[0], strnlen(argv[0], 80));
  for (int i = 1; i < argc; ++i) {
    size_t n = std::strlen(argv[i]);
    e += " {";
    e.append(argv[i], n < 80 ? n : 80);
    if (n >= 80) e += "...";
    e += "}";
  }
  pushed = vormaTraceStack->pushstr(e.c_str()) >= 0;
}

// A handler's own call. A failure to get memory inside it ends the command
// with the exception report and code 1, which catch takes; any other
// exception passes on.
// A count outside the entry's bounds gets the report the handler's own test
// gave, at the point the handler would have run.
inline int run_handler(vormaCommandProcType proc, vormaInterp* interp, int argc, char** argv, void* data,
                       uint32_t counts = 0) {
  try {
    if (__builtin_expect(counts != 0, 0) && vormaOutsideCounts(counts, argc))
      return vormaWrongArgs(interp, argc, argv);
    return proc(interp, argc, argv, data);
  } catch (const std::bad_alloc&) {
    return vormaReportNoMemory(argv[0]);
  } catch (const std::length_error&) {
    return vormaReportNoMemory(argv[0]);
  }
}

// The single-step prompt; answers 0 to run the command, 6 to stop.
int single_step(vormaInterp* interp, const char* name) {
  for (;;) {
    if (interp->watch_on) {
      for (const std::string& w : interp->watchnames) {
        qplat::console_set_attr(0xE0);
        print("Watch:");
        qplat::console_set_attr(7);
        print(" ");
        vormaVar* v = queltGetVar(interp, w.c_str(), -1);
        if (!v || v->value.empty()) {
          qplat::console_set_attr(0x4F);
          print(strprintf("'%s' is out of scope ", w.c_str()));
        } else {
          qplat::console_set_attr(0x3E);
          print(strprintf("'%-.30s'->", w.c_str()));
          if (v->value.size() < 39) print(strprintf("'%-.38s'", v->value.c_str()));
          else print(strprintf("'%-.34s'...", v->value.c_str()));
        }
        qplat::console_set_attr(7);
        print("\r\n");
      }
    }
    qplat::console_set_attr(0xE0);
    print(strprintf("(%u): Next ", interp->cmdcount));
    qplat::console_set_attr(0x1F);
    print(strprintf("[%s]", name));
    qplat::console_set_attr(0xE0);
    print(strprintf("  Info Next Trace Resume Vars Watch%s Quit ", interp->watch_on ? "(ON) " : "(OFF)"));
    qplat::console_set_attr(7);
    qplat::console_flush();
    int key = qplat::console_read_key();
    if (key == qplat::kKeyEnd) key = 'q';  // nobody there to answer
    if (key >= 'A' && key <= 'Z') key += 32;
    print("\r");
    ClearToEol(' ');
    print("\r");
    switch (key) {
      case 'i':
        vormaSetErrorMsg(interp, "stack:\r\n");
        continue;
      case 'n':
      case ' ':
        return 0;
      case 't':
        vormaSetErrorMsg(interp, "stack:\r\n");
        return 0;
      case 'r':
        vormaSingleStep = 0;
        return 0;
      case 'v': {
        vormaCommand* c = queltGetCommand(interp, "vars");
        if (c) {
          char* w[1] = {const_cast<char*>("vars")};
          vormaCommandProcType proc = c->proc;
          void* data = c->data;
          run_handler(proc, interp, 1, w, data, c->counts);
        }
        continue;
      }
      case 'w':
        interp->watch_on = interp->watch_on ? 0 : 1;
        continue;
      case 'q':
      case 27:
      case 3:
        vormaSingleStep = 0;
        return VORMA_STOP;
      default:
        continue;
    }
  }
}

// Restores what a handler call changed, also when an exception passes.
struct CallGuard {
  vormaInterp* interp;
  vormaCallFrame* frame;
  int32_t argc;
  char** argv;
  vormaCallFrame* saved;  // frame to restore after a "::" command, or null
  bool pushed = false;
  bool depth = false;
  ~CallGuard() {
    if (depth) --vormaEvalDepth;
    frame->argc = argc;
    frame->argv = argv;
    if (saved) interp->callframe = saved;
    if (pushed && vormaTraceStack) std::free(vormaTraceStack->popstr());
  }
};

// What the evaluation does with a handler's code.
inline int handler_answer(vormaInterp* interp, int code, uint16_t is_proc, bool& stop) {
  if (code == VORMA_OK) return code;
  if (code == VORMA_RETURN) {
    if (!is_proc) {
      stop = true;
      return vormaEvalDepth ? VORMA_RETURN : VORMA_OK;
    }
    return vormaCurrentLevel(interp) < 1 ? VORMA_OK : VORMA_RETURN;
  }
  stop = true;
  return code;
}

// The trace line printed when a traced command returns.
__attribute__((noinline)) void trace_return(vormaInterp* interp, const char* name, uint32_t startcount) {
  if (vormaTraceToFile || !trace_match(interp, name)) return;
  qplat::console_set_attr(13);
  print(strprintf("Retn %u (%d)> '%s' -> '%s'", startcount, interp->levelword, name,
            interp->result.empty() ? "{}" : interp->result.c_str()));
  qplat::console_set_attr(7);
  ClearToEol(' ');
  print("\r\n");
  qplat::console_flush();
}

// Only a command named "set" keeps the dictionary mark of its words.
inline bool is_set_name(const char* name) {
  return name[0] == 's' && name[1] == 'e' && name[2] == 't' && name[3] == 0;
}

// Runs a found command's handler with everything the evaluator does around
// it: trace, counter, frame words, stack trace, single step, depth and the
// handling of the return code. saved is the frame to restore after a "::"
// command (already switched to the global frame), or null. Answers the code
// and whether the evaluation must end.
__attribute__((noinline)) int call_handler_full(vormaInterp* interp, vormaCommandProcType proc, void* data, uint16_t is_proc,
                 uint32_t counts, int nwords, char** argv, vormaCallFrame* saved, uint32_t startcount, bool& stop) {
  stop = false;
  const char* name = argv[0];
  if (interp->trace_on) trace_line(interp, nwords, argv, startcount);
  ++interp->cmdcount;
  CallGuard g{interp, interp->callframe, interp->callframe->argc, interp->callframe->argv, saved};
  interp->callframe->argc = nwords;
  interp->callframe->argv = argv;
  if (vormaStackTraceOn) push_stack_entry(nwords, argv, g.pushed);
  if (vormaSingleStep) {
    int k = single_step(interp, name);
    if (k) {
      stop = true;
      return k;
    }
  }
  if (!is_set_name(name)) interp->dictresult = 0;
  ++vormaEvalDepth;
  g.depth = true;
  int code = run_handler(proc, interp, nwords, argv, data, counts);
  --vormaEvalDepth;
  g.depth = false;
  if (interp->trace_on) trace_return(interp, name, startcount);
  return handler_answer(interp, code, is_proc, stop);
}

// The same without trace, stack trace or single step, as almost every call
// runs.
inline int call_handler(vormaInterp* interp, vormaCommandProcType proc, void* data, uint16_t is_proc,
                        uint32_t counts, int nwords, char** argv, vormaCallFrame* saved, uint32_t startcount, bool& stop) {
  if (__builtin_expect(vormaSlowCalls(interp), 0))
    return call_handler_full(interp, proc, data, is_proc, counts, nwords, argv, saved, startcount, stop);
  stop = false;
  const char* name = argv[0];
  ++interp->cmdcount;
  // What the CallGuard of call_handler_full restores, in the same order, done
  // inline: the guard costs a fiftieth of a procedure call here.
  vormaCallFrame* frame = interp->callframe;
  int32_t oldargc = frame->argc;
  char** oldargv = frame->argv;
  frame->argc = nwords;
  frame->argv = argv;
  if (!is_set_name(name)) interp->dictresult = 0;
  ++vormaEvalDepth;
  int code;
  try {
    code = run_handler(proc, interp, nwords, argv, data, counts);
  } catch (...) {
    --vormaEvalDepth;
    frame->argc = oldargc;
    frame->argv = oldargv;
    if (saved) interp->callframe = saved;
    throw;
  }
  --vormaEvalDepth;
  frame->argc = oldargc;
  frame->argv = oldargv;
  if (__builtin_expect(interp->trace_on, 0)) trace_return(interp, name, startcount);
  code = handler_answer(interp, code, is_proc, stop);
  if (saved) interp->callframe = saved;
  return code;
}

// Stands in a plan for a handler whose entry refuses the plan's word count.
int wrong_count(vormaInterp* interp, int argc, char** argv, void*) { return vormaWrongArgs(interp, argc, argv); }

// Whether the plan's literal name is a command now; its entry is then in pc.
// The look-up is made once per table change.
inline bool planned_entry(vormaInterp* interp, const vormaPlanCommand& pc, const char* name) {
  if (pc.owner == interp->uid && pc.generation == interp->table_generation && interp->table_ready)
    return pc.found;
  vormaCommand* cmd = queltGetCommand(interp, name);
  if (!interp->table_ready) return false;  // nothing found, nothing kept
  pc.owner = interp->uid;
  pc.generation = interp->table_generation;
  pc.found = cmd != nullptr;
  if (cmd) {
    // A plan's word count is fixed: one its entry refuses is answered by
    // the report in the handler's place, and planned calls test no count.
    pc.proc = vormaOutsideCounts(cmd->counts, pc.count) ? wrong_count : cmd->proc;
    pc.data = cmd->data;
    pc.is_proc = cmd->is_proc;
  }
  return pc.found;
}

// Runs the command whose words are in L; answers its code and whether the
// evaluation must end. pc is the command's plan, when it has one.
int run_command(vormaInterp* interp, char** argv, int nwords, uint32_t startcount, bool& stop,
                const vormaPlanCommand* pc = nullptr) {
  stop = false;
  const char* name = argv[0];
  vormaCallFrame* saved = nullptr;
  if (name[0] == ':' && name[1] == ':') {
    saved = interp->callframe;
    interp->callframe = interp->globalframe;
  }
  bool literal = pc && pc->literal_name;
  if (literal ? pc->numeric_name : vormaNumberAsCommand(name)) {
    vormaSetResult(interp, name, 0);
    if (saved) interp->callframe = saved;
    return VORMA_OK;
  }
  if (literal) {
    if (planned_entry(interp, *pc, name))
      return call_handler(interp, pc->proc, pc->data, pc->is_proc, 0, nwords, argv, saved, startcount, stop);
  } else if (vormaCommand* cmd = queltGetCommand(interp, name)) {
    // The handler may change the table: work from a copy of the entry.
    return call_handler(interp, cmd->proc, cmd->data, cmd->is_proc, cmd->counts, nwords, argv, saved, startcount, stop);
  }
  // The global frame stays current until this command is done.
  struct Restore {
    vormaInterp* interp;
    vormaCallFrame* saved;
    ~Restore() {
      if (saved) interp->callframe = saved;
    }
  } restore{interp, saved};
  if (!vormaAutoexec) {
    vormaCommand* unk = queltGetCommand(interp, "unknown");
    if (!unk) {
      vormaSetErrorMsg(interp,
                       "eval: Command, proc or sub '%.50s' was not found at level %i in %s (autoexec is OFF)\r\n",
                       name, vormaCurrentLevel(interp), vormaCurrentProcName(interp));
      stop = true;
      return VORMA_ERROR;
    }
    vormaCommandProcType proc = unk->proc;
    void* data = unk->data;
    std::vector<char*> shifted;
    shifted.reserve(static_cast<size_t>(nwords) + 2);
    shifted.push_back(const_cast<char*>("unknown"));
    for (int i = 0; i < nwords; ++i) shifted.push_back(argv[i]);
    shifted.push_back(nullptr);
    ++interp->cmdcount;
    CallGuard g{interp, interp->callframe, interp->callframe->argc, interp->callframe->argv, nullptr};
    interp->callframe->argc = nwords + 1;
    interp->callframe->argv = shifted.data();
    ++vormaEvalDepth;
    g.depth = true;
    int code = run_handler(proc, interp, nwords + 1, shifted.data(), data, unk->counts);
    --vormaEvalDepth;
    g.depth = false;
    if (code) stop = true;
    return code;
  }
  ++interp->cmdcount;
  // exec reads no private data; it gets a zeroed block all the same.
  static char zeroed[16];
  int code = run_handler(queltHooks.run_program, interp, nwords, argv, zeroed);
  if (code) stop = true;
  return code;
}

// Runs the token replay's command with long words: those passed where they
// stand are ended with a NUL for the call, and without such words the last
// long word of the level's own becomes the scratch text of the call.
__attribute__((noinline)) int run_in_place(vormaInterp* interp, Level& L, int nwords, uint32_t startcount,
                                           bool& stop) {
  struct Restore {
    Level& L;
    Scratch saved;
    ~Restore() {
      for (auto w = L.inplace.rbegin(); w != L.inplace.rend(); ++w) w->at[w->len] = w->saved;
      L.inplace.clear();
      scratch = saved;
    }
  } restore{L, scratch};
  for (InPlaceWord& w : L.inplace) {
    L.argv[static_cast<size_t>(w.word)] = w.at;
    w.saved = w.at[w.len];
    w.at[w.len] = 0;
  }
  if (L.inplace.empty()) {
    for (int i = nwords - 1; i >= 0; --i) {
      const std::string& w = L.words[static_cast<size_t>(i)];
      if (w.size() < vormaInPlaceFrom) continue;
      scratch = Scratch{w.data(), w.data() + w.size()};
      break;
    }
  }
  return run_command(interp, L.argv.data(), nwords, startcount, stop);
}

// The word being built, to append to: one passed where it stands so far
// gets its copy now.
inline std::string& last_word(Level& L, int nwords) {
  std::string& w = L.words[static_cast<size_t>(nwords - 1)];
  if (__builtin_expect(!L.inplace.empty(), 0) && L.inplace.back().word == nwords - 1) {
    w.assign(L.inplace.back().at, L.inplace.back().len);
    L.inplace.pop_back();
  }
  return w;
}

void append_expanded(Level& L, int& nwords, const char* list) {
  char** items = nullptr;
  int32_t n = TclTokenised3(list, &items, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (static_cast<size_t>(nwords) >= L.words.size()) L.words.emplace_back();
    std::string& w = L.words[static_cast<size_t>(nwords++)];
    if (items[i] && *items[i]) w.assign(items[i]);
    else w.assign("{}");
  }
  freestrarray(&items, n);
}

// The report of a planned variable that is not there, with its place.
__attribute__((noinline)) int missing_in_plan(vormaInterp* interp, const char* text, int32_t len,
                                              const vormaPlanPart& part) {
  vormaParser p;
  vormaInitParserLen(&p, text, len);
  vormaRestoreSnap(&p, text, len, part.snap);
  no_variable(interp, text, p, part.text, 5, true);
  interp->result.clear();
  return VORMA_ERROR;
}

int eval_plan(vormaInterp* interp, const char* text, int32_t len, const vormaPlan& plan);

// Runs a planned bracket, leaving its answer in the result; answers VORMA_OK,
// or the code that ends the evaluation.
inline int bracket(vormaInterp* interp, const char* text, const vormaPlanPart& part) {
  const char* at = part.offset >= 0 ? text + part.offset : nullptr;
  auto n = static_cast<int32_t>(part.text.size());
  int bc = part.sub ? eval_plan(interp, at, n, *part.sub) : eval_range(interp, at, n, false);
  // Kept also when it ends the evaluation: `result` tells of it afterwards.
  interp->lastbracketcode = bc;
  return bc != VORMA_OK && bc != VORMA_RETURN && bc != VORMA_BREAK ? bc : VORMA_OK;
}

// Appends one piece of a planned word to dst; answers VORMA_OK, or the code
// that ends the evaluation.
inline int plan_piece(vormaInterp* interp, const char* text, int32_t len,
                      const vormaPlanPart& part, std::string& dst) {
  switch (part.kind) {
    case PLAN_VAR: {
      int vc = VORMA_OK;
      if (!plain_var(interp, part.text, dst, vc, &part.var)) return missing_in_plan(interp, text, len, part);
      return vc == VORMA_OK ? VORMA_OK : VORMA_ERROR;
    }
    case PLAN_CMD: {
      if (int bc = bracket(interp, text, part)) return bc;
      dst.append(interp->result);
      return VORMA_OK;
    }
    case PLAN_NUM:
      vormaSetResult(interp, part.text.c_str(), 0);
      break;
    case PLAN_LIT:
      break;
  }
  dst.append(part.text);
  return VORMA_OK;
}

// Lets the shared texts among a command's word values go once it has run
// (however its turn ends), so that a variable it read is again the only
// holder of its text and grows in place.
struct HeldWords {
  vormaValue* vals;
  uint64_t& mask;
  uint64_t& given;  // the words handed over as values
  ~HeldWords() {
    if (!given) return;
    vormaRunningWords.mask = 0;
    for (uint64_t m = mask; m; m &= m - 1) vals[__builtin_ctzll(m)].let_go();
  }
};

__attribute__((noinline)) void make_room(Level& L, int32_t widest) {
  auto n = static_cast<size_t>(widest);
  if (L.words.size() < n) L.words.resize(n);
  if (L.argv.size() < n + kPlanArgvMin) L.argv.resize(n + kPlanArgvMin);
  if (L.vals.size() < n) L.vals.resize(n);
  if (L.shorts.size() < n) L.shorts.resize(n);
  L.room = widest;
}

bool plain_var_name(const std::string& t);

// `set name [cmd]` once the bracket has run: set's write, without its word
// copies, when it would write an existing plain variable; set's call that
// follows then only answers. False, with nothing done, for any other case.
__attribute__((noinline)) bool set_from_bracket(vormaInterp* interp, const vormaPlan& plan,
                                                const vormaPlanCommand& c) {
  if (!vormaSetFromBracket || !vormaLiteralNames || vormaSlowCalls(interp) || interp->dictresult == VT_DICT)
    return false;
  if (!planned_entry(interp, c, c.argv[0]) || c.proc != vormaSetCommandProc) return false;
  const vormaPlanPart& part = plan.parts[static_cast<size_t>(plan.words[static_cast<size_t>(c.first + 1)].first)];
  if (part.plain_name < 0) part.plain_name = plain_var_name(part.text);
  if (!part.plain_name) return false;
  // set reads its word up to a NUL; a long text keeps where its NUL is.
  const std::string& t = interp->result.str();
  if ((t.size() < 64 ? std::strlen(t.c_str()) : vormaTextLength(interp->result)) != t.size()) return false;
  if (!vormaSetPlainFromResult(interp, part.text.c_str(), part.text.size(), &part.var)) return false;
  return true;
}

// The words of a planned command made the long way: typed variables, texts
// handed over as values, long copies and words of several parts. Kept out
// of eval_plan so that its usual path holds fewer values.
struct Words {
  Level& L;
  char** argv;
  uint64_t& valmask;   // the words handed over as values
  uint64_t& heldmask;  // those of them that share a text

  // Hands word i over as a reference to value's text.
  void hand(int32_t i, const vormaValue& value) {
    vormaValue& ref = L.vals[static_cast<size_t>(i)];
    argv[i] = const_cast<char*>(ref.refer(value));
    valmask |= uint64_t(1) << i;
    if (ref.holds_block()) heldmask |= uint64_t(1) << i;
  }

  // Word i, the value of variable v.
  __attribute__((noinline)) int variable(vormaInterp* interp, int32_t i, vormaVar* v, const vormaPlanPart& part) {
    std::string& dst = L.words[static_cast<size_t>(i)];
    if (v->type == VT_FIELD || v->type == VT_DICT) {
      if (v->type == VT_DICT && i < 64 && vormaWordValues) {
        // The table's text form as a value, made once per change of the table.
        static const vormaValue kNoPairs;
        const vormaValue* t = vormaDictTextValue(v);
        hand(i, t ? *t : kNoPairs);
        return VORMA_OK;
      }
      dst.clear();
      int vc = VORMA_OK;
      typed_var(interp, v, part.text, dst, vc);
      if (vc != VORMA_OK) return VORMA_ERROR;
      argv[i] = dst.data();
      return VORMA_OK;
    }
    // A reference to the variable's text: a long one is shared, not
    // copied, and a change of the variable while the command runs
    // leaves the word as it was.
    // (A short one is copied: cheaper than a reference, and too short
    // to be worth a reading.)
    if (v->value.size() > vormaValueShareFrom && i < 64 && vormaWordValues) {
      hand(i, v->value);
      return VORMA_OK;
    }
    if (vormaShortWords && fits_short(v->value.str())) {
      argv[i] = short_copy(L.shorts[static_cast<size_t>(i)], v->value.str());
      return VORMA_OK;
    }
    dst.assign(v->value);
    argv[i] = dst.data();
    return VORMA_OK;
  }

  // Word i, the answer of the bracket that ran just now: a reference to a
  // long one.
  __attribute__((noinline)) void result(vormaInterp* interp, int32_t i) {
    if (interp->result.size() > vormaValueShareFrom) {
      hand(i, interp->result);
      return;
    }
    if (vormaShortWords && fits_short(interp->result.str())) {
      argv[i] = short_copy(L.shorts[static_cast<size_t>(i)], interp->result.str());
      return;
    }
    std::string& dst = L.words[static_cast<size_t>(i)];
    dst.assign(interp->result.str());
    argv[i] = dst.data();
  }

  // Word i from its parts one by one.
  __attribute__((noinline)) int pieces(vormaInterp* interp, const char* text, int32_t len, int32_t i,
                                       const vormaPlanDynamic& d) {
    if (__builtin_expect(d.shape == SHAPE_SET, 0)) {
      if (int rc = bracket(interp, text, *d.part)) return rc;
      if (set_from_bracket(interp, *L.plan, *d.command)) {
        argv[i] = vormaWrittenWord;
        return VORMA_OK;
      }
      if (i < 64 && vormaWordValues) {
        result(interp, i);
        return VORMA_OK;
      }
      std::string& dst = L.words[static_cast<size_t>(i)];
      dst.assign(interp->result.str());
      argv[i] = dst.data();
      return VORMA_OK;
    }
    std::string& dst = L.words[static_cast<size_t>(i)];
    dst.clear();
    for (const vormaPlanPart *part = d.part, *end = part + d.count; part < end; ++part)
      if (int rc = plan_piece(interp, text, len, *part, dst)) return rc;
    argv[i] = dst.data();
    return VORMA_OK;
  }
};

// Runs a planned text: the steps of the token replay in eval_range, with the
// shape of every word known beforehand. The text is never empty: every caller
// has checked.
int eval_plan(vormaInterp* interp, const char* text, int32_t len, const vormaPlan& plan) {
  if (nesting >= VORMA_MAX_NESTING) return vormaReportNesting(interp);
  NestGuard nest;
  Level& L = level_at(nesting);
  interp->result.clear();
  interp->resultlen = 0;
  uint32_t startcount = interp->cmdcount;
  if (__builtin_expect(plan.widest > L.room, 0)) make_room(L, plan.widest);
  int code = VORMA_OK;
  char** argv = L.argv.data();
  // The word buffers and the switches are read where a word needs them:
  // held for the whole text they would take registers most commands never use.
  L.plan = &plan;  // read only while L.running is set
  try {
    for (const vormaPlanCommand& c : plan.commands) {
      // A dictionary made by an earlier command line is no word of this one.
      interp->dictresult = 0;
      const int32_t count = c.count;
      // Handlers only read their words, and the plan outlives the call:
      // literal words go as they are, into the level's own array.
      // A copy of fixed size compiles to a few moves.
      if (count < static_cast<int32_t>(kPlanArgvMin))
        std::memcpy(argv, c.argv.data(), kPlanArgvMin * sizeof(char*));
      else
        std::memcpy(argv, c.argv.data(), (static_cast<size_t>(count) + 1) * sizeof(char*));
      uint64_t valmask = 0;   // the words handed over as values
      uint64_t heldmask = 0;  // those of them that share a text
      HeldWords held{L.vals.data(), heldmask, valmask};
      for (const vormaPlanDynamic *d = c.dynamic.data(), *dend = d + c.dynamic.size(); d < dend; ++d) {
        const int32_t i = d->word;
        const vormaPlanPart* part = d->part;
        if (d->shape == SHAPE_VAR) {
          // A word that is one variable, the usual dynamic word: a short
          // plain text is copied here, anything else the long way.
          vormaVar* v = queltGetVarLen(interp, part->text.c_str(), part->text.size(), &part->var);
          if (!v) return missing_in_plan(interp, text, len, *part);
          const std::string& t = v->value.str();
          if (__builtin_expect(v->type != VT_FIELD && v->type != VT_DICT &&
                                   !(t.size() > vormaValueShareFrom && i < 64 && vormaWordValues) &&
                                   vormaShortWords && fits_short(t), 1)) {
            argv[i] = short_copy(L.shorts[static_cast<size_t>(i)], t);
            continue;
          }
          Words w{L, argv, valmask, heldmask};
          if (int rc = w.variable(interp, i, v, *part)) return rc;
          continue;
        }
        if (d->shape == SHAPE_CMD && i < 64 && vormaWordValues) {
          if (int rc = bracket(interp, text, *part)) return rc;
          const std::string& t = interp->result.str();
          if (__builtin_expect(t.size() <= vormaValueShareFrom && vormaShortWords && fits_short(t), 1)) {
            argv[i] = short_copy(L.shorts[static_cast<size_t>(i)], t);
            continue;
          }
          Words{L, argv, valmask, heldmask}.result(interp, i);
          continue;
        }
        Words w{L, argv, valmask, heldmask};
        if (int rc = w.pieces(interp, text, len, i, *d)) return rc;
      }
      bool stop = false;
      L.running = &c;
      if (valmask) vormaRunningWords = {argv, L.vals.data(), valmask};
      if (c.plain_name && planned_entry(interp, c, argv[0])) {
        code = call_handler(interp, c.proc, c.data, c.is_proc, 0, count, argv, nullptr, startcount, stop);
      } else {
        code = run_command(interp, argv, count, startcount, stop, &c);
      }
      L.running = nullptr;
      if (stop) return code;
    }
  } catch (...) {
    L.running = nullptr;
    vormaReportException("queltEval", "Unhandled exception");
    throw;
  }
  return code;
}

// A long bracketed command has the ends of the brackets inside it found in
// one pass before it runs, unless an enclosing one has them already.
__attribute__((noinline)) int eval_long_bracket(vormaInterp* interp, const char* text, int32_t len) {
  if (vormaBracketEnds::covers(text)) return eval_range(interp, text, len, false);
  vormaBracketEnds ends(text, len);
  return eval_range(interp, text, len, false);
}

// The token replay of one text: its parser and the words of the command
// being built, one routine per kind of step.
struct Replay {
  vormaInterp* interp;
  const char* text;
  int32_t len;
  bool listmode;
  Level& L;
  uint32_t startcount;
  vormaParser p;
  vormaTokenStream stream;
  size_t next = 0;            // the next snapshot of the stream
  const char* expected;       // where the parser stands when the stream still serves
  int nwords = 0;
  int code = VORMA_OK;
  bool expandnext = false;
  int prevtype = TOK_EOL;

  Replay(vormaInterp* i, const char* t, int32_t n, bool list, Level& level, vormaTokenStream s)
      : interp(i), text(t), len(n), listmode(list), L(level), startcount(i->cmdcount), stream(std::move(s)),
        expected(t) {
    vormaInitParserLen(&p, text, len);
  }

  // The next token, from the text's cached stream while the parser stands
  // where the stream expects it; a routine that moves the parser (a
  // structure field after an element) sends the rest through the tokeniser.
  int next_token() {
    prevtype = p.type;
    if (stream && p.p == expected && next < stream->size()) {
      const vormaTokenSnap& s = (*stream)[next++];
      vormaRestoreSnap(&p, text, len, s);
      if (s.sepbefore) prevtype = TOK_SEP;
      expected = p.p;
      return s.rc;
    }
    stream.reset();
    return vormaTokenise(&p);
  }

  int parse_error() {
    const char* at = p.start ? p.start : p.p;
    if (!at || at < text) at = text;
    const char* from = at - 30 < text ? text : at - 30;
    std::string near(from, strnlen(from, static_cast<size_t>(text + len - from) < 30 ? static_cast<size_t>(text + len - from) : 30));
    std::string msg = strprintf("eval: Parse error in %s near term:\r\n'%-.30s'...", vormaCurrentProcName(interp),
                                near.c_str());
    if (msg.size() > 255) msg.resize(255);
    vormaSetErrorCode(interp, 1, msg.c_str());
    return VORMA_ERROR;
  }

  bool new_word() const { return prevtype == TOK_SEP || prevtype == TOK_EOL; }

  std::string& open_word() {
    if (static_cast<size_t>(nwords) >= L.words.size()) L.words.emplace_back();
    return L.words[static_cast<size_t>(nwords++)];
  }

  void expand_marker() {
    if (p.len > 0 && *p.p == '"') {
      // An empty piece: the quoted word that follows joins it unexpanded.
      if (new_word()) open_word().clear();
    } else {
      expandnext = true;
    }
    vormaAfterExpand(&p);
  }

  // The end of a command line: list mode answers the words as a list, else
  // the command runs. stop: the evaluation ends with the answer.
  int end_of_line(bool& stop) {
    stop = false;
    if (listmode) {
      if (L.argv.size() < static_cast<size_t>(nwords) + 1) L.argv.resize(static_cast<size_t>(nwords) + 1);
      for (int i = 0; i < nwords; ++i) {
        std::string& w = L.words[static_cast<size_t>(i)];
        if (i > 0) {
          vormaUnescapeInPlace(w.data());
          w.resize(std::strlen(w.c_str()));
        }
        L.argv[static_cast<size_t>(i)] = w.data();
      }
      L.argv[static_cast<size_t>(nwords)] = nullptr;
      char* joined = nullptr;
      vormaJoinArgs(&joined, nwords, L.argv.data());
      vormaSetResult(interp, joined ? joined : "", 0);
      std::free(joined);
      stop = true;
      return VORMA_OK;
    }
    if (nwords == 0) return code;
    if (L.argv.size() < static_cast<size_t>(nwords) + 1) L.argv.resize(static_cast<size_t>(nwords) + 1);
    // The sizes or-ed reach a power of two when one of them does.
    static_assert((vormaInPlaceFrom & (vormaInPlaceFrom - 1)) == 0);
    size_t sizes = L.inplace.empty() ? 0 : vormaInPlaceFrom;
    for (int i = 0; i < nwords; ++i) {
      std::string& w = L.words[static_cast<size_t>(i)];
      L.argv[static_cast<size_t>(i)] = w.data();
      sizes |= w.size();
    }
    L.argv[static_cast<size_t>(nwords)] = nullptr;
    int c = __builtin_expect(sizes >= vormaInPlaceFrom, 0) ? run_in_place(interp, L, nwords, startcount, stop)
                                                           : run_command(interp, L.argv.data(), nwords, startcount, stop);
    nwords = 0;
    return c;
  }

  // A variable token's value into L.piece, or (a plain variable outside an
  // expansion) straight into the word being built: then done is set.
  // Answers VORMA_OK, or the code that ends the evaluation.
  int variable(size_t tlen, bool newword, bool& done) {
    done = false;
    std::string& name = L.name;
    name.assign(p.start, tlen);
    L.piece.clear();
    if (name[0] == '$' || name[0] == '{') {
      if (p.hassubscript) {
        size_t n = 0;
        while (n < name.size() && name[n] == '$') ++n;
        char* elem = nullptr;
        std::string arr = name.substr(n);
        if (evalResolveArray(interp, &p, arr.c_str(), &elem)) {
          if (vormaNameOverflow) return vormaReportNesting(interp);
          vormaSetErrorMsg(interp, "(%i) eval: No variable reference to '%s' at level %i\r\n", 1, name.c_str(),
                           vormaCurrentLevel(interp));
          interp->result.clear();
          return VORMA_ERROR;
        }
        std::string ref(n > 0 ? n - 1 : 0, '$');
        ref += elem ? elem : "";
        std::free(elem);
        const char* v = vormaResolveVarRef(interp, ref.c_str());
        if (!v) {
          if (vormaNameOverflow) return vormaReportNesting(interp);
          no_variable(interp, text, p, name, 2, false);
          interp->result.clear();
          return VORMA_ERROR;
        }
        L.piece.assign(v);
      } else {
        char* v = vormaDerefName(interp, name.c_str());
        if (!v) {
          if (vormaNameOverflow) {
            interp->result.clear();
            return vormaReportNesting(interp);
          }
          queltError(interp, "(%i) eval: No variable reference to '%s'", 3, name.c_str());
          interp->result.clear();
          return VORMA_ERROR;
        }
        L.piece.assign(v);
        std::free(v);
      }
      return VORMA_OK;
    }
    if (p.hassubscript) {
      char* elem = nullptr;
      if (evalResolveArray(interp, &p, name.c_str(), &elem)) {
        queltError(interp, "(%i) eval: No variable reference to '%s'", 4, name.c_str());
        interp->result.clear();
        return VORMA_ERROR;
      }
      L.piece.assign(elem ? elem : "");
      std::free(elem);
      return VORMA_OK;
    }
    int c = VORMA_OK;
    std::string* target = &L.piece;
    // Appending straight into the word saves a copy on the hot path.
    bool straight = !expandnext;
    if (straight) {
      if (newword) open_word().clear();
      target = &last_word(L, nwords);
    }
    if (!plain_var(interp, name, *target, c)) {
      no_variable(interp, text, p, name, 5, true);
      interp->result.clear();
      return VORMA_ERROR;
    }
    if (c != VORMA_OK) return VORMA_ERROR;
    done = straight;
    return VORMA_OK;
  }

  // A piece of a word: its text straight from the script (direct) or in
  // piece; it starts a new word after a separator or a line end.
  void add_piece(int t, bool newword, const char* direct, size_t directlen, const std::string& piece) {
    if (expandnext && newword) {
      expandnext = false;
      std::string list = direct ? std::string(direct, directlen) : piece;
      vormaSetResult(interp, list.c_str(), 0);
      interp->lastbracketcode = 0;
      append_expanded(L, nwords, list.c_str());
      return;
    }
    if (newword || nwords == 0) {
      std::string& w = open_word();
      if (__builtin_expect(directlen >= vormaInPlaceFrom, 0) && direct && t != TOK_CMD && !listmode &&
          in_scratch(direct, directlen)) {
        w.clear();
        L.inplace.push_back(InPlaceWord{nwords - 1, const_cast<char*>(direct), directlen, 0});
      } else if (direct) {
        w.assign(direct, directlen);
      } else {
        w.assign(piece);
      }
      return;
    }
    std::string& w = last_word(L, nwords);
    if (direct) w.append(direct, directlen);
    else w.append(piece);
  }

  int run() {
    for (;;) {
      if (next_token()) return parse_error();
      int t = p.type;
      if (t == TOK_EXPAND) {
        expand_marker();
        continue;
      }
      if (t == TOK_EOF) return code;
      if (t == TOK_SEP) continue;
      if (t == TOK_EOL) {
        bool stop = false;
        int c = end_of_line(stop);
        if (stop) return c;
        code = c;
        continue;
      }
      bool newword = new_word();
      // A dictionary made by an earlier command line is no word of this one:
      // only a bracket among this command's own words may leave the mark.
      if (nwords == 0) interp->dictresult = 0;
      size_t tlen = (p.start && p.end >= p.start) ? static_cast<size_t>(p.end - p.start + 1) : 0;
      const std::string* piece = &L.piece;
      const char* direct = nullptr;  // piece text straight from the script
      size_t directlen = 0;
      if (t == TOK_STR || t == TOK_LIT) {
        if (t == TOK_STR) expandnext = false;
        direct = p.start;
        directlen = tlen;
      } else if (t == TOK_CMD) {
        if (tlen > 0 && p.start[0] >= '0' && p.start[0] <= '9') {
          vormaSetResult(interp, std::string(p.start, tlen).c_str(), 0);
          direct = p.start;
          directlen = tlen;
        } else {
          int c = __builtin_expect(tlen >= static_cast<size_t>(vormaBracketEnds::kWorthFrom), 0)
                      ? eval_long_bracket(interp, p.start, static_cast<int32_t>(tlen))
                      : eval_range(interp, p.start, static_cast<int32_t>(tlen), false);
          interp->lastbracketcode = c;  // kept also when it ends the evaluation
          if (c != VORMA_OK && c != VORMA_RETURN && c != VORMA_BREAK) return c;
          piece = &interp->result.str();
        }
      } else if (t == TOK_VAR) {
        bool done = false;
        if (int c = variable(tlen, newword, done)) return c;
        if (done) continue;
      }
      add_piece(t, newword, direct, directlen, *piece);
    }
  }
};

int eval_range(vormaInterp* interp, const char* text, int32_t len, bool listmode, vormaPlanRef* used) {
  if (!text || len <= 0 || !*text) return VORMA_OK;
  vormaTokenStream stream;
  if (!listmode) {
    vormaPlanRef plan = vormaCachedPlan(text, len, &stream);
    if (used) *used = plan;
    if (plan) return eval_plan(interp, text, len, *plan.get());
  } else {
    stream = vormaCachedTokens(text, len);
  }
  // The token replay below leaves no answer out, dead or not.
  if (nesting >= VORMA_MAX_NESTING) {
    return vormaReportNesting(interp);
  }
  NestGuard nest;
  Level& L = level_at(nesting);
  // An evaluation at this depth that ended inside a command left its words.
  L.inplace.clear();
  interp->result.clear();
  interp->resultlen = 0;
  Replay replay(interp, text, len, listmode, L, std::move(stream));
  try {
    return replay.run();
  } catch (...) {
    vormaReportException("queltEval", "Unhandled exception");
    throw;
  }
}

}  // namespace

bool vormaNestingFull() { return nesting >= VORMA_MAX_NESTING; }

bool vormaInScratch(const char* at, size_t len) { return in_scratch(at, len); }

vormaInPlace::vormaInPlace(const char* at, size_t len) {
  if (!in_scratch(at, len)) return;
  end_ = const_cast<char*>(at + len);
  saved_ = *end_;
  *end_ = 0;
}

int vormaReportNesting(vormaInterp* interp) {
  vormaNameOverflow = 0;
  queltError(interp, "eval: Stack overflow (nesting above %i)", VORMA_MAX_NESTING);
  return VORMA_ERROR;
}

namespace {

// The literal word of the running planned command that text is, or null.
inline __attribute__((always_inline)) const vormaPlanPart* literal_word(const char* text) {
  if (static_cast<size_t>(nesting) >= pool.size()) return nullptr;
  const Level& C = *pool[static_cast<size_t>(nesting)];
  if (!C.running) return nullptr;
  const vormaPlanCommand& c = *C.running;
  // The word array holds the literal words' texts, null for the others.
  char* const* words = c.argv.data();
  for (int32_t i = 1; i < c.count; ++i) {
    if (words[i] != text) continue;
    const vormaPlan& plan = *C.plan;
    return &plan.parts[static_cast<size_t>(plan.words[static_cast<size_t>(c.first + i)].first)];
  }
  return nullptr;
}

// A name set and read as it stands, by the current frame's look-up.
bool plain_var_name(const std::string& t) {
  if (t.empty() || t == "-" || (t[0] == ':' && t.size() > 1 && t[1] == ':')) return false;
  return t.find('\\') == std::string::npos && t.find('(', 1) == std::string::npos;
}

}  // namespace

int32_t vormaLiteralNames = 1;

vormaVarCache* vormaLiteralNameCache(const char* word, size_t& len) {
  if (!vormaLiteralNames) return nullptr;
  const vormaPlanPart* part = literal_word(word);
  if (!part || part->kind != PLAN_LIT) return nullptr;
  if (part->plain_name < 0) part->plain_name = plain_var_name(part->text);
  if (!part->plain_name) return nullptr;
  len = part->text.size();
  return &part->var;
}

vormaVar* vormaNamedVar(vormaInterp* interp, const char* name) {
  size_t len = 0;
  if (vormaVarCache* cache = vormaLiteralNameCache(name, len)) return queltGetVarLen(interp, name, len, cache);
  return queltGetVar(interp, name, -1);
}

namespace {

int eval_text(vormaInterp* interp, const char* text, bool listmode) {
  if (!text || !*text) return VORMA_OK;
  if (!listmode) {
    if (const vormaPlanPart* part = literal_word(text)) {
      auto len = static_cast<int32_t>(part->text.size());
      if (!part->planned) {
        part->planned = true;
        part->sub = vormaMakePlan(text, vormaTokenStreamOf(text, len));
        // The plan of the running command holds the word.
        if (part->sub) vormaAddWordPlan(*pool[static_cast<size_t>(nesting)]->plan, *part->sub);
      }
      if (part->sub) return eval_plan(interp, text, len, *part->sub);
      return eval_range(interp, text, len, false);
    }
  }
  return eval_range(interp, text, static_cast<int32_t>(std::strlen(text)), listmode);
}

}  // namespace

int queltEval(vormaInterp* interp, const char* text, int16_t listmode, int, int) {
  return eval_text(interp, text, listmode != 0);
}

int32_t vormaHeldScripts = 1;

vormaHeldScript::~vormaHeldScript() {
  if (held_ && --held_->refs == 0) delete held_;
}

int vormaHeldScript::run(vormaInterp* interp) {
  if (plan_) return eval_plan(interp, text_, len_, *plan_);
  // The first runs find the plan as queltEval does; a text without one
  // (not plannable, or seen only once so far) soon stops looking.
  if (!vormaHeldScripts || !text_ || !*text_ || tries_ > 2) return eval_text(interp, text_, false);
  ++tries_;
  if (const vormaPlanPart* part = literal_word(text_)) {
    int code = eval_text(interp, text_, false);
    // The running command's plan holds the word's.
    plan_ = part->sub;
    len_ = static_cast<int32_t>(part->text.size());
    return code;
  }
  len_ = static_cast<int32_t>(std::strlen(text_));
  vormaPlanRef used;
  int code = eval_range(interp, text_, len_, false, &used);
  if (used) {
    plan_ = held_ = used.get();
    ++held_->refs;
  }
  return code;
}

int vormaEvalKept(vormaInterp* interp, const std::string& text, vormaPlanRef& kept) {
  auto len = static_cast<int32_t>(text.size());
  if (len == 0) return VORMA_OK;
  if (!kept) kept = vormaCachedPlan(text.c_str(), len, nullptr);
  if (kept) return eval_plan(interp, text.c_str(), len, *kept.get());
  return eval_range(interp, text.c_str(), len, false);
}

int queltEvalLen(vormaInterp* interp, const char* text, int32_t len) {
  return eval_range(interp, text, len, false);
}

bool vormaPlainWord(const char* word, bool first) {
  // What ends or interrupts a bare word, opens a braced one, or (first)
  // starts a comment.
  static constexpr struct Special {
    bool of[256] = {};
    constexpr Special() {
      for (const char* c = " \t\r\n;\"$[\\"; *c; ++c) of[static_cast<unsigned char>(*c)] = true;
    }
  } special;
  if (!*word || *word == '{' || (first && *word == '#')) return false;
  for (const char* c = word; *c; ++c)
    if (special.of[static_cast<unsigned char>(*c)]) return false;
  return true;
}

int vormaEvalWords(vormaInterp* interp, int argc, char** argv) {
  if (argc < 1) return VORMA_OK;
  if (nesting >= VORMA_MAX_NESTING) return vormaReportNesting(interp);
  NestGuard nest;
  interp->result.clear();
  interp->resultlen = 0;
  interp->dictresult = 0;
  bool stop = false;
  try {
    return run_command(interp, argv, argc, interp->cmdcount, stop);
  } catch (...) {
    vormaReportException("queltEval", "Unhandled exception");
    throw;
  }
}

int vormaCallCommand(vormaInterp* interp, int argc, char** argv, const vormaCommand* cmd) {
  if (nesting >= VORMA_MAX_NESTING) {
    return vormaReportNesting(interp);
  }
  // One evaluation level, as if the words had been evaluated as a script:
  // a handler that evaluates script text gets the word buffers above ours.
  NestGuard nest;
  const char* name = argv[0];
  vormaCallFrame* saved = nullptr;
  if (name[0] == ':' && name[1] == ':') {
    saved = interp->callframe;
    interp->callframe = interp->globalframe;
  }
  if (!cmd) cmd = queltGetCommand(interp, name);
  if (!cmd) {
    if (saved) interp->callframe = saved;
    vormaSetErrorMsg(interp,
                     "eval: Command, proc or sub '%.50s' was not found at level %i in %s (autoexec is OFF)\r\n",
                     name, vormaCurrentLevel(interp), vormaCurrentProcName(interp));
    return VORMA_ERROR;
  }
  bool stop = false;
  try {
    return call_handler(interp, cmd->proc, cmd->data, cmd->is_proc, cmd->counts, argc, argv, saved, interp->cmdcount, stop);
  } catch (...) {
    vormaReportException("queltEval", "Unhandled exception");
    throw;
  }
}

char* vormaJoinArgs(char** out, int count, char** words) {
  if (!out || *out) return out ? *out : nullptr;
  std::string r;
  if (count == 1) {
    r = words[0] ? words[0] : "";
  } else {
    for (int i = 0; i < count; ++i) {
      if (i) r += ' ';
      const char* w = words[i];
      if (!w || !*w) r += "{}";
      else if (std::strchr(w, ' ')) {
        r += '{';
        r += w;
        r += '}';
      } else {
        r += w;
      }
    }
  }
  *out = static_cast<char*>(std::malloc(r.size() + 1));
  if (*out) std::memcpy(*out, r.c_str(), r.size() + 1);
  return *out;
}

char* vormaListFromArgv(char** words, int count, int limit) {
  int n = (limit >= 1 && limit <= count) ? limit : count;
  std::string r;
  for (int i = 0; i < n; ++i) {
    if (i) r += ' ';
    const char* w = words[i];
    if (!w || !*w) r += "{}";
    else if (w[0] != '{' && (std::strchr(w, ' ') || std::strchr(w, '\t'))) {
      r += '{';
      r += w;
      r += '}';
    } else {
      r += w;
    }
  }
  char* t = static_cast<char*>(std::malloc(r.size() + 1));
  if (t) std::memcpy(t, r.c_str(), r.size() + 1);
  return t;
}
