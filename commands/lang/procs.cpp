// Script procedures: definition, the call with its frame, return, and the
// commands that rename, remove and inspect procedures.
#include "commands/lang/procs.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/eval/evalint.h"
#include "core/eval/evalplan.h"
#include "core/parse/listsplit.h"
#include "core/interp/sanitizer.h"
#include "core/interp/wordtext.h"
#include "core/vars/vars.h"
#include "commands/lang/structcmd.h"
#include "incw/encodings.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

vormaProcRecord::~vormaProcRecord() { delete plan; }

namespace {

// Procedure frames have levels 1 to this.
constexpr int32_t kMaxLevel = 1000;
// Frames kept for reuse, enough for the deepest recursion; none under the
// address sanitizer, so that it sees a frame used after its call ended.
constexpr size_t kPoolMax = vormaAddressSanitizer ? 0 : kMaxLevel + 24;


// Frames of finished calls, reused so that a call in steady state makes no
// frame. A frame that grew a name index is freed instead: small frames find
// their variables faster by the list walk.
struct FramePool {
  std::vector<vormaCallFrame*> frames;
  ~FramePool() {
    for (vormaCallFrame* f : frames) vormaFreeCallFrame(f);
  }
};
FramePool& frame_pool() {
  static FramePool pool;
  return pool;
}

vormaCallFrame* new_frame(vormaCallFrame* parent) {
  std::vector<vormaCallFrame*>& frames = frame_pool().frames;
  if (frames.empty()) return vormaNewCallFrame(parent, nullptr);
  vormaCallFrame* f = frames.back();
  frames.pop_back();
  f->parent = parent;
  f->level = parent ? parent->level + 1 : 0;
  return f;
}

// Whether a finished frame goes back to the pool.
bool kept_for_reuse(const vormaCallFrame* f) { return !f->index && frame_pool().frames.size() < kPoolMax; }

// A finished frame into the pool (keep, as kept_for_reuse told), else freed.
void release_frame(vormaCallFrame* f, bool keep) {
  if (!keep) {
    vormaFreeCallFrame(f);
    return;
  }
  f->argc = 0;
  f->argv = nullptr;
  f->parent = nullptr;
  f->level = 0;
  frame_pool().frames.push_back(f);
}

// Every call running now, in call order, so that calls hidden below a frame
// made current by uplevel are still found.
struct RunningCall {
  vormaInterp* interp;
  vormaCallFrame* frame;
};
std::vector<RunningCall> running;

// Whether a frame runs the command of that name; the global qualifier names
// the same command, in the call as in the question.
bool runs(const vormaCallFrame* f, const char* name) {
  auto bare = [](const char* n) { return n[0] == ':' && n[1] == ':' ? n + 2 : n; };
  return f->procname && std::strcmp(bare(f->procname), bare(name)) == 0;
}

void free_record_now(vormaProcRecord* rec) { delete rec; }

// The command table's hook: a record still running is freed by its last call.
void free_proc_record(void* data) {
  auto* rec = static_cast<vormaProcRecord*>(data);
  if (!rec) return;
  if (rec->active > 0) {
    rec->orphaned = true;
    return;
  }
  free_record_now(rec);
}

// One procedure call: pushes the frame and marks the record running; undoes
// both on every way out, an exception included.
struct CallScope {
  vormaInterp* interp;
  vormaProcRecord* rec;
  vormaCallFrame* frame;
  CallScope(vormaInterp* i, vormaProcRecord* r) : interp(i), rec(r) {
    frame = new_frame(interp->callframe);
    interp->callframe = frame;
    ++rec->active;
    running.push_back({interp, frame});
  }
  ~CallScope() {
    running.pop_back();
    interp->callframe = frame;
    queltDropCallFrame(interp);
    if (--rec->active == 0 && rec->orphaned) free_record_now(rec);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

bool has_blank(const char* w) { return std::strchr(w, ' ') || std::strchr(w, '\t'); }

// The words from `from` on as one list: an empty word as "{}", a word with a
// blank or TAB inside braces, any other verbatim.
std::string join_rest(int argc, char** argv, int from) {
  std::string r;
  for (int i = from; i < argc; ++i) {
    if (i > from) r += ' ';
    const char* w = argv[i] ? argv[i] : "";
    if (!*w) r += "{}";
    else if (has_blank(w)) r.append("{").append(w).append("}");
    else r += w;
  }
  return r;
}

std::string unquote(const char* s) {
  size_t n = std::strlen(s);
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"') return std::string(s + 1, n - 2);
  return std::string(s, n);
}

// The list splitter hands a bracketed default back inside braces; the
// command is what the default names.
void unwrap_bracket(std::string& d) {
  size_t n = d.size();
  if (n >= 4 && d[0] == '{' && d[1] == '[' && d[n - 2] == ']' && d[n - 1] == '}') d = d.substr(1, n - 2);
}

struct Words {
  char** items = nullptr;
  int32_t count = 0;
  ~Words() { freestrarray(&items, count); }
};

// Builds one formal from its element; false after the invalid-argument report.
bool parse_formal(vormaInterp* interp, const char* cmdword, char* element, vormaProcArg& a) {
  rtrimset(element, " \t");
  Words w;
  w.count = TclTokenised3(element, &w.items, 0);
  if (w.count > 2) {
    queltError(interp, "%s: Invalid argument '%s'", cmdword, element);
    return false;
  }
  if (w.count == 0) return true;
  a.wordcount = w.count;
  a.name = unquote(w.items[0] ? w.items[0] : "");
  if (w.count < 2) return true;
  std::string d = unquote(w.items[1] ? w.items[1] : "");
  a.has_default = true;
  if (d.empty() || d == "{}" || d == "\"\"") return true;
  unwrap_bracket(d);
  // Defaults are fixed now: commands run once, variables stay as written.
  char* s = vormaSubstText(interp, d.c_str(), 0, 1, 1);
  if (s && *s) a.defvalue = s;
  else a.defvalue = d;
  std::free(s);
  return true;
}

// Binds plain formals over the kept list of the procedure's last call in
// this frame, newest (the last formal) first, as the general binding below
// would; false, changing nothing, when the frame or the call does not fit.
bool bind_kept_list(vormaCallFrame* frame, const vormaProcRecord* rec, int argc, char** argv) {
  const int32_t n = rec->plain_formals;
  if (!n || argc <= n || frame->kept_shape != rec->shape_stamp || frame->varcount != n) return false;
  frame->kept_shape = 0;
  vormaVar* v = frame->vars;
  for (int32_t k = n; k >= 1; --k, v = v->next) {
    v->value.assign(argv[k]);
    v->level = frame->level;
    v->changed = 1;
  }
  // The list is the one the stamp was last given with: its places, noted
  // then, hold.
  if (vormaShapeStamps) frame->stamp = rec->shape_stamp;
  return true;
}

// Binds the formals in the current (new) frame; false after the reports.
bool bind_formals(vormaInterp* interp, const vormaProcRecord* rec, int argc, char** argv) {
  int k = 0;
  vormaCallFrame* frame = interp->callframe;
  if (frame->kept_shape && bind_kept_list(frame, rec, argc, argv)) return true;
  // A frame that ran this procedure last kept its formals' variables.
  constexpr int32_t kKeptMost = 8;
  vormaVar* kept[kKeptMost];
  int32_t nkept =
      frame->kept_shape ? vormaKeptFormals(frame, rec->fresh_binding ? rec->shape_stamp : 0, kept, kKeptMost) : 0;
  int32_t next_kept = 0;
  bool fresh = rec->fresh_binding && (nkept || !frame->vars);
  for (int32_t i = 0; i <= rec->lastnamed; ++i) {
    const vormaProcArg& a = rec->args[static_cast<size_t>(i)];
    if (a.wordcount == 0 || a.name.empty()) continue;
    ++k;
    std::string rest;
    const char* value;
    if (k >= argc)
      value = a.has_default ? a.defvalue.c_str() : "";
    else if (i == rec->lastnamed && rec->collects_rest && argc - k >= 2)
      value = (rest = join_rest(argc, argv, k)).c_str();
    else
      value = argv[k];
    if (fresh && nkept) {
      vormaVar* v = kept[next_kept++];
      v->value.assign(value);
      v->level = frame->level;
      v->changed = 1;
      continue;
    }
    if (fresh) {
      vormaNewVar(frame, a.name.c_str(), value);
      continue;
    }
    if (vormaSetVar(interp, a.name.c_str(), value, -1)) {
      queltError(interp, "proc '%s' Failed to set variable '%s'", argv[0], a.name.c_str());
      queltError(interp, "proc: Exception calling '%s'", argv[0]);
      vormaSetResult(interp, "", 0);
      return false;
    }
  }
  // Fresh formals in order: the frame's names are the record's.
  if (fresh) vormaStampShape(frame, rec->shape_stamp);
  return true;
}

void append_name(std::string& list, const std::string& name) {
  if (!list.empty()) list += ' ';
  if (name.empty()) list += "{}";
  else if (has_blank(name.c_str())) list.append("{").append(name).append("}");
  else list += name;
}

// Deletes one command for undef. 0 deleted or skipped quietly, 1 refused.
int undef_one(vormaInterp* interp, const char* cmdword, const std::string& name, bool complain, bool globbing) {
  int32_t active = vormaIsProcActive(interp, name.c_str());
  if (active) {
    if (!complain) return 0;
    const char* what = active == 1 ? "the active proc '"
                       : globbing  ? "active proc's parent: '"
                                   : "active proc's parent:'";
    queltError(interp, "%s: Can't undef %s%s'", cmdword, what, name.c_str());
    return 1;
  }
  if (vormaUnregisterCommand(interp, name.c_str())) return 0;
  if (!complain) return 0;
  std::string text = "undef: Error unregistering proc '" + name + "'";
  vormaSetResultStr(interp, text);
  queltError(interp, "%s", text.c_str());
  return 1;
}

// The names of the commands matching a pattern, case-blind, in table order.
std::vector<std::string> matching_names(vormaInterp* interp, const char* pattern, bool procs_only) {
  std::vector<std::string> names;
  for (const vormaCommand& c : interp->commands)
    if ((!procs_only || c.is_proc) && wildmatch(c.name.c_str(), pattern, 1)) names.push_back(c.name);
  return names;
}

const char* const kCodeNames[] = {"ok", "error", "return", "break", "continue", "exit", "stop", "goto", "defined"};

int code_of(const char* word) {
  for (int i = 0; i < 9; ++i)
    if (strcasecmp(word, kCodeNames[i]) == 0) return i;
  return readint32(word);
}

// The structures of a frame that ends, removed with their fields.
__attribute__((noinline)) void unset_structures(vormaInterp* interp, vormaCallFrame* f) {
  // Removing a structure removes variables: gather the names first.
  std::vector<std::string> roots;
  for (vormaVar* v = f->vars; v; v = v->next)
    if (v->type == VT_STRUCT && !v->is_link && (v->list || !v->value.empty())) roots.push_back(v->name);
  for (const std::string& name : roots) queltStructUnset(interp, name.c_str(), 0, 0);
}

}  // namespace

void queltDropCallFrame(vormaInterp* interp) {
  if (!interp || !interp->callframe) return;
  int32_t line = vormaSourceLine;
  vormaCallFrame* f = interp->callframe;
  f->procname = nullptr;
  f->procname_store.clear();
  for (vormaVar* v = f->vars; v; v = v->next)
    if (v->type == VT_STRUCT) {
      unset_structures(interp, f);
      break;
    }
  const bool keep = kept_for_reuse(f);
  if (keep) vormaRetireFrameVars(f);
  else vormaFreeFrameVars(f);
  interp->callframe = f->parent;
  if (interp->globalframe == f) interp->globalframe = nullptr;
  release_frame(f, keep);
  vormaSourceLine = line;
}

int32_t vormaIsProcActive(vormaInterp* interp, const char* name) {
  if (!interp || !name || !interp->callframe) return 0;
  vormaCallFrame* cur = interp->callframe;
  if (runs(cur, name)) return 1;
  for (vormaCallFrame* f = cur->parent; f; f = f->parent)
    if (runs(f, name)) return 2;
  for (const RunningCall& r : running)
    if (r.interp == interp && r.frame != cur && runs(r.frame, name)) return 2;
  return 0;
}

int vormaCallProc(vormaInterp* interp, int argc, char** argv, void* data) {
  auto* rec = static_cast<vormaProcRecord*>(data);
  if (!rec) {
    queltError(interp, "proc: NULL pointer in pd");
    return VORMA_ERROR;
  }
  if (vormaCurrentLevel(interp) >= kMaxLevel) {
    vormaSetErrorMsg(interp, "Stack overflow in proc '%s' at level %i (check recursion) in %s\r\n", argv[0],
                     vormaCurrentLevel(interp), vormaCurrentProcName(interp));
    return VORMA_ERROR;
  }
  if (rec->argcount > 0 && rec->args.empty()) {
    queltError(interp, "proc '%s' argument list '%s' is invalid", argv[0],
                     rec->arglist.c_str());
    return VORMA_ERROR;
  }
  CallScope scope(interp, rec);
  try {
    if (!bind_formals(interp, rec, argc, argv)) return VORMA_ERROR;
    vormaCallFrame* f = scope.frame;
    // The caller's words outlive the call.
    f->procname = argv[0];
    if (!rec->plan) rec->plan = new vormaPlanRef();
    int code = rec->body.empty() ? VORMA_OK : vormaEvalKept(interp, rec->body, *rec->plan);
    f->procname = nullptr;
    return code == VORMA_RETURN ? VORMA_OK : code;
  } catch (...) {
    vormaReportException("proc", "Unhandled exception");
    return VORMA_ERROR;
  }
}

int vormaCommandProc(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 4) return vormaWrongArgs(interp, argc, argv);
  if (!argv[1]) return VORMA_ERROR;
  auto rec = std::make_unique<vormaProcRecord>();
  rec->has_arglist = argv[2] != nullptr;
  if (argv[2]) rec->arglist = argv[2];
  rec->body = argv[3] ? argv[3] : "";
  Words elems;
  if (argv[2]) elems.count = TclTokenised3(argv[2], &elems.items, 0);
  rec->argcount = elems.count;
  rec->args.resize(static_cast<size_t>(elems.count));
  for (int32_t i = 0; i < elems.count; ++i) {
    if (!elems.items[i]) continue;
    if (!parse_formal(interp, argv[0], elems.items[i], rec->args[static_cast<size_t>(i)])) return VORMA_ERROR;
  }
  for (int32_t i = elems.count; i-- > 0;) {
    const vormaProcArg& a = rec->args[static_cast<size_t>(i)];
    if (a.wordcount && !a.name.empty()) {
      rec->lastnamed = i;
      rec->collects_rest = a.name == "args";
      break;
    }
  }
  // Distinct names of the current frame can go straight into a new frame.
  rec->fresh_binding = true;
  for (int32_t i = 0; i <= rec->lastnamed && rec->fresh_binding; ++i) {
    const vormaProcArg& a = rec->args[static_cast<size_t>(i)];
    if (a.wordcount == 0 || a.name.empty()) continue;
    if (a.name.compare(0, 2, "::") == 0) rec->fresh_binding = false;
    for (int32_t j = 0; j < i; ++j)
      if (rec->args[static_cast<size_t>(j)].wordcount && rec->args[static_cast<size_t>(j)].name == a.name)
        rec->fresh_binding = false;
  }
  rec->shape_stamp = vormaShapeStamp | ++vormaVarStamp;
  if (rec->fresh_binding && !rec->collects_rest && rec->lastnamed + 1 == rec->argcount) {
    rec->plain_formals = rec->argcount;
    for (const vormaProcArg& a : rec->args)
      if (a.wordcount == 0 || a.name.empty()) rec->plain_formals = 0;
  }
  int32_t rc = vormaRegisterCommand(interp, argv[1], vormaCallProc, rec.get(), 1);
  if (rc == VORMA_DEFINED) {
    queltError(interp, "%s: '%s' is already defined", argv[0], argv[1]);
    return VORMA_ERROR;
  }
  vormaSetResult(interp, "", 0);
  if (rc) return rc;
  rec.release();
  return VORMA_OK;
}

static int vormaCommandSub(vormaInterp* interp, int argc, char** argv, void*) {
  if (!argv[1] || !*argv[1]) {
    queltError(interp, "%s: Name may not be empty", argv[0]);
    return VORMA_ERROR;
  }
  char word[] = "sub";
  char* words[] = {word, argv[1], nullptr, argv[2], nullptr};
  return vormaCommandProc(interp, 4, words, nullptr) ? VORMA_ERROR : VORMA_OK;
}

static int vormaCommandCall(vormaInterp* interp, int argc, char** argv, void*) {
  if (vormaCommand* c = queltGetCommand(interp, argv[1]); c && c->is_proc) {
    vormaCommandProcType proc = c->proc;
    void* data = c->data;
    int code = proc ? proc(interp, argc - 1, argv + 1, data) : VORMA_ERROR;
    return code == VORMA_ERROR || code == VORMA_STOP ? code : VORMA_OK;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i] ? argv[i] : "";
  }
  if (line.empty()) {
    queltError(interp, "call: Error calling command");
    return VORMA_ERROR;
  }
  return queltEval(interp, line.c_str());
}

