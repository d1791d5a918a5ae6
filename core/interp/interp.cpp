// The interpreter record, results, error reporting and the shared value
// routines of the core.
#include "core/interp/interp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "core/interp/cmdtable.h"
#include "core/interp/hooks.h"
#include "core/vars/vars.h"
#include "incw/console.h"
#include "incw/strformat.h"
#include "incw/containers.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

vormaInterp* _pglobal_interp = nullptr;
queltEngineHooks queltHooks;
Stack* vormaTraceStack = nullptr;

int32_t vormaVerbose = 1;
int32_t vormaDebugOn = 0;
int32_t vormaStackTraceOn = 0;
int32_t vormaSingleStep = 0;
int32_t vormaQuietError = 0;
int32_t vormaOnErrorActive = 0;
int32_t vormaSourceLine = 0;

namespace {

constexpr uint8_t kNormalAttr = 7;
constexpr size_t kMessageMax = 1024;

void out(std::string_view s) {
  if (!s.empty()) SafeWriteFile(std::string(s).c_str());
}
void attr(uint8_t a) { SetTextAttr(a); }

char* heap_copy(std::string_view s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// A report stores ::errorMsg through vormaSetVar, which may report in turn;
// such a nested report is dropped instead of recursing.
int32_t storing = 0;

void store_global(vormaInterp* interp, const char* name, const char* text) {
  if (!interp || storing) return;
  ++storing;
  vormaSetVar(interp, name, text, -1);
  --storing;
}

const char* const kErrorTexts[] = {"No error",           "Syntax error",           "Expected integer",
                                   "Stack overflow",     "Error calling Velement", "Memory allocation",
                                   "Can't unset a struct member", "Error"};

const char* const kCodeNames[] = {"ok", "error", "return", "break", "continue", "exit", "stop", "goto", "defined"};

const char* const kTypeNames[] = {"auto",    "const",      "array", "struct",  "field", "pointer",
                                  "variant", "dictionary", "stack", "unknown", "list"};

struct LineMarkSaver {
  int32_t saved = vormaSourceLine;
  ~LineMarkSaver() { vormaSourceLine = saved; }
};

void print_trace_stack() {
  out("\r\n");
  if (!vormaTraceStack) return;
  for (int32_t i = vormaTraceStack->count() - 1; i >= 0; --i) {
    char* entry = const_cast<char*>(vormaTraceStack->itemstr(i));
    if (entry) rtrimset(entry, "\r\n\t ");
    bool top = i == vormaTraceStack->count() - 1;
    attr(top ? 14 : 6);
    out(top ? "   At:" : "   In:");
    attr(kNormalAttr);
    out(" ");
    out(entry ? entry : "[???]");
    ClearToEol(' ');
    out("\r\n");
  }
}

}  // namespace

uint64_t vormaNewInterpUid() {
  static uint64_t last = 0;
  return ++last;
}

void vormaInitInterp(vormaInterp* interp) {
  if (!interp) return;
  interp->levelword = 0;
  interp->globalframe = vormaNewCallFrame(nullptr, nullptr);
  interp->callframe = interp->globalframe;
  interp->commands.clear();
  interp->table_ready = 0;
  interp->cmdcount = 0;
  interp->traceline.clear();
  interp->trace_on = 0;
  interp->tracenames.clear();
  interp->result.clear();
  interp->resultlen = 0;
  _pglobal_interp = interp;
}

int32_t vormaSetResult(vormaInterp* interp, const char* text, int32_t length) {
  if (!interp) return 0;
  interp->resultlen = 0;
  if (!text) {
    interp->result.clear();
  } else if (length < 1) {
    // A result set to the text it holds (return of a bracket's answer)
    // stays as it is.
    size_t n = std::strlen(text);
    const std::string& now = interp->result.str();
    if (n != now.size() || std::memcmp(now.data(), text, n) != 0) interp->result.assign(text, n);
    interp->resultlen = static_cast<int32_t>(n);
  } else {
    interp->result.assign(text, static_cast<size_t>(length));
    interp->resultlen = length;
  }
  return 0;
}

void vormaSetResultStr(vormaInterp* interp, const std::string& text) {
  if (!interp) return;
  interp->result = text;
  interp->resultlen = static_cast<int32_t>(text.size());
}

void vormaSetResultStr(vormaInterp* interp, std::string&& text) {
  if (!interp) return;
  interp->result = std::move(text);
  interp->resultlen = static_cast<int32_t>(interp->result.size());
}

const char* vormaCurrentProcName(vormaInterp* interp) {
  if (!interp || !interp->callframe || !interp->callframe->procname || !*interp->callframe->procname)
    return "root";
  return interp->callframe->procname;
}

int queltError(vormaInterp* interp, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string msg = vstrprintf(format, ap);
  va_end(ap);
  msg += strprintf(" at level %i in %s\r\n", vormaCurrentLevel(interp), vormaCurrentProcName(interp));
  vormaSetErrorMsg(interp, "%s", msg.c_str());
  return VORMA_ERROR;
}

int32_t vormaSetErrorMsg(vormaInterp* interp, const char* fmt, ...) {
  if (vormaOnErrorActive || storing) return 0;
  LineMarkSaver mark;
  ShowConsole();
  if (!fmt || !*fmt) return 1;
  va_list ap;
  va_start(ap, fmt);
  std::string msg = vstrprintf(fmt, ap);
  va_end(ap);
  if (msg.size() > kMessageMax) msg.resize(kMessageMax);
  store_global(interp, "::errorMsg", msg.c_str());
  if (vormaQuietError) {
    vormaQuietError = 0;
    return 1;
  }
  // From here on nothing of the interpreter may be relied on: on_error runs a script.
  if (vormaCallOnError(interp)) return 0;
  if (!vormaSingleStep && !vormaDebugOn && !vormaVerbose) return 1;
  if (vormaSingleStep) {
    attr(0xE0);
    out("Breakpoint ");
  } else if (vormaStackTraceOn) {
    attr(0x4F);
    out("Error: ");
  } else {
    attr(kNormalAttr);
  }
  if (vormaVerbose) {
    bool line = !msg.empty() && msg.back() == '\n';
    if (line)
      while (!msg.empty() && (msg.back() == '\r' || msg.back() == '\n')) msg.pop_back();
    out(msg);
    out(" ");
    attr(kNormalAttr);
    if (line) out("\r\n");
  }
  if (vormaStackTraceOn) print_trace_stack();
  attr(kNormalAttr);
  return 1;
}

int32_t vormaCallOnError(vormaInterp* interp) {
  vormaOnErrorActive = 1;
  vormaCommand* cmd = interp ? queltGetCommand(interp, "on_error") : nullptr;
  if (!cmd || !cmd->proc) {
    vormaOnErrorActive = 0;
    return 0;
  }
  // The handler may change the table: call through copies.
  vormaCommandProcType proc = cmd->proc;
  void* data = cmd->data;
  char word[] = "on_error";
  char* argv[] = {word, nullptr};
  // The hook's result is not the failing command's: the caller keeps its own.
  std::string result = interp->result;
  int32_t resultlen = interp->resultlen;
  int32_t ran = 1;
  try {
    proc(interp, 1, argv, data);
  } catch (...) {
    vormaReportException("on_error", "Unhandled exception");
    ran = 0;
  }
  interp->result.swap(result);
  interp->resultlen = resultlen;
  vormaOnErrorActive = 0;
  return ran;
}

void vormaSetErrorCode(vormaInterp* interp, int code, const char* name) {
  // Codes outside the table take the generic text.
  const char* text = code >= 0 && code <= 7 ? kErrorTexts[code] : kErrorTexts[7];
  if ((vormaDebugOn || vormaVerbose) && name && code >= 0 && code <= 7) out(strprintf("%s: %s\r\n", name, text));
  store_global(interp, "::errorCode", std::to_string(code).c_str());
  store_global(interp, "::errorMsg", text);
}

const char* vormaResultCodeName(int code) { return code >= 0 && code <= 8 ? kCodeNames[code] : nullptr; }

const char* vormaCodeName(vormaInterp* interp, int code) {
  if (code < 0 || code > 8) return "Unhandled error";
  store_global(interp, "::errorCode", std::to_string(code).c_str());
  return kCodeNames[code];
}

int vormaWrongArgs(vormaInterp* interp, int argc, char** argv) {
  attr(kNormalAttr);
  auto word = [&](int i) -> const char* { return argv && argv[i] ? argv[i] : ""; };
  if (argc >= 2 && argv) {
    const char* last = word(argc - 1);
    if (std::strcmp(last, "/?") == 0 || strcasecmp(last, "--help") == 0) {
      if (vormaCommand* help = interp ? queltGetCommand(interp, "help") : nullptr) {
        vormaCommandProcType proc = help->proc;
        void* data = help->data;
        std::string w0 = "help", w1 = word(0);
        char* words[] = {w0.data(), w1.data(), nullptr};
        return proc ? proc(interp, 2, words, data) : 1;
      }
    }
  }
  if (argc < 1) return 1;
  std::string text = strprintf("Wrong number of args (%i) for '%.50s' in %s\r\n\r\n", argc, word(0),
                            vormaCurrentProcName(interp));
  text += "Arg\tValue\r\n";
  for (int i = 0; i < argc; ++i)
    text += strprintf(std::strlen(word(i)) < 30 ? "%i:\t%-.50s\r\n" : "%i:\t%-.50s...\r\n", i, word(i));
  text += strprintf("\r\nArguments may need enclosing [] {} or \"\". Try: help %s\r\n", word(0));
  out(text);
  store_global(interp, "::errorCode", "6");
  store_global(interp, "::errorMsg", "Wrong number of arguments");
  return VORMA_STOP;
}

void vormaReportException(const char* name, const char* detail) {
  if (!vormaVerbose && !vormaDebugOn) return;
  attr(12);
  if (name) out(strprintf("\r\nException in '%s' at line %i", name, vormaSourceLine));
  if (detail && *detail) out(strprintf(" (%s)", detail));
  attr(kNormalAttr);
  out("\r\n");
}

int vormaReportNoMemory(const char* name) {
  vormaReportException(name, std::bad_alloc().what());
  return VORMA_ERROR;
}

const char* vormaVarTypeName(int type) {
  return type >= 0 && type <= 10 ? kTypeNames[type] : "error";
}

namespace {

bool has_prefix(const char* s, char a, char b) {
  return s[0] == a && (s[1] == b || s[1] == static_cast<char>(b - 'a' + 'A'));
}

// An integer text that fits in a signed 32-bit number (the text passed isintstr).
bool fits_int32(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  while (*s == '0') ++s;
  size_t digits = std::strlen(s);
  if (digits > 10) return false;
  int64_t v = 0;
  for (; *s; ++s) v = v * 10 + (*s - '0');
  return neg ? v <= 2147483648LL : v <= 2147483647LL;
}

const char* classify(const char* t) {
  size_t len = std::strlen(t);
  if (len == 0) return "empty";
  if (isfloatstr(t)) return "float";
  if ((has_prefix(t, '0', 'x') || has_prefix(t, '&', 'h')) && ishexdigits(t + 2)) return "hexint";
  if ((has_prefix(t, '0', 'b') || has_prefix(t, '&', 'b')) && isbinstr(t + 2)) return "binary";
  if (has_prefix(t, '0', 'o') && isoctstr(t + 2)) return "octal";
  if (isintstr(t)) return fits_int32(t) ? "integer" : "int64";
  if (t[0] == '{' && t[len - 1] == '}') return "list";
  if (isexpstr(t)) return "sci";
  return "string";
}

}  // namespace

int16_t vormaClassifyValue(const char* text, char* out, int size) {
  if (!text || !out || size < 256) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", classify(text));
  return 1;
}

char* vormaJoinArgsFrom(char** argv, int argc, int start) {
  if (!argv) return nullptr;
  if (start < 0) start = 0;
  if (argc - start == 1) return heap_copy(argv[start] ? argv[start] : "");
  std::string list;
  for (int i = start; i < argc; ++i) {
    std::string_view w = argv[i] ? argv[i] : "";
    if (!w.empty() && w.front() == '{' && w.back() == '}') {
      size_t a = w.find_first_not_of('{');
      w = a == std::string_view::npos ? std::string_view() : w.substr(a);
      size_t b = w.find_last_not_of('}');
      w = b == std::string_view::npos ? std::string_view() : w.substr(0, b + 1);
    }
    if (i > start) list += ' ';
    if (w.find_first_of(" \t") != std::string_view::npos) {
      list += '{';
      list += w;
      list += '}';
    } else {
      list += w;
    }
  }
  return heap_copy(list);
}

int vormaIsArrayRef(const char* text) {
  if (!text) return 0;
  if (*text == '$') ++text;
  unsigned char c = static_cast<unsigned char>(text[0]);
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (!letter && c != '.' && c != '_' && c != '&') return 0;
  const char* open = std::strchr(text + 1, '(');
  if (!open) return 0;
  const char* close = std::strchr(open + 1, ')');
  while (close && close < open + 2) close = std::strchr(close + 1, ')');
  return close ? 1 : 0;
}

int vormaPrintCtrl(char marker, const char* fmt, ...) {
  if (!fmt) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::string text = vstrprintf(fmt, ap);
  va_end(ap);
  if (text.size() > kMessageMax) text.resize(kMessageMax);
  size_t run = 0;  // start of the pending run of plain bytes
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 128) continue;
    out(std::string_view(text).substr(run, i - run));
    run = i + 1;
    if (c == 7) {
      out(" ");
    } else {
      attr(12);
      out(std::string_view(&marker, 1));
      attr(kNormalAttr);
    }
  }
  out(std::string_view(text).substr(run));
  return static_cast<int>(text.size());
}
