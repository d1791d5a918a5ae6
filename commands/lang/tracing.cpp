// Debugging commands: the command trace, the watched variables, debug and
// assert.
#include "commands/lang/tracing.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "commands/lang/cmdline.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {

void print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

bool is(const char* word, const char* name) { return strcasecmp(word, name) == 0; }

// what names one entry; plural is what the empty list says it lacks.
void list_names(const std::vector<std::string>& names, const char* what, const char* plural) {
  if (names.empty()) print(strprintf("No %s registered\r\n", plural));
  // Entries are numbered from 0 in list order. The cast matches %i, since a size_t passed through
  // a variable argument list need not have the size of an int.
  for (size_t i = 0; i < names.size(); ++i) print(strprintf("%s %i: '%s'\r\n", what, static_cast<int>(i), names[i].c_str()));
}

// Removes every name equal to word ("*": all); answers whether any is left.
bool remove_names(std::vector<std::string>& names, const char* word) {
  // Only the bare "*" is special. Any other word is compared as plain text and by case, so "str*"
  // takes out just an entry spelled that way.
  if (!std::strcmp(word, "*")) names.clear();
  else names.erase(std::remove(names.begin(), names.end(), std::string(word)), names.end());
  // The callers switch their feature off on false. That also happens when the list was empty
  // before the call.
  return !names.empty();
}

// A variable of the current frame goes; unset does it when it is there,
// else it is removed from the frame directly.
int unset_local(vormaInterp* interp, const std::string& name) {
  // Any code from 0 up is handed back as the answer of unset, failures included. Only a negative
  // one leads to the direct removal, which answers VORMA_OK even when the frame has no such
  // variable.
  int code = queltCallRegistered(interp, {"unset", name, "-nocomplain"});
  if (code >= 0) return code;
  if (vormaVar* v = vormaFindVarInFrame(interp->callframe, name.c_str())) vormaRemoveVar(interp->callframe, v);
  return VORMA_OK;
}

// The escapes are resolved in a heap copy, so the caller's word keeps its text. The result is
// taken into r before the copy is freed.
std::string unescaped(const char* text) {
  char* copy = nullptr;
  appendstr(&copy, text, 0);
  vormaUnescapeInPlace(copy);
  std::string r = copy ? copy : "";
  freestr(&copy);
  return r;
}

}  // namespace

namespace {

int trace_list(vormaInterp* interp, int, char**) {
  list_names(interp->tracenames, "trace", "traces");
  return VORMA_OK;
}

// A plain word is stored as it stands and only once. With -glob the word is a pattern, and the
// names it matches are stored in its place.
int trace_add(vormaInterp* interp, int argc, char** argv) {
  const char* word = argv[2];
  if (queltHasOption(argc, argv, 2, "-glob")) {
    if (!*word) return VORMA_OK;
    // Tracing goes on even if the pattern then matches no command.
    interp->trace_on = 1;
    // The pattern is expanded against the commands registered at this moment. It is not kept, so a
    // command registered later is not traced through it.
    for (const vormaCommand& c : interp->commands)
      if (wildmatch(c.name.c_str(), word, 1)) interp->tracenames.push_back(c.name);
    return VORMA_OK;
  }
  interp->trace_on = 1;
  auto& names = interp->tracenames;
  // The comparison heeds case, so names differing only in case are separate entries.
  if (std::find(names.begin(), names.end(), std::string(word)) == names.end()) names.push_back(word);
  return VORMA_OK;
}

// A name that is not in the list is no error. Tracing stays on as long as one other name remains.
int trace_remove(vormaInterp* interp, int, char** argv) {
  if (!remove_names(interp->tracenames, argv[2])) interp->trace_on = 0;
  return VORMA_OK;
}

// The setting is a global and not a field of interp, so it holds for every interpreter in the
// process. Any word besides the two known ones changes nothing and still answers VORMA_OK.
int trace_log(vormaInterp*, int, char** argv) {
  if (is(argv[2], "enabled")) vormaTraceToFile = 1;
  else if (is(argv[2], "disabled")) vormaTraceToFile = 0;
  return VORMA_OK;
}

// An unknown word without a further one is a wrong count; with one, a
// report that still answers 0.
int trace_unknown(vormaInterp* interp, int argc, char** argv) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  queltError(interp, "%s: Use trace add or trace remove", argv[0]);
  return VORMA_OK;
}

