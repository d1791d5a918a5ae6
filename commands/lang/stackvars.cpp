// Stack variables: a variable of type 8 owning a bounded Stack of texts, and
// the stack command that makes, fills, reads, walks and removes them.
#include "commands/lang/stackvars.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/vars/setvar.h"
#include "core/command.h"
#include "commands/lang/unset.h"
#include "incw/containers.h"
#include "incw/numtext.h"

namespace {

// The Stack of the stack variable named by word 3, which the command has
// found and checked before any subcommand that reads it runs.
Stack* stack_of(vormaInterp* interp, char** argv) { return vormaFollowLinks(queltGetVar(interp, argv[2], -1))->stack; }

int answer_count(vormaInterp* interp, int64_t n) {
  vormaSetResultStr(interp, std::to_string(n));
  return VORMA_OK;
}

int create(vormaInterp* interp, char** argv) {
  const char* cmd = argv[0];
  const char* name = argv[2];
  vormaVar* v = vormaSetVar(interp, name, "", -1) == 0 ? queltGetVar(interp, name, -1) : nullptr;
  if (!v) return queltError(interp, "%s create: '%s' failed", cmd, name);
  v->type = VT_STACK;
  int32_t capacity = readint32(argv[3]);
  if (capacity < 1) capacity = 1;
  Stack* s = new (std::nothrow) Stack(capacity, true);
  if (!s) {
    vormaSetErrorCode(interp, 5, cmd);
    vormaSetResult(interp, "0", 0);
    return VORMA_ERROR;
  }
  if (!s->isvalid()) {
    delete s;
    return queltError(interp, "%s create failed", cmd);
  }
  v->stack = s;
  v->value = "<stack>";
  v->changed = 1;
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

// The variable goes as a plain one through unset, which frees its Stack with
// it (a link gives up only itself). When unset keeps the variable, it stays
// the stack it was.
int unset_stack(vormaInterp* interp, int argc, char** argv, vormaVar* v) {
  const char* name = argv[2];
  bool quiet = queltHasOption(argc, argv, 3, "-nocomplain");
  int32_t type = v->type;
  v->type = VT_AUTO;
  std::vector<std::string> words = {"unset", name};
  if (quiet) words.emplace_back("-nocomplain");
  int code = vormaUnsetWords(interp, words);
  if (queltGetVar(interp, name, -1) == v) v->type = type;
  vormaSetResult(interp, code == VORMA_OK ? "1" : "0", 0);
  return code;
}

int push(vormaInterp* interp, int argc, char** argv) {
  Stack* s = stack_of(interp, argv);
  int64_t count = s->count();
  for (int i = 3; i < argc; ++i) {
    if (count >= s->size()) {
      vormaSetResult(interp, "Stack overflow", 0);
      return VORMA_ERROR;
    }
    if (s->pushstr(argv[i]) >= 0) ++count;
  }
  return answer_count(interp, count);
}

int item(vormaInterp* interp, int argc, char** argv) {
  Stack* s = stack_of(interp, argv);
  int32_t index = std::strcmp(argv[argc - 1], "-end") == 0 ? s->count() - 1 : readint32(argv[3]);
  if (index < 0) index = 0;
  const char* text = s->itemstr(index);
  if (!text) text = argc >= 5 ? argv[4] : "{}";
  vormaSetResult(interp, text, 0);
  return VORMA_OK;
}

template <bool TopFirst>
int list(vormaInterp* interp, int, char** argv) {
  Stack* s = stack_of(interp, argv);
  const bool top_first = TopFirst;
  int32_t n = s->count();
  std::vector<char*> words(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    words[static_cast<size_t>(i)] = const_cast<char*>(s->itemstr(top_first ? n - 1 - i : i));
  char* text = vormaListFromArgv(words.data(), n, 0);
  vormaSetResult(interp, text, 0);
  std::free(text);
  return VORMA_OK;
}

// The variable and its Stack are fetched again before each pass: a body may
// pop, unset or replace the stack, and the loop goes on only while the
// variable still holds the Stack it began with.
int foreach(vormaInterp* interp, int argc, char** argv) {
  Stack* s = stack_of(interp, argv);
  const char* name = argv[2];
  const char* loopvar = argv[3];
  bool reverse = false;
  for (int i = 5; i < argc; ++i)
    if (std::strncmp(argv[i], "-r", 2) == 0) reverse = true;
  int32_t n = s->count();
  for (int32_t k = 0; k < n; ++k) {
    vormaVar* v = vormaFollowLinks(queltGetVar(interp, name, -1));
    if (!v || v->type != VT_STACK || v->stack != s) return VORMA_OK;
    const char* text = s->itemstr(reverse ? n - 1 - k : k);
    if (vormaSetVarChecked(interp, "stack foreach", loopvar, text ? text : "") != 0)
      return queltError(interp, "stack foreach: Failed to set '%s'", loopvar);
    int code = queltEval(interp, argv[4]);
    if (code == VORMA_RETURN) return VORMA_OK;
    if (code != VORMA_OK) return code;
  }
  return VORMA_OK;
}

int peek(vormaInterp* interp, int, char** argv) {
  vormaSetResult(interp, stack_of(interp, argv)->peekstr(), 0);
  return VORMA_OK;
}

int pop(vormaInterp* interp, int, char** argv) {
  char* text = stack_of(interp, argv)->popstr();
  vormaSetResult(interp, text, 0);
  std::free(text);
  return VORMA_OK;
}

int is_empty(vormaInterp* interp, int, char** argv) {
  vormaSetResult(interp, stack_of(interp, argv)->isempty() ? "1" : "0", 0);
  return VORMA_OK;
}

int size(vormaInterp* interp, int, char** argv) { return answer_count(interp, stack_of(interp, argv)->size()); }
int count(vormaInterp* interp, int, char** argv) { return answer_count(interp, stack_of(interp, argv)->count()); }

int clear(vormaInterp* interp, int, char** argv) {
  stack_of(interp, argv)->clear();
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

int unknown(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s: Unknown argument '%s'", argv[0], argv[1]);
}

// The subcommands over an existing stack. Names compared case-blind, but
// count and clear only with a lower-case first letter; too many or too few
// words make no subcommand of a word.
const queltSubcommand kStackOps[] = {
    {"peek", queltCaseBlind, 3, 3, peek},
    {"pop", queltCaseBlind, 3, 3, pop},
    {"is_empty", queltCaseBlind, 3, 3, is_empty},
    {"size", queltCaseBlind, 3, 3, size},
    {"count", queltCaseBlindRest, 3, 3, count},
    {"clear", queltCaseBlindRest, 3, 3, clear},
    {"list", queltCaseBlind, 3, 3, list<true>},
    {"listr", queltCaseBlind, 3, 3, list<false>},
    {"push", queltCaseBlind, 4, 0, push},
    {"item", queltCaseBlind, 4, 0, item},
    {"foreach", queltCaseBlind, 5, 0, foreach},
};

// The answer to a name that is no variable: quietly 1 with -nocomplain.
int not_found(vormaInterp* interp, int argc, char** argv) {
  if (queltHasOption(argc, argv, 3, "-nocomplain")) {
    vormaSetResult(interp, "1", 0);
    return VORMA_OK;
  }
  vormaSetResult(interp, "0", 0);
  return queltError(interp, "%s %s: '%s' not found", argv[0], argv[1], argv[2]);
}

int not_a_stack(vormaInterp* interp, char** argv) {
  return queltError(interp, "%s %s: '%s' exists and is not a stack variable", argv[0], argv[1], argv[2]);
}

int create_stack(vormaInterp* interp, int argc, char** argv) {
  if (!queltGetVar(interp, argv[2], -1)) {
    // The count is looked at once the name is known to be free.
    if (argc < 4) return vormaWrongArgs(interp, argc, argv);
    return create(interp, argv);
  }
  vormaSetResult(interp, "0", 0);
  return queltError(interp, "%s %s: Variable '%s' already exists", argv[0], argv[1], argv[2]);
}

int unset(vormaInterp* interp, int argc, char** argv) {
  vormaVar* found = queltGetVar(interp, argv[2], -1);
  if (!found) return not_found(interp, argc, argv);
  if (vormaFollowLinks(found)->type != VT_STACK) return not_a_stack(interp, argv);
  return unset_stack(interp, argc, argv, found);
}

// Any other word, once the name is a stack with its Stack: a link acts on
// its target.
int stack_op(vormaInterp* interp, int argc, char** argv) {
  vormaVar* found = queltGetVar(interp, argv[2], -1);
  if (!found) return not_found(interp, argc, argv);
  vormaVar* v = vormaFollowLinks(found);
  if (v->type != VT_STACK) return not_a_stack(interp, argv);
  if (!v->stack) {
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s %s: Stack '%s' not initialised", argv[0], argv[1], argv[2]);
  }
  return queltDispatch(interp, argc, argv, kStackOps, {unknown, unknown});
}

// The subcommands that find the variable themselves.
const queltSubcommand kStackVars[] = {
    {"create", queltCaseBlind, 0, 0, create_stack},
    {"unset", queltCaseBlind, 0, 0, unset},
};

}  // namespace

int vormaCommandStack(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: vormaStackUnset calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  return queltDispatch(interp, argc, argv, kStackVars, {stack_op, nullptr});
}

int vormaStackUnset(vormaInterp* interp, const char* name) {
  std::string words[] = {"stack", "unset", name, "-nocomplain"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
  return vormaCommandStack(interp, 4, argv, nullptr);
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"stack", vormaCommandStack},
};

}  // namespace

VORMA_STARTUP void vormaRegisterStackCommands(vormaInterp* interp) {
  vormaRegisterTable(interp, kCommands);
  // The start-up list names stack twice; the second registration answers 8
  // and leaves the first in place.
  vormaRegisterCommand(interp, "stack", vormaCommandStack, nullptr, 0);
}
