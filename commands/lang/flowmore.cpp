// Label jumps, the commands that end a script and the small flow commands.
#include "commands/lang/flowmore.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <strings.h>

#include "core/interp/args.h"
#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "commands/lang/exec.h"
#include "core/parse/listsplit.h"
#include "core/vars/options.h"
#include "commands/lang/procs.h"
#include "core/vars/vars.h"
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
// own result. argv ends with a null pointer.
int call_words(vormaInterp* interp, int argc, char** argv) {
  vormaSetResult(interp, "", 0);
  if (argc < 1) return VORMA_OK;
  const char* name = argv[0];
  char c0 = name[0];
  if (((c0 >= '0' && c0 <= '9') || c0 == '.' || c0 == '+' || c0 == '-') && isnumstr(name)) {
    vormaSetResult(interp, name, 0);
    return VORMA_OK;
  }
  if (queltGetCommand(interp, name)) return vormaCallCommand(interp, argc, argv);
  // No such command: where the evaluator sends it, to an external program
  // with autoexec on, else to the command unknown when there is one.
  if (vormaAutoexec) {
    ++interp->cmdcount;
    static char zeroed[16];
    return vormaCommandExec(interp, argc, argv, zeroed);
  }
  vormaCommand* unknown = queltGetCommand(interp, "unknown");
  if (!unknown) return vormaCallCommand(interp, argc, argv);  // the not-found report
  static char unknown_word[] = "unknown";
  std::vector<char*> shifted{unknown_word};
  shifted.insert(shifted.end(), argv, argv + argc);
  shifted.push_back(nullptr);
  return vormaCallCommand(interp, argc + 1, shifted.data(), unknown);
}

bool is_blank_or_line(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of text separated by any run of blanks, TABs or line ends,
// appended to buf with a NUL after each; their offsets go to starts.
void append_words(std::string& buf, std::vector<size_t>& starts, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank_or_line(text[i])) ++i;
    size_t e = i;
    while (e < text.size() && !is_blank_or_line(text[e])) ++e;
    if (e > i) {
      starts.push_back(buf.size());
      buf.append(text.substr(i, e - i));
      buf += '\0';
    }
    i = e;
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
  char* code;  // in the command's list items, or null for a long block
  // A long block runs where it stands in the list word, which is scratch
  // text: a nest of blocks then holds no copy of the rest per level.
  const char* at = nullptr;
  size_t len = 0;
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
  vormaSetResult(interp, argv[1], 0);
  return VORMA_GOTO;
}

static int vormaCommandGotoBlock(vormaInterp* interp, int argc, char** argv, void*) {
  // A list in scratch text leaves its long blocks where they stand.
  const char* list = argv[1];
  size_t uncopied = vormaInScratch(list, std::strlen(list)) ? vormaInPlaceFrom : SIZE_MAX;
  Items items;
  std::vector<vormaListPlace> places;
  items.count = vormaTokenised3Places(list, &items.items, uncopied, places);
  if (items.count < 2 || items.count % 2) {
    queltError(interp, "%s: Invalid argument", argv[0]);
    return VORMA_ERROR;
  }
  auto left = [&](int32_t i) {
    return !items.items[i] && static_cast<size_t>(places[static_cast<size_t>(i)].len) >= uncopied;
  };
  // A label, or the target of a jump, is read as text after all.
  auto copy_left = [&](int32_t i) {
    const vormaListPlace& at = places[static_cast<size_t>(i)];
    if (left(i)) appendstr(&items.items[i], list + at.at, at.len);
  };
  std::vector<JumpEntry> table;
  for (int32_t i = 0; i < items.count; i += 2) {
    copy_left(i);
    char* label = vormaSubstText(interp, items.at(i), 1, 0, 0);
    if (!label) return VORMA_ERROR;  // the missing variable is reported
    JumpEntry e{label, nullptr};
    std::free(label);
    if (e.label == "goto" || e.label == "gosub") copy_left(i + 1);
    static char empty_code[] = "";
    if (left(i + 1)) {
      const vormaListPlace& at = places[static_cast<size_t>(i + 1)];
      e.at = list + at.at;
      e.len = static_cast<size_t>(at.len);
    } else {
      e.code = items.items[i + 1] ? items.items[i + 1] : empty_code;
    }
    table.push_back(std::move(e));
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
        queltError(interp, "goto: label '%s' not found", e.code);
        return VORMA_ERROR;
      }
      gosub = e.label == "gosub";
      if (gosub && returns.size() < kMaxGosubReturns) returns.push_back(static_cast<int32_t>(index));
      index = target;
      continue;
    }
    if (e.code && !*e.code) {
      vormaSetResult(interp, "", 0);
      code = VORMA_OK;
    } else {
      if (!e.label.empty() && vormaSetVarChecked(interp, argv[0], "this", e.label.c_str())) return VORMA_ERROR;
      // Handlers only read their words: the item goes as it is.
      static char eval_word[] = "eval";
      vormaInPlace block(e.at, e.len);
      std::string copy;  // should the block no longer be scratch text
      if (!e.code && !block.ok()) copy.assign(e.at, e.len);
      char* body = e.code ? e.code : block.ok() ? const_cast<char*>(e.at) : copy.data();
      char* words[] = {eval_word, body, nullptr};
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
  if (const char* code = queltFirstOptionValue(argc, argv, 2, "-code")) vormaSetResult(interp, code, 0);
  ResetTextAttr();
  return VORMA_EXIT;
}