static int vormaCommandGosub(vormaInterp* interp, int argc, char** argv, void*) {
  vormaCommand* c = queltGetCommand(interp, argv[1]);
  if (!c || !c->is_proc || !c->proc || c->name != argv[1]) {
    queltError(interp, "%s: '%s' is not a valid proc or sub", argv[0], argv[1]);
    return VORMA_ERROR;
  }
  vormaCommandProcType proc = c->proc;
  void* data = c->data;
  char* words[] = {argv[1], nullptr};
  int code = proc(interp, 1, words, data);
  return code == VORMA_RETURN ? VORMA_OK : code;
}

static int vormaCommandReturn(vormaInterp* interp, int argc, char** argv, void*) {
  int word = argc >= 2 ? 1 : 0;  // the word that is the value; 0: none
  int code = VORMA_RETURN;
  if (argc >= 3) {
    int at = 0;
    for (int i = 1; i < argc && !at; ++i)
      if (std::strcmp(argv[i], "-code") == 0) at = i;
    if (at == argc - 1) return vormaWrongArgs(interp, argc, argv);
    if (at) {
      code = code_of(argv[at + 1]);
      if (at == 1) word = argc == 4 ? 3 : 0;
    }
  }
  // A long word handed over as a value is shared, not copied (up to its
  // first NUL, as the copy reads it).
  const vormaValue* shared = word && vormaRunningWords.mask ? vormaWordValueOf(argv, word) : nullptr;
  if (shared && vormaTextLength(*shared) == shared->size()) vormaSetResultValue(interp, *shared);
  else vormaSetResult(interp, word ? argv[word] : "", 0);
  return code;
}