// Names compared case-blind; further words are not read.
const queltSubcommand kTraces[] = {
    {"list", queltCaseBlind, 0, 0, trace_list},
    {"add", queltCaseBlind, 3, 0, trace_add},
    {"remove", queltCaseBlind, 3, 0, trace_remove},
    {"log", queltCaseBlind, 3, 0, trace_log},
};

int watch_list(vormaInterp* interp, int, char**) {
  list_names(interp->watchnames, "watch", "watches");
  return VORMA_OK;
}

int watch_on(vormaInterp* interp, int, char**) {
  interp->watch_on = 1;
  return VORMA_OK;
}

// Only the flag changes. The watched names stay, so a later "watch on" takes up the same list.
int watch_off(vormaInterp* interp, int, char**) {
  interp->watch_on = 0;
  return VORMA_OK;
}

// Prints the variables of the current frame that match a pattern. It works once, at the call, and
// neither reads nor changes watchnames or watch_on.
int watch_trace(vormaInterp* interp, int argc, char** argv) {
  const char* word = argv[2];
  bool nocase = false, byvalue = false, halt = false;
  const char* label = nullptr;
  // The label after -line is printed as given and need not be a number. Words that are not known
  // options are passed over.
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-nocase")) nocase = true;
    else if (!std::strcmp(argv[i], "-value")) byvalue = true;
    else if (!std::strcmp(argv[i], "-halt")) halt = true;
    else if (!std::strcmp(argv[i], "-line") && i + 1 < argc) label = argv[++i];
  }
  for (vormaVar* v = interp->callframe ? interp->callframe->vars : nullptr; v; v = v->next) {
    // The value comes from the variable that vormaLiveVar answers, or from the entry itself when
    // there is none. The name tested and printed is the entry's own in both cases.
    vormaVar* live = vormaLiveVar(interp, v);
    const std::string& value = live ? live->value : v->value;
    if (!wildmatch(byvalue ? value.c_str() : v->name.c_str(), word, nocase ? 1 : 0)) continue;
    const char* shown = value.empty() ? "<empty>" : value.c_str();
    // The halt path and the plain path both set attribute 7 again. A new way out of this loop body
    // must do the same, or later output keeps this colour.
    SetTextAttr(13);
    if (label) print(strprintf("%s: Line %s: '%s' -> '%.70s'", argv[0], label, v->name.c_str(), shown));
    else print(strprintf("%s: '%s' -> '%.60s'...", argv[0], v->name.c_str(), shown));
    // The first match ends the walk, so later variables are not printed. The result is what the
    // pattern was compared with: the value under -value, else the name.
    if (halt) {
      print(" (* Break *)\r\n");
      SetTextAttr(7);
      vormaSetResultStr(interp, byvalue ? value : v->name);
      return VORMA_STOP;
    }
    print("\r\n");
    SetTextAttr(7);
  }
  return VORMA_OK;
}

int watch_add(vormaInterp* interp, int, char** argv) {
  const char* word = argv[2];
  // Set before the list is searched, so adding a name that is already present still turns watching
  // back on.
  interp->watch_on = 1;
  auto& names = interp->watchnames;
  bool present =
      std::any_of(names.begin(), names.end(), [&](const std::string& n) { return wildmatch(n.c_str(), word, 0); });
  if (!present) names.push_back(word);
  return VORMA_OK;
}

