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

enum Sub { kCreate, kPeek, kPop, kIsEmpty, kSize, kCount, kClear, kList, kListr, kPush, kUnset, kItem, kForeach, kNone };

const char* const kSubWords[] = {"create", "peek", "pop",  "is_empty", "size", "count",   "clear",
                                 "list",   "listr", "push", "unset",   "item", "foreach", nullptr};

// Subcommand words ignore case, but count and clear only with a lower-case
// first letter.
Sub sub_of(const char* word) {
  for (int i = 0; kSubWords[i]; ++i) {
    if (strcasecmp(word, kSubWords[i]) != 0) continue;
    if ((i == kCount || i == kClear) && word[0] != 'c') return kNone;
    return static_cast<Sub>(i);
  }
  return kNone;
}

int answer_count(vormaInterp* interp, int64_t n) {
  vormaSetResultStr(interp, std::to_string(n));
  return VORMA_OK;
}

int create(vormaInterp* interp, int argc, char** argv) {
  if (argc < 4) return vormaWrongArgs(interp, argc, argv);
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

int push(vormaInterp* interp, int argc, char** argv, Stack* s) {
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

int item(vormaInterp* interp, int argc, char** argv, Stack* s) {
  int32_t index = std::strcmp(argv[argc - 1], "-end") == 0 ? s->count() - 1 : readint32(argv[3]);
  if (index < 0) index = 0;
  const char* text = s->itemstr(index);
  if (!text) text = argc >= 5 ? argv[4] : "{}";
  vormaSetResult(interp, text, 0);
  return VORMA_OK;
}

int list(vormaInterp* interp, Stack* s, bool top_first) {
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
int foreach(vormaInterp* interp, int argc, char** argv, Stack* s) {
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

int unknown(vormaInterp* interp, char** argv) {
  return queltError(interp, "%s: Unknown argument '%s'", argv[0], argv[1]);
}

}  // namespace

int vormaCommandStack(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  const char* cmd = argv[0];
  const char* word = argv[1];
  const char* name = argv[2];
  Sub sub = sub_of(word);
  vormaVar* found = queltGetVar(interp, name, -1);
  if (!found) {
    if (sub == kCreate) return create(interp, argc, argv);
    if (queltHasOption(argc, argv, 3, "-nocomplain")) {
      vormaSetResult(interp, "1", 0);
      return VORMA_OK;
    }
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s %s: '%s' not found", cmd, word, name);
  }
  // A link acts on its target.
  vormaVar* v = vormaFollowLinks(found);
  if (sub == kCreate) {
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s %s: Variable '%s' already exists", cmd, word, name);
  }
  if (v->type != VT_STACK) return queltError(interp, "%s %s: '%s' exists and is not a stack variable", cmd, word, name);
  if (sub == kUnset) return unset_stack(interp, argc, argv, found);
  Stack* s = v->stack;
  if (!s) {
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s %s: Stack '%s' not initialised", cmd, word, name);
  }
  if (argc == 3) {
    switch (sub) {
      case kPeek:
        vormaSetResult(interp, s->peekstr(), 0);
        return VORMA_OK;
      case kPop: {
        char* text = s->popstr();
        vormaSetResult(interp, text, 0);
        std::free(text);
        return VORMA_OK;
      }
      case kIsEmpty:
        vormaSetResult(interp, s->isempty() ? "1" : "0", 0);
        return VORMA_OK;
      case kSize:
        return answer_count(interp, s->size());
      case kCount:
        return answer_count(interp, s->count());
      case kClear:
        s->clear();
        vormaSetResult(interp, "1", 0);
        return VORMA_OK;
      case kList:
      case kListr:
        return list(interp, s, sub == kList);
      default:
        return unknown(interp, argv);
    }
  }
  if (sub == kPush) return push(interp, argc, argv, s);
  if (sub == kItem) return item(interp, argc, argv, s);
  if (sub == kForeach && argc >= 5) return foreach(interp, argc, argv, s);
  return unknown(interp, argv);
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