static int vormaCommandAlias(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "0", 0);
  bool quiet = queltHasOption(argc, argv, 3, "-nocomplain");
  vormaCommand* target = queltGetCommand(interp, argv[2]);
  if (!target) {
    if (quiet) return VORMA_OK;
    queltError(interp, "%s: Command '%s' not found", "alias", argv[2]);
    return VORMA_ERROR;
  }
  // Registration moves the entries: take what the alias needs first.
  vormaCommandProcType proc = target->proc;
  void* data = target->data;
  uint16_t is_proc = target->is_proc;
  uint32_t counts = target->counts;
  if (queltGetCommand(interp, argv[1])) {
    if (quiet) return VORMA_OK;
    queltError(interp, "alias: Alias '%s' already exists", argv[1]);
    return VORMA_ERROR;
  }
  if (!proc) {
    queltError(interp, "%s: Error retrieving '%s'", "alias", argv[2]);
    return VORMA_ERROR;
  }
  if (vormaRegisterCommand(interp, argv[1], proc, data, is_proc)) {
    queltError(interp, "alias: Failed to register '%s' as alias for '%s'", argv[1],
                     argv[2]);
    return VORMA_ERROR;
  }
  vormaSetCommandCounts(interp, argv[1], counts);
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

static int vormaCommandRename(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  bool quiet = queltHasOption(argc, argv, 3, "-nocomplain");
  const char* oldname = argv[1];
  const char* newname = argv[2];
  // Refused even when quiet: the running call needs its entry.
  if (int32_t active = vormaIsProcActive(interp, oldname)) {
    const char* what = active == 1 ? "the active proc '" : "active proc's parent: '";
    queltError(interp, "%s: Can't rename %s%s'", argv[0], what, oldname);
    return VORMA_ERROR;
  }
  if (vormaCommand* c = queltGetCommand(interp, oldname)) {
    if (!*newname) {
      if (vormaUnregisterCommand(interp, oldname)) {
        vormaSetResult(interp, "1", 0);
        return VORMA_OK;
      }
    } else if (!queltGetCommand(interp, newname)) {
      // The new entry shares the record, so removing the old one frees nothing.
      vormaCommandProcType proc = c->proc;
      void* data = c->data;
      uint16_t is_proc = c->is_proc;
      uint32_t counts = c->counts;
      if (vormaRegisterCommand(interp, newname, proc, data, is_proc) == 0) {
        vormaSetCommandCounts(interp, newname, counts);
        vormaUnregisterCommand(interp, oldname);
        vormaSetResult(interp, "1", 0);
        return VORMA_OK;
      }
    }
  }
  if (!quiet && (vormaVerbose || vormaDebugOn))
    queltError(interp, "%s: Command '%s' not found", argv[0], oldname);
  vormaSetResult(interp, "0", 0);
  return VORMA_ERROR;
}