// Taking out the last name, or all of them with "*", also turns watching off. "watch off" in
// contrast keeps the names.
int watch_remove(vormaInterp* interp, int, char** argv) {
  if (!remove_names(interp->watchnames, argv[2])) interp->watch_on = 0;
  return VORMA_OK;
}

// An unknown word without a further one is a wrong count; with one, nothing.
int watch_unknown(vormaInterp* interp, int argc, char** argv) {
  return argc < 3 ? vormaWrongArgs(interp, argc, argv) : VORMA_OK;
}

// Names compared case-blind; further words are not read.
const queltSubcommand kWatches[] = {
    {"list", queltCaseBlind, 0, 0, watch_list},
    {"on", queltCaseBlind, 0, 0, watch_on},
    {"off", queltCaseBlind, 0, 0, watch_off},
    {"trace", queltCaseBlind, 3, 0, watch_trace},
    {"add", queltCaseBlind, 3, 0, watch_add},
    {"remove", queltCaseBlind, 3, 0, watch_remove},
};

}  // namespace

static int vormaCommandTrace(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kTraces, {trace_unknown, vormaWrongArgs});
}

static int vormaCommandWatch(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kWatches, {watch_unknown, vormaWrongArgs});
}

static int vormaCommandDebug(vormaInterp* interp, int argc, char** argv, void*) {
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-quiet")) quiet = true;
    else if (!std::strcmp(argv[i], "ON")) vormaDebugOn = 1, quiet = true;
    else if (!std::strcmp(argv[i], "OFF")) vormaDebugOn = 0, quiet = true;
  }
  if (argc >= 2 && !std::strcmp(argv[1], "print")) {
    if (vormaNdebug) return VORMA_OK;
    // Without a text only a line end is printed. Escapes are resolved only while
    // vormaBackslashEscapes is set.
    std::string text = argc >= 3 ? (vormaBackslashEscapes ? unescaped(argv[2]) : std::string(argv[2])) : "";
    print(text + "\r\n");
    return VORMA_OK;
  }
  // The result is the state after the words were applied: "debug ON" answers 1 and prints nothing,
  // while a bare "debug" answers the state and prints it too.
  vormaSetResult(interp, vormaDebugOn ? "1" : "0", 0);
  if (!quiet) print(vormaDebugOn ? "Debug is ON\r\n" : "Debug is OFF\r\n");
  return VORMA_OK;
}

