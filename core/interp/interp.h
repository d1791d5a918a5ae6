// The interpreter record, call frames, variables and command-table entries,
// with the result and error routines every command handler uses.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/value.h"

class KeyValueList;
class Stack;
class hash_table;

struct vormaInterp;
struct vormaCallFrame;
struct vormaVar;

enum vormaResultCode : int32_t {
  VORMA_OK = 0,
  VORMA_ERROR = 1,
  VORMA_RETURN = 2,
  VORMA_BREAK = 3,
  VORMA_CONTINUE = 4,
  VORMA_EXIT = 5,
  VORMA_STOP = 6,
  VORMA_GOTO = 7,
  VORMA_DEFINED = 8,
};

enum vormaVarType : int32_t {
  VT_AUTO = 0,
  VT_CONST = 1,
  VT_ARRAY = 2,
  VT_STRUCT = 3,
  VT_FIELD = 4,
  VT_POINTER = 5,
  VT_VARIANT = 6,
  VT_DICT = 7,
  VT_STACK = 8,
  VT_UNKNOWN = 9,
  VT_LIST = 10,
};

// A command handler: the words belong to the caller, word 0 is the command
// name. Handlers read the words and never write into them: literal words are
// handed over straight from the script's command plan, which outlives the call
// (the array of pointers is the handler's to change).
typedef int (*vormaCommandProcType)(vormaInterp* interp, int argc, char** argv, void* data);

// The words of the planned handler call running now, as values beside its
// argv: bit i of mask says that vals[i] is word i's value (a reference to a
// variable's text). Set by the evaluator just before the call
// and cleared after it, so a handler that evaluates script text or calls
// another command finds no values there any more.
struct vormaCallWords {
  char** argv = nullptr;
  const vormaValue* vals = nullptr;
  uint64_t mask = 0;
};
extern vormaCallWords vormaRunningWords;
// Off: handlers are given no word values (the plain path).
extern int32_t vormaWordValues;

// Word i of a handler's argv as a value, when the evaluator handed it as one
// and it is still that text, else null. The value holds the word's length
// and may keep a reading of it.
inline const vormaValue* vormaWordValue(char** argv, int i) {
  const vormaCallWords& w = vormaRunningWords;
  if (argv != w.argv || i < 0 || i >= 64 || !(w.mask >> i & 1)) return nullptr;
  const vormaValue* v = w.vals + i;
  return v->data() == argv[i] ? v : nullptr;
}

struct vormaCommand {
  std::string name;
  vormaCommandProcType proc = nullptr;
  void* data = nullptr;      // vormaProcRecord for script procedures
  uint16_t is_proc = 0;
  // The word counts the evaluator checks before the handler runs: the least
  // in the low half, the greatest in the high half (0: no bound).
  uint32_t counts = 0;
};

struct vormaVar {
  vormaValue value;          // may hold raw bytes; size then holds the byte count
  std::string name;
  int32_t type = VT_AUTO;
  int32_t size = 0;
  uint8_t is_pointer = 0;
  uint8_t is_constant = 0;
  uint8_t is_protected = 0;
  uint8_t ignore_case = 0;
  KeyValueList* list = nullptr;   // structure members
  uint8_t variant[16] = {};
  int32_t level = 0;
  // Link target (upvar, global, static). Never dangles: when the target is
  // removed, every link to it is cut (parent becomes null, is_link stays set).
  // Set and cleared only through vormaLinkVar / vormaUnlinkVar, which keep
  // the target's linkers in step.
  vormaVar* parent = nullptr;
  uint8_t is_link = 0;
  std::vector<vormaVar*> linkers;  // links whose parent is this variable
  Stack* stack = nullptr;
  hash_table* table = nullptr;
  vormaVar* next = nullptr;       // next variable of the same frame
  uint8_t changed = 0;
  uint8_t in_registry = 0;        // has entries in the memory registry
  std::string subscript;          // link to an array element: its key

  vormaVar() = default;
  // Variables come and go with every procedure call: their blocks are kept
  // for reuse.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
  // Cuts the links to this variable and its own link, and frees the table,
  // member list and stack it owns (a link owns none: it shares its target's).
  ~vormaVar();
  vormaVar(const vormaVar&) = delete;
  vormaVar& operator=(const vormaVar&) = delete;
};

struct vormaFrameIndex;  // optional name index of a frame with many variables