int vormaCommandUndef(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  int last = argc;
  bool complain = true;
  if (std::strcmp(argv[argc - 1], "-nocomplain") == 0) {
    complain = false;
    --last;
  }
  // Options come from every word: "-glob" takes the next word, whatever it
  // is, as its pattern; with no word after it, it is only a name.
  bool globbing = false, procs_only = false;
  const char* pattern = "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-proc") == 0) {
      procs_only = true;
    } else if (std::strcmp(argv[i], "-glob") == 0 && !globbing && i + 1 < argc) {
      globbing = true;
      pattern = argv[++i];
    }
  }
  if (!globbing) {
    for (int i = 1; i < last; ++i) {
      if (std::strcmp(argv[i], "-proc") == 0) continue;
      if (undef_one(interp, argv[0], argv[i], complain, false)) return VORMA_ERROR;
    }
    return VORMA_OK;
  }
  if (!*pattern) {
    queltError(interp, "%s: -glob requires a filter argument", argv[0]);
    return VORMA_ERROR;
  }
  std::string deleted;
  for (const std::string& name : matching_names(interp, pattern, procs_only)) {
    bool existed = queltGetCommand(interp, name.c_str()) != nullptr;
    if (undef_one(interp, argv[0], name, complain, true)) return VORMA_ERROR;
    if (existed && !queltGetCommand(interp, name.c_str())) append_name(deleted, name);
  }
  vormaSetResultStr(interp, deleted);
  return VORMA_OK;
}