// Puts the value into a temporary local variable, runs the test as a script and passes when the
// result is "1". For "assert 5" the variable _ becomes 5 and the script is "!= $_ 0". Once the
// variable is set, each way out has to go through unset_local first.
static int vormaCommandAssert(vormaInterp* interp, int argc, char** argv, void*) {
  if (vormaNdebug) return VORMA_OK;
  // Counted here: under ndebug assert answers 0 at any count.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  std::string name = "_";
  const char* line = nullptr;
  const char* test = nullptr;
  bool verbose = false, crlf = false, trace = false, unescape = false, debug = false;
  // Word 1 is the value even if it looks like an option. The first later word that is no option
  // becomes the test, and further ones are ignored. A closing -var or -line with nothing after it
  // is itself taken as the test.
  for (int i = 2; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-var") && i + 1 < argc) name = argv[++i];
    else if (!std::strcmp(w, "-line") && i + 1 < argc) line = argv[++i];
    else if (!std::strcmp(w, "-v")) verbose = true;
    else if (!std::strcmp(w, "-crlf")) crlf = true;
    else if (!std::strcmp(w, "-trace")) trace = true;
    else if (!std::strcmp(w, "-unescape")) unescape = true;
    else if (!std::strcmp(w, "-debug")) debug = true;
    else if (!test) test = w;
  }
  // The default test reads the temporary variable.
  std::string testtext = test ? test : "!= $" + name + " 0";
  std::string value = argv[1];
  if (unescape) {
    value = unescaped(value.c_str());
    testtext = unescaped(testtext.c_str());
  }
  if (debug) {
    SetTextAttr(11);
    for (int i = 0; i < argc; ++i) print(strprintf("assert %li: '%.30s'...\r\n", static_cast<long>(i), argv[i]));
    SetTextAttr(7);
  }
  if (trace) {
    print(strprintf("assert trace: lvalue '%.40s'...\r\n", value.c_str()));
    print(strprintf("assert trace: setting var '%.40s'... to lvalue\r\n", name.c_str()));
  }
  // An existing variable is refused because the steps below would overwrite and then remove it.
  // For the same reason a test that calls assert again in this frame needs another name through
  // -var.
  if (vormaVar* v = vormaFindVarInFrame(interp->callframe, name.c_str())) {
    return queltError(interp, v->is_constant ? "%s: Local constant '%s' already exists" : "%s: Local variable '%s' already exists",
                      argv[0], name.c_str());
  }
  if (vormaSetVar(interp, name.c_str(), value.c_str(), 0) != VORMA_OK)
    return queltError(interp, "%s: Failed to set local variable '%s'", argv[0], name.c_str());
  if (trace) print(strprintf("assert trace: rvalue '%.40s'...\r\n", testtext.c_str()));
  // As in unset_local, a negative code means the registered command gave no answer, and the text
  // is then evaluated directly.
  int code = queltCallRegistered(interp, {"eval", testtext});
  if (code < 0) code = queltEval(interp, testtext.c_str());
  if (crlf) print("\r\n");
  int32_t lineno = line ? readint32(line) : 0;
  if (code == VORMA_OK) {
    // This must be read before unset_local runs, since a successful unset sets the result to "1"
    // and every test would then pass. The text has to be exactly "1"; "2" or "true" fails.
    bool pass = interp->result == "1";
    // A variable that cannot be removed turns even a passed test into an error.
    if (unset_local(interp, name) != VORMA_OK)
      return queltError(interp, "assert: Failed to unset temporary var '%s'", name.c_str());
    if (pass) {
      if (verbose) {
        SetTextAttr(10);
        print(std::string("assert: ") + (line ? strprintf("Line %li: ", static_cast<long>(lineno)) : "") +
              strprintf("PASS '%s'\r\n", testtext.c_str()));
        SetTextAttr(7);
      }
      vormaSetResult(interp, "1", 0);
      return VORMA_OK;
    }
    // The failure is printed on the console, and the caller learns of it through VORMA_ERROR. The
    // words shown are the value as written and the test after any unescaping.
    SetTextAttr(12);
    if (line)
      print(strprintf("%s: Line %li: Assertion failed: '%s' != '%s'\r\n", argv[0], static_cast<long>(lineno), argv[1],
                      testtext.c_str()));
    else print(strprintf("%s: Assertion failed: '%s' != '%s'\r\n", argv[0], argv[1], testtext.c_str()));
    SetTextAttr(7);
    return VORMA_ERROR;
  }
  // Every code but VORMA_OK arrives here, so a test ending with VORMA_RETURN counts as not
  // evaluated. The variable still has to go, or the next assert in this frame would refuse its
  // name.
  if (unset_local(interp, name) != VORMA_OK)
    return queltError(interp, "assert: Failed to unset temporary variable '%s'", name.c_str());
  std::string text = "assert: Failed to evaluate '" + testtext + "'";
  if (line) text += strprintf(" at line %li", static_cast<long>(lineno));
  // Set after the unset, so that command cannot replace the message. The text goes in through %s
  // because the test may contain a percent sign.
  vormaSetErrorMsg(interp, "%s\n", text.c_str());
  return VORMA_ERROR;
}

const vormaCommandEntry kCommands[] = {
    {"assert", vormaCommandAssert},
    {"debug", vormaCommandDebug},
    {"trace", vormaCommandTrace, 2},
    {"watch", vormaCommandWatch, 2},
};

VORMA_STARTUP void vormaRegisterTracingCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
