// Label jumps, the commands that end a script and the small flow commands.
#include "core/flowmore.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include "core/arrays.h"
#include "core/assign.h"
#include "core/cmdtable.h"
#include "core/eval.h"
#include "core/exec.h"
#include "core/listsplit.h"
#include "core/procs.h"
#include "core/vars.h"
#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {


// A strarray from one of the list splitters, freed on every way out.
struct Items {
  char** items = nullptr;
  int32_t count = 0;
  ~Items() { freestrarray(&items, count); }
  const char* at(int32_t i) const { return items[i] ? items[i] : ""; }
};

// Runs a command from words that are taken literally, as the evaluator runs
// a command whose words it has built: a number in the command place is its
// own result.
int call_words(vormaInterp* interp, std::vector<std::string>& words) {
  vormaSetResult(interp, "", 0);
  if (words.empty()) return VORMA_OK;
  const char* name = words[0].c_str();
  char c0 = name[0];
  if (((c0 >= '0' && c0 <= '9') || c0 == '.' || c0 == '+' || c0 == '-') && isnumstr(name)) {
    vormaSetResult(interp, name, 0);
    return VORMA_OK;
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 2);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  if (queltGetCommand(interp, name)) return vormaCallCommand(interp, argc, argv.data());
  // No such command: where the evaluator sends it, to an external program
  // with autoexec on, else to the command unknown when there is one.
  if (vormaAutoexec) {
    ++interp->cmdcount;
    static char zeroed[16];
    return vormaCommandExec(interp, argc, argv.data(), zeroed);
  }
  vormaCommand* unknown = queltGetCommand(interp, "unknown");
  if (!unknown) return vormaCallCommand(interp, argc, argv.data());  // the not-found report
  static char unknown_word[] = "unknown";
  argv.insert(argv.begin(), unknown_word);
  return vormaCallCommand(interp, argc + 1, argv.data(), unknown);
}

// Appends the words of text separated by any run of blanks, TABs or line ends.
void append_words(std::vector<std::string>& words, const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find_first_of(" \t\r\n", i);
    if (e == std::string::npos) e = text.size();
    if (e > i) words.emplace_back(text, i, e - i);
    i = e + 1;
  }
}

// An unsigned decimal count: leading blanks, an optional "+", digits up to
// the first other character, kept modulo 2^32.
uint32_t read_unsigned32(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  if (*s == '+') ++s;
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + static_cast<uint32_t>(*s - '0');
  return v;
}

struct JumpEntry {
  std::string label;
  std::string code;
};

int64_t find_label(const std::vector<JumpEntry>& table, const std::string& label, bool nocase) {
  for (size_t i = 0; i < table.size(); ++i)
    if (nocase ? strcasecmp(table[i].label.c_str(), label.c_str()) == 0 : table[i].label == label)
      return static_cast<int64_t>(i);
  return -1;
}

constexpr size_t kMaxGosubReturns = 1000;

}  // namespace

static int vormaCommandGoto(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  vormaSetResult(interp, argv[1], 0);
  return VORMA_GOTO;
}

static int vormaCommandGotoBlock(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  Items items;
  items.count = TclTokenised3(argv[1], &items.items, 0);
  if (items.count < 2 || items.count % 2) {
    queltError(interp, "%s: Invalid argument", argv[0]);
    return VORMA_ERROR;
  }
  std::vector<JumpEntry> table;
  for (int32_t i = 0; i < items.count; i += 2) {
    char* label = vormaSubstText(interp, items.at(i), 1, 0, 0);
    if (!label) return VORMA_ERROR;  // the missing variable is reported
    table.push_back({label, items.at(i + 1)});
    std::free(label);
  }
  std::vector<int32_t> returns;  // gosub return points
  bool gosub = false;
  int code = VORMA_OK;
  int64_t index = 0;
  const int64_t size = static_cast<int64_t>(table.size());
  // Steps back to the entry after the one a gosub left from.
  auto come_back = [&] {
    gosub = false;
    if (!returns.empty()) {
      index = returns.back();
      returns.pop_back();
    }
  };
  while (index >= 0 && index < size) {
    const JumpEntry& e = table[static_cast<size_t>(index)];
    if (e.label == "goto" || e.label == "gosub") {
      int64_t target = find_label(table, e.code, false);
      if (target < 0) {
        queltError(interp, "goto: label '%s' not found", e.code.c_str());
        return VORMA_ERROR;
      }
      gosub = e.label == "gosub";
      if (gosub && returns.size() < kMaxGosubReturns) returns.push_back(static_cast<int32_t>(index));
      index = target;
      continue;
    }
    if (e.code.empty()) {
      vormaSetResult(interp, "", 0);
      code = VORMA_OK;
    } else {
      if (!e.label.empty() && vormaSetVarChecked(interp, argv[0], "this", e.label.c_str())) return VORMA_ERROR;
      std::string w0 = "eval", w1 = e.code;
      char* words[] = {w0.data(), w1.data(), nullptr};
      code = vormaCallCommand(interp, 2, words);
    }
    switch (code) {
      case VORMA_GOTO: {
        std::string target = interp->result;
        if (target.empty()) continue;  // the same entry again
        int64_t at = find_label(table, target, true);
        if (at < 0) {
          queltError(interp, "goto: label '%s' not found", target.c_str());
          return VORMA_ERROR;
        }
        index = at;
        continue;
      }
      case VORMA_BREAK:
        return VORMA_OK;
      case VORMA_RETURN:
        if (!gosub) return VORMA_OK;
        come_back();
        break;
      case VORMA_ERROR:
      case VORMA_EXIT:
      case VORMA_STOP:
        return code;
      default:
        if (gosub) come_back();
        break;
    }
    ++index;
  }
  return code;
}