static int vormaCommandStop(vormaInterp*, int, char**, void*) { return VORMA_STOP; }

static int vormaCommandPipe(vormaInterp* interp, int argc, char** argv, void*) {
  // Words that make one piece as they stand, with no result to go in: they
  // are the command's words already, so a pipe nested in pipes copies
  // nothing per level.
  bool as_they_stand = argc >= 2;
  for (int i = 1; as_they_stand && i < argc; ++i)
    as_they_stand = *argv[i] && !std::strpbrk(argv[i], ", \t\r\n");
  if (as_they_stand) {
    std::string_view result = interp->result;
    for (char c : result) as_they_stand = as_they_stand && is_blank_or_line(c);
    if (as_they_stand) return call_words(interp, argc - 1, argv + 1);
  }
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  std::string buf;
  std::vector<size_t> starts;
  std::vector<char*> words;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t comma = joined.find(',', start);
    if (comma == std::string::npos) comma = joined.size();
    std::string_view piece(joined.data() + start, comma - start);
    start = comma + 1;
    size_t first = 0;
    while (first < piece.size() && is_blank_or_line(piece[first])) ++first;
    if (first == piece.size()) continue;
    size_t rest = first;
    while (rest < piece.size() && !is_blank_or_line(piece[rest])) ++rest;
    buf.clear();
    starts.clear();
    append_words(buf, starts, piece.substr(first, rest - first));
    // The result goes in as words of its own, never as script text.
    append_words(buf, starts, interp->result);
    append_words(buf, starts, piece.substr(rest));
    words.clear();
    for (size_t at : starts) words.push_back(buf.data() + at);
    words.push_back(nullptr);
    int code = call_words(interp, static_cast<int>(starts.size()), words.data());
    if (code != VORMA_OK) return code;
  }
  return VORMA_OK;
}

static int vormaCommandK(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, argv[1], 0);
  return VORMA_OK;
}

int vormaCommandApply(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: lmap calls this handler directly.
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
  Items list;
  list.count = TclTokenised3(argv[1], &list.items, 0);
  std::vector<char*> words;
  words.reserve(static_cast<size_t>(list.count) + 1);
  // As {*} expansion: an empty element stands as "{}".
  static char empty_word[] = "{}";
  for (int32_t i = 0; i < list.count; ++i) words.push_back(*list.at(i) ? list.items[i] : empty_word);
  words.push_back(nullptr);
  return call_words(interp, list.count, words.data());
}

static int vormaCommandSleep(vormaInterp* interp, int argc, char** argv, void*) {
  uint32_t ms = read_unsigned32(argv[1]);
  qplat::console_flush();  // what was written shows before the wait
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

static int vormaCommandDot(vormaInterp* interp, int argc, char** argv, void*) {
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
    {".", vormaCommandDot, 2},     {"apply", vormaCommandApply},
    {"die", vormaCommandDie},      {"expand", vormaCommandExpand, 2},
    {"goto", vormaCommandGoto, 2}, {"goto_block", vormaCommandGotoBlock, 2},
    {"K", vormaCommandK, 2},       {"on", vormaCommandOn, 3},
    {"pipe", vormaCommandPipe},    {"sleep", vormaCommandSleep, 2, 2},
    {"stop", vormaCommandStop},    {"switch", vormaCommandSwitch, 3},
};

VORMA_STARTUP void vormaRegisterFlowMoreCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
