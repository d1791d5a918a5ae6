#include "commands/lang/evalcmd.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"

// subst ?-nobackslashes? ?-nocommands? ?-novariables? text
static int vormaCommandSubst(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: the window plug-in calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  int vars = 1, cmds = 1, bs = 1;
  const char* text = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-nobackslashes")) bs = 0;
    else if (!std::strcmp(argv[i], "-nocommands")) cmds = 0;
    else if (!std::strcmp(argv[i], "-novariables")) vars = 0;
    else if (!text) text = argv[i];
  }
  if (!text) {
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  char* r = vormaSubst(interp, text, vars, cmds, bs);
  vormaSetResult(interp, r ? r : "", 0);
  std::free(r);
  return VORMA_OK;
}

static int vormaCommandEval(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: the window plug-in calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  // The text is the words themselves: nested evaluations copy nothing their
  // caller already holds.
  if (argc == 2 && argv[1][0] && argv[1][0] != '{') return queltEval(interp, argv[1]);
  bool plain = true;
  for (int i = 1; plain && i < argc; ++i) plain = vormaPlainWord(argv[i], i == 1);
  if (plain) return vormaEvalWords(interp, argc - 1, argv + 1);
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    std::string part;
    if (w[0] == '{') {
      // Only the text inside the outermost braces; what follows them is dropped.
      int depth = 0;
      bool closed = false;
      for (const char* c = w; *c; ++c) {
        if (*c == '{' && depth++ == 0) continue;
        if (*c == '}' && --depth == 0) {
          closed = true;
          break;
        }
        part += *c;
      }
      if (!closed) return queltError(interp, "eval: Missing close-brace in '%.50s'", w);
    } else {
      part = w;
    }
    if (i > 1) text += ' ';
    text += part;
  }
  if (text.empty()) {
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  return queltEval(interp, text.c_str());
}

const vormaCommandEntry kCommands[] = {
    {"subst", vormaCommandSubst},
    {"eval", vormaCommandEval},
};

VORMA_STARTUP void vormaRegisterEvalCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
