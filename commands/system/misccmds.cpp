// tab, filter, content, sc, after and vwait.
#include "commands/system/misccmds.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/console.h"

namespace {

// Registers six small script commands from one table; the handlers leave their answer in the
// interpreter's result and hand back a status code. filter and content can read their text from a
// variable instead of a word, both through one helper that reports a missing name. after and vwait
// block the calling thread: after simply sleeps and then evaluates its script, while vwait polls a
// variable and calls DoEvents between looks, so that callbacks get the chance to write it.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

void print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

// A variable's text for the commands that may read one instead of a word;
// null (after the report) when it is missing.
const std::string* var_text(vormaInterp* interp, const char* cmd, const char* name, int* code) {
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v) *code = queltError(interp, "%s: Variable '%s' not found", cmd, name);
  return v ? &v->value.str() : nullptr;
}

// tab ?count?
int queltCommandTab(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t n = queltIntOrZero(argc, argv, 1, 1);
  vormaSetResultStr(interp, std::string(static_cast<size_t>(n < 1 ? 1 : n), ' '));
  return VORMA_OK;
}

// filter text charset ?-exclude? ?-var? ?-nocase?
int queltCommandFilter(vormaInterp* interp, int argc, char** argv, void*) {
  bool exclude = queltHasOption(argc, argv, 3, "-exclude");
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  std::string word;
  const std::string* text = &word;
  if (queltHasOption(argc, argv, 3, "-var")) {
    int code = VORMA_OK;
    if (!(text = var_text(interp, argv[0], argv[1], &code))) return code;
  } else {
    word = argv[1];
  }
  // The set marked once: every character of the text is one look-up.
  bool in_set[256] = {};
  for (const char* c = argv[2]; *c; ++c) {
    in_set[static_cast<unsigned char>(*c)] = true;
    if (nocase) in_set[static_cast<unsigned char>(fold(*c))] = true;
  }
  std::string kept;
  kept.reserve(text->size());
  for (char c : *text) {
    bool found = in_set[static_cast<unsigned char>(nocase ? fold(c) : c)];
    if (found != exclude) kept += c;
  }
  vormaSetResultStr(interp, kept);
  return VORMA_OK;
}

// content text open close ?-var varName?
int queltCommandContent(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = nullptr;
  for (int i = 4; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-var") == 0) name = argv[++i];
  std::string text;
  if (name) {
    int code = VORMA_OK;
    const std::string* value = var_text(interp, argv[0], name, &code);
    if (!value) return code;
    // A copy: the search leaves the variable's own text as it is.
    text = *value;
  } else {
    text = argv[1];
  }
  std::string open = argv[2], close = argv[3];
  auto unescape = [](std::string& s) { s.resize(std::strlen(vormaUnescapeInPlace(s.data()))); };
  unescape(text);
  unescape(open);
  unescape(close);
  const std::string fallback = name ? std::string(argv[1]) : text;
  char o = open.empty() ? 0 : open[0], c = close.empty() ? 0 : close[0];
  std::string result;
  if (text.size() >= 2) {
    size_t from = o ? text.find(o) : std::string::npos;
    result = fallback;
    if (from != std::string::npos && o && std::strchr("[]{}()", o)) {
      int32_t at = matchbracket(text.c_str() + from, o, c);
      // at is the closing bracket's position counted from 1 at the opener.
      if (at > 2) result = text.substr(from + 1, static_cast<size_t>(at) - 2);
    } else if (from != std::string::npos) {
      size_t to = c ? text.find(c, from + 1) : std::string::npos;
      if (to != std::string::npos) result = text.substr(from + 1, to - from - 1);
    }
  }
  vormaSetResultStr(interp, result);
  return VORMA_OK;
}

// sc string1 string2 ?-nocase? ?-verbose? ?-expand?
int queltCommandSc(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  bool verbose = queltHasOption(argc, argv, 3, "-verbose");
  bool expand = queltHasOption(argc, argv, 3, "-expand");
  const char *a = argv[1], *b = argv[2];
  size_t i = 0;
  while (a[i] && b[i] && (nocase ? fold(a[i]) == fold(b[i]) : a[i] == b[i])) ++i;
  long pos = static_cast<long>(i) + 1;
  long answer = (!a[i] && !b[i]) ? 0 : pos;
  if (verbose) {
    if (a[i] && b[i] && expand)
      print(strprintf("%s: Mismatch at char %li, '%.20s'... != '%20s'...\r\n", argv[0], pos, a + i, b + i));
    else if (a[i] && b[i])
      print(strprintf("%s: Mismatch at char %li, '%c' != '%c'\r\n", argv[0], pos, a[i], b[i]));
    else if (a[i])
      print(strprintf("%s: String length mismatch: lvalue > rvalue, remaining '%.30s'...\r\n", argv[0], a + i));
    else if (b[i])
      print(strprintf("%s: String length mismatch: lvalue < rvalue, remaining '%.30s'...\r\n", argv[0], b + i));
    else
      print(strprintf("%s: Strings match at length %li\r\n", argv[0], static_cast<long>(i)));
  }
  vormaSetResultStr(interp, std::to_string(answer));
  return VORMA_OK;
}

// after milliseconds word ?word ...?
int queltCommandAfter(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t ms = readint32(argv[1]);
  std::string script;
  if (argc == 3) {
    script = argv[2];  // one word is the script itself
  } else {
    for (int i = 2; i < argc; ++i) {
      if (i > 2) script += ' ';
      bool wrap = std::strpbrk(argv[i], " \t") != nullptr;
      script += wrap ? "{" + std::string(argv[i]) + "}" : std::string(argv[i]);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
  return queltEval(interp, script.c_str());
}

// vwait varName ?timeout?
int queltCommandVwait(vormaInterp* interp, int argc, char** argv, void*) {
  auto written = [&] {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    return v && v->changed;
  };
  if (written()) {
    vormaSetResult(interp, "1", 1);
    return VORMA_OK;
  }
  uint32_t timeout = static_cast<uint32_t>(queltIntOrZero(argc, argv, 2, 0));
  int32_t level = vormaCurrentLevel(interp);
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A callback that runs a procedure is served until it returns.
    do DoEvents();
    while (vormaCurrentLevel(interp) > level);
    if (written()) break;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (timeout && static_cast<uint64_t>(waited.count()) > timeout) {
      vormaSetResult(interp, "0", 1);
      return VORMA_OK;
    }
  }
  vormaSetResult(interp, "1", 1);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"after", queltCommandAfter, 3},   {"content", queltCommandContent, 4},
    {"filter", queltCommandFilter, 3}, {"sc", queltCommandSc, 3},
    {"tab", queltCommandTab},          {"vwait", queltCommandVwait, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterMiscCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