static int vormaCommandClearprocs(vormaInterp* interp, int argc, char** argv, void*) {
  bool quiet = argc >= 2 && std::strcmp(argv[argc - 1], "-nocomplain") == 0;
  const char* pattern = argc >= 2 && !(quiet && argc == 2) ? argv[1] : "*";
  int32_t count = 0;
  char w0[] = "rename", empty[] = "", nocomplain[] = "-nocomplain";
  for (const std::string& name : matching_names(interp, pattern, true)) {
    std::string copy = name;
    char* words[] = {w0, copy.data(), empty, nocomplain, nullptr};
    if (vormaCommandRename(interp, quiet ? 4 : 3, words, nullptr) == VORMA_OK) ++count;
  }
  vormaSetResultStr(interp, std::to_string(count));
  return VORMA_OK;
}

static int vormaCommandIsActive(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResultStr(interp, std::to_string(vormaIsProcActive(interp, argv[1])));
  return VORMA_OK;
}

static int vormaCommandLevel(vormaInterp* interp, int, char**, void*) {
  vormaSetResultStr(interp, std::to_string(vormaCurrentLevel(interp)));
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"proc", vormaCommandProc},
    {"sub", vormaCommandSub, 3},
    {"call", vormaCommandCall, 2},
    {"gosub", vormaCommandGosub, 2},
    {"return", vormaCommandReturn, 0, 4},
    {"alias", vormaCommandAlias, 3},
    {"rename", vormaCommandRename},
    {"undef", vormaCommandUndef},
    {"clearprocs", vormaCommandClearprocs},
    {"is_active", vormaCommandIsActive, 2},
    {"level", vormaCommandLevel},
};

VORMA_STARTUP void vormaRegisterProcCommands(vormaInterp* interp) {
  vormaFreeProcRecord = free_proc_record;
  vormaRegisterTable(interp, kCommands);
}