int vormaCommandExit(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc >= 2) vormaSetResult(interp, argv[1], 0);
  return VORMA_EXIT;
}

static int vormaCommandDie(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc >= 2) {
    std::string text = argv[1];
    vormaUnescapeInPlace(text.data());
    text.resize(std::strlen(text.c_str()));
    text += "\r\n";
    qplat::console_write(text.data(), text.size());
  }
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-code") == 0) {
      vormaSetResult(interp, argv[i + 1], 0);
      break;
    }
  }
  ResetTextAttr();
  return VORMA_EXIT;
}

static int vormaCommandStop(vormaInterp*, int, char**, void*) { return VORMA_STOP; }

static int vormaCommandPipe(vormaInterp* interp, int argc, char** argv, void*) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  size_t start = 0;
  while (start <= joined.size()) {
    size_t comma = joined.find(',', start);
    if (comma == std::string::npos) comma = joined.size();
    std::vector<std::string> piece;
    append_words(piece, joined.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    // The result goes in as words of its own, never as script text.
    std::vector<std::string> words{piece[0]};
    append_words(words, interp->result);
    words.insert(words.end(), piece.begin() + 1, piece.end());
    int code = call_words(interp, words);
    if (code != VORMA_OK) return code;
  }
  return VORMA_OK;
}

static int vormaCommandK(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  vormaSetResult(interp, argv[1], 0);
  return VORMA_OK;
}

static int vormaCommandApply(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  Items fn;
  fn.count = vormaListSplit(argv[1], &fn.items, nullptr, 0, 1);
  if (fn.count != 2 && fn.count != 3) {
    queltError(interp, "apply: 1st argument must be a list pair ?namespace?");
    return VORMA_ERROR;
  }
  char* guid = vormaNewGuidString();
  if (!guid) {
    queltError(interp, "apply: Failed to create temporary proc");
    return VORMA_ERROR;
  }
  std::string name = fn.count == 3 ? std::string(fn.at(2)) + "::" + guid : std::string(guid);
  std::free(guid);
  std::string w0 = "proc", args = fn.at(0), body = fn.at(1);
  char* define[] = {w0.data(), name.data(), args.data(), body.data(), nullptr};
  if (vormaCommandProc(interp, 4, define, nullptr) != VORMA_OK) return VORMA_ERROR;
  // The temporary procedure goes on every way out, an exception included.
  struct Remove {
    vormaInterp* interp;
    const std::string& name;
    bool armed = true;
    ~Remove() {
      if (armed) vormaUnregisterCommand(interp, name.c_str());
    }
  } guard{interp, name};
  int code = VORMA_ERROR;
  if (vormaCommand* c = queltGetCommand(interp, name.c_str()); c && c->proc) {
    vormaCommandProcType proc = c->proc;
    void* data = c->data;
    std::vector<char*> words{name.data()};
    for (int i = 2; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    code = proc(interp, argc - 1, words.data(), data);
  }
  // undef may leave a text of its own: the call's result is the answer.
  std::string result = interp->result;
  std::string u0 = "undef";
  char* undef[] = {u0.data(), name.data(), nullptr};
  guard.armed = false;
  int ucode = vormaCommandUndef(interp, 2, undef, nullptr);
  if (ucode != VORMA_OK) {
    queltError(interp, "apply: Failed to undefine temporary proc %s", name.c_str());
    return ucode;
  }
  vormaSetResultStr(interp, result);
  return code;
}

static int vormaCommandExpand(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  Items list;
  list.count = TclTokenised3(argv[1], &list.items, 0);
  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(list.count));
  // As {*} expansion: an empty element stands as "{}".
  for (int32_t i = 0; i < list.count; ++i) words.emplace_back(*list.at(i) ? list.at(i) : "{}");
  return call_words(interp, words);
}

static int vormaCommandSleep(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  uint32_t ms = read_unsigned32(argv[1]);
  qplat::console_flush();  // what was written shows before the wait
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

static int vormaCommandDot(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  const char* text = argv[1];
  if (argc >= 3 && std::strcmp(argv[2], "-var") == 0) {
    // A missing or empty variable answers the name's own first character.
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    if (v && !v->value.empty()) text = v->value.c_str();
  }
  vormaSetResultStr(interp, std::string(text, *text ? 1 : 0));
  return VORMA_OK;
}

// switch and on live in switch.cpp; exit is registered apart, last of all.
const vormaCommandEntry kCommands[] = {
    {".", vormaCommandDot},         {"apply", vormaCommandApply}, {"die", vormaCommandDie},
    {"expand", vormaCommandExpand}, {"goto", vormaCommandGoto},   {"goto_block", vormaCommandGotoBlock},
    {"K", vormaCommandK},           {"on", vormaCommandOn},       {"pipe", vormaCommandPipe},
    {"sleep", vormaCommandSleep},   {"stop", vormaCommandStop},   {"switch", vormaCommandSwitch},
};

void vormaRegisterFlowMoreCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