// Raised whenever a frame's list of variables changes, so that a frame and
// its stamp name one list for the whole process (variable look-up caches).
extern uint64_t vormaVarStamp;
// How many variables were ever made with a name that may be a number's text
// (a digit, sign or point first): while none was, no number names one.
extern uint64_t vormaNumberNamedVars;
inline bool vormaMayBeNumberText(const char* name) {
  char c = name[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

struct vormaCallFrame {
  int32_t level = 0;
  uint64_t stamp = ++vormaVarStamp;  // renewed by every change of vars
  int32_t argc = 0;
  char** argv = nullptr;          // owned by the evaluator
  vormaVar* vars = nullptr;       // newest first
  vormaCallFrame* parent = nullptr;
  const char* procname = nullptr; // null for the global frame; not owned
  int32_t varcount = 0;
  vormaFrameIndex* index = nullptr;
  std::string procname_store;     // vormaNewCallFrame keeps its copy here
  // Plain variables of a finished call, kept by a frame that waits for reuse
  // so that the next call binding the same names makes none (vars.cpp).
  vormaVar* spare = nullptr;
  int32_t sparecount = 0;
  // Non-zero: the frame kept its whole list, as bound under this shape stamp,
  // for the next call of the same procedure (vars.cpp).
  uint64_t kept_shape = 0;
  // While the stamp is a shape stamp: the first variables of the list, by
  // place (null past its end), so that a look-up by place walks no list.
  static constexpr int32_t kPlaced = 4;
  vormaVar* placed[kPlaced] = {};

  vormaCallFrame() = default;
  // Frees the frame's variables and its name index.
  ~vormaCallFrame();
  vormaCallFrame(const vormaCallFrame&) = delete;
  vormaCallFrame& operator=(const vormaCallFrame&) = delete;
};

// One slot of the command look-up cache: valid while the table's
// generation is the one it was filled under.
struct vormaCommandCacheSlot {
  uint32_t generation = 0;
  int32_t index = -1;
  std::string name;
};

// A number no other interpreter record of this process has had, so that
// look-ups remembered outside a record are never taken for another's.
uint64_t vormaNewInterpUid();

struct vormaInterp {
  uint64_t uid = vormaNewInterpUid();  // renewed when table_generation wraps
  int32_t levelword = 0;
  vormaCallFrame* callframe = nullptr;
  std::vector<vormaCommand> commands;  // sorted by name (unsigned bytes)
  uint16_t table_ready = 0;
  uint32_t table_generation = 0;       // raised on every change of the table
  vormaValue result;
  int32_t resultlen = 0;
  uint32_t cmdcount = 0;               // executed-command counter, wraps
  std::string traceline;
  uint16_t trace_on = 0;
  std::vector<std::string> tracenames;
  uint16_t watch_on = 0;
  std::vector<std::string> watchnames;
  int32_t lastbracketcode = 0;
  int32_t dictresult = 0;
  vormaCallFrame* globalframe = nullptr;
  std::vector<vormaCommandCacheSlot> commandcache;
};

extern vormaInterp* _pglobal_interp;

// The command-trace stack: owned texts, made at start-up, filled by the
// evaluator while stack trace is on; the error reporter prints it.
extern Stack* vormaTraceStack;

// Global switches shared by the subsystems.
extern int32_t vormaVerbose;
extern int32_t vormaDebugOn;
extern int32_t vormaStackTraceOn;
extern int32_t vormaSingleStep;
extern int32_t vormaQuietError;
extern int32_t vormaOnErrorActive;
extern int32_t vormaSourceLine;

// Interpreter record and results.
// On a fresh record: a global frame becomes current, empty table and result;
// the record becomes _pglobal_interp.
void vormaInitInterp(vormaInterp* interp);
// Copies the text (length < 1: the whole text, else exactly length bytes);
// a null text leaves the empty result. Always 0.
int32_t vormaSetResult(vormaInterp* interp, const char* text, int32_t length);
void vormaSetResultStr(vormaInterp* interp, const std::string& text);
// Takes the text over: a long text made for the result is never copied.
void vormaSetResultStr(vormaInterp* interp, std::string&& text);
// The result holds the value itself: a long text is shared, not copied.
inline void vormaSetResultValue(vormaInterp* interp, const vormaValue& value) {
  interp->result = value;
  interp->resultlen = static_cast<int32_t>(interp->result.size());
}
// The current frame's level, 0 without a frame.
inline int32_t vormaCurrentLevel(vormaInterp* interp) {
  return interp && interp->callframe ? interp->callframe->level : 0;
}
// The current frame's procedure name, "root" outside procedures.
const char* vormaCurrentProcName(vormaInterp* interp);

// Error reporting. Messages end with " at level %i in %s\r\n".
// Stores the message in ::errorMsg, then hands it to on_error or prints it.
// 1 reported (printed or silenced by -quiet), 0 dropped or taken by on_error.
int32_t vormaSetErrorMsg(vormaInterp* interp, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The usual report of a command: the message, then " at level %i in %s\r\n"
// with the current frame's level and procedure. Always VORMA_ERROR, so a
// handler can end with `return queltError(...)`.
int queltError(vormaInterp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 1 when a command on_error ran; reports made meanwhile are dropped.
int32_t vormaCallOnError(vormaInterp* interp);
// Coded errors 0..7: ::errorCode and ::errorMsg, no on_error.
void vormaSetErrorCode(vormaInterp* interp, int code, const char* name);
// Name of a result code 0..8, else null; nothing is stored.
const char* vormaResultCodeName(int code);
// Name of a result code 0..8 (::errorCode set), else "Unhandled error".
const char* vormaCodeName(vormaInterp* interp, int code);
// The wrong-number-of-arguments answer (6), or the help command's code when
// the last word is "/?" or "--help".
int vormaWrongArgs(vormaInterp* interp, int argc, char** argv);
// "Exception in '%s' at line %li" while verbose output or debugging is on.
void vormaReportException(const char* name, const char* detail);
// A command that could not get memory (std::bad_alloc, or std::length_error
// from an impossible size): the exception report under the command's word,
// read as a failed allocation reads; answers VORMA_ERROR.
int vormaReportNoMemory(const char* name);

// Shared value routines.
const char* vormaVarTypeName(int type);
// Data-type word of a text ("empty", "float", "hexint", ... "string") into
// out; 0 for a null text or a size below 256.
int16_t vormaClassifyValue(const char* text, char* out, int size);
// New heapstr: the words from start on as one list text. The words are not
// changed.
char* vormaJoinArgsFrom(char** argv, int argc, int start);
int vormaIsArrayRef(const char* text);
// Copies the variable's value along its link chain.
void vormaPropagateLinks(vormaVar* var);
// Prints control bytes and bytes of 128 and above as the marker in light red.
int vormaPrintCtrl(char marker, const char* format, ...) __attribute__((format(printf, 2, 3)));
