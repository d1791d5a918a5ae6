// The evaluator and substitution.
#pragma once
#include <string>

#include "core/interp/interp.h"

extern int32_t vormaEvalDepth;
extern int32_t vormaExpandMarkerLine;

// Maximum nesting of evaluations (brackets, eval, uplevel, source, expressions).
constexpr int32_t VORMA_MAX_NESTING = 10000;

// A word at least this long that lies in scratch text goes to its handler
// where it stands instead of as a copy, so that a nest of bodies holds one
// copy of its text instead of one per level. Scratch text is what nothing
// but the evaluation reads while a command runs: the evaluator's own copy of
// a long word of the command, and the words inside it that it passed where
// they stand.
constexpr size_t vormaInPlaceFrom = 4096;

// Whether the len bytes at at are that long and lie in scratch text (the byte
// after them is not theirs).
bool vormaInScratch(const char* at, size_t len);
// Ends such bytes with a NUL while it lives: a handler running a part of one
// of its words (a block of a list) hands the part on where it stands. ok()
// says whether it did; if not, the caller copies.
class vormaInPlace {
 public:
  vormaInPlace(const char* at, size_t len);
  ~vormaInPlace() {
    if (end_) *end_ = saved_;
  }
  vormaInPlace(const vormaInPlace&) = delete;
  vormaInPlace& operator=(const vormaInPlace&) = delete;
  bool ok() const { return end_ != nullptr; }

 private:
  char* end_ = nullptr;
  char saved_ = 0;
};

// Whether calls go the full way, with trace, stack trace or single step.
inline bool vormaSlowCalls(vormaInterp* interp) { return interp->trace_on || vormaStackTraceOn || vormaSingleStep; }
// Whether one more evaluation level would pass the limit.
bool vormaNestingFull();
// Reports that nesting passed its limit; answers the error code.
int vormaReportNesting(vormaInterp* interp);
// Evaluates script text and leaves its result in the record; answers the
// result code. listmode: substitute the first command's words and answer
// them as a list instead of running it. unused1 and unused2 are not read
// (callers pass 0). A text that is one of the running command's own literal
// words (argv[i] as the handler received it) runs from that word's kept plan;
// a copy of the word takes the slow path through the token cache.
int queltEval(vormaInterp* interp, const char* text, int16_t listmode = 0, int unused1 = 0, int unused2 = 0);
// The look-up cache of word, when it is a literal word of the running
// planned command naming a plain variable of the current frame (no "::",
// element, backslash, nor "-"), with the name's length: a handler that looks
// the name up finds it there from run to run. Null for any other word.
struct vormaVarCache;
vormaVarCache* vormaLiteralNameCache(const char* word, size_t& len);
// Off: no literal name has a cache (the plain path).
extern int32_t vormaLiteralNames;
// The variable queltGetVar(interp, name, -1) finds, through the word's own
// cache when name is a literal plain name of the running planned command.
struct vormaVar;
vormaVar* vormaNamedVar(vormaInterp* interp, const char* name);
// A script text one command runs again and again (a loop's body or
// condition): each run is queltEval(interp, text), with the text's plan found
// at the first runs and then held while the command lasts, instead of being
// found again at every run. The text must stay as it is while the command
// runs (a handler's own word does).
struct vormaPlan;
class vormaHeldScript {
 public:
  explicit vormaHeldScript(const char* text) : text_(text) {}
  ~vormaHeldScript();
  vormaHeldScript(const vormaHeldScript&) = delete;
  vormaHeldScript& operator=(const vormaHeldScript&) = delete;
  int run(vormaInterp* interp);

 private:
  const char* text_;
  int32_t len_ = 0;
  const vormaPlan* plan_ = nullptr;  // the plan the runs take, once found
  const vormaPlan* held_ = nullptr;  // plan_ when this holds it (else the running command's plan does)
  int32_t tries_ = 0;
};
// Off: a held script is found again at every run (the plain path).
extern int32_t vormaHeldScripts;
// Evaluates len bytes of text, which need not be NUL-terminated.
int queltEvalLen(vormaInterp* interp, const char* text, int32_t len);
// Runs one command from its words as the evaluator runs a found command (one
// nesting level, trace, counter, frame words, stack trace, single step, code
// handling), without clearing the result first. cmd, when given, is the
// command's entry (or a copy of it); else the name is looked up, and a
// missing command is the evaluator's not-found error (no unknown, no exec).
int vormaCallCommand(vormaInterp* interp, int argc, char** argv, const vormaCommand* cmd = nullptr);
// Whether the tokeniser gives the word back as it is, as one bare word (the
// first word of a command also not starting a comment).
bool vormaPlainWord(const char* word, bool first);
// Runs the words as the evaluation of the text joining them with blanks
// runs them, without making that text: every word must be plain, and argv
// ends with a null pointer.
int vormaEvalWords(vormaInterp* interp, int argc, char** argv);
char* vormaJoinArgs(char** out, int count, char** words);
char* vormaListFromArgv(char** words, int count, int limit);
char* vormaSubstText(vormaInterp* interp, const char* text, int vars, int cmds, int backslashes);
char* vormaSubst(vormaInterp* interp, const char* text, int vars, int cmds, int backslashes);
char* vormaDerefName(vormaInterp* interp, const char* token);
const char* vormaResolveVarRef(vormaInterp* interp, const char* text);
char* vormaExpandNameRefs(vormaInterp* interp, const char* text);
// The value of the element reference $name(key) (keys may be references
// themselves, names braced): a new heap text, or null.
char* queltResolveArrayRef(vormaInterp* interp, const char* ref);
// Off: a planned word's short text is copied into a word buffer as a string
// like a long one (the plain path).
extern int32_t vormaShortWords;
// Off: `set name [cmd]` of a plain variable calls set with the bracket's
// answer as its word (the plain path); on, the answer is written to the
// variable from the result and stays the answer, and set's call only counts.
extern int32_t vormaSetFromBracket;
// The handler of set, known to the evaluator for the shortcut above, and
// the value word set then gets: the variable is written, the result is its
// value.
extern vormaCommandProcType vormaSetCommandProc;
extern char vormaWrittenWord[1];
// Off: an element word's subscript that is one plain variable ($name(\$k))
// is evaluated as script text like any other (the plain path).
extern int32_t vormaSubscriptVars;
