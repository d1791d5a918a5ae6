// Predicates: the is_ family, defined, all and any. Each answers "1" or "0".
#include "commands/values/predicates.h"

#include <cctype>
#include <cstring>
#include <string>

#include "commands/values/lists.h"
#include "core/eval/eval.h"
#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/expr/functs.h"
#include "incw/containers.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"

namespace {

// Answers yes-or-no questions about texts, variables, commands and functions by setting the result
// to 1 or 0. A "no" is still a successful command; error codes are kept for wrong argument counts
// and for some lookups that fail. Some handlers judge the argument itself, while others take it as
// a name and look it up in the interpreter. is_mod steps outside the pattern when it is given a
// script, as it then answers with that script's return code.
int answer(vormaInterp* interp, bool yes) {
  vormaSetResult(interp, yes ? "1" : "0", 0);
  return VORMA_OK;
}

// Accepts null, so callers can pass a lookup result straight in. A link that carries a subscript
// is refused even when its type is VT_AUTO.
bool plain(const vormaVar* v) { return v && v->type == VT_AUTO && !(v->is_link && !v->subscript.empty()); }

using CharClass = bool (*)(int);

struct ClassEntry {
  const char* name;
  CharClass test;
};

// Classes of the "C" locale: bytes from 128 up belong to none.
const ClassEntry kClasses[] = {
    {"is_alpha", [](int c) { return c < 128 && std::isalpha(c); }},
    {"is_alnum", [](int c) { return c < 128 && std::isalnum(c); }},
    {"is_digit", [](int c) { return c < 128 && std::isdigit(c); }},
    {"is_lower", [](int c) { return c < 128 && std::islower(c); }},
    {"is_punct", [](int c) { return c < 128 && std::ispunct(c); }},
    {"is_space", [](int c) { return c < 128 && std::isspace(c); }},
    {"is_upper", [](int c) { return c < 128 && std::isupper(c); }},
    {"is_xdigit", [](int c) { return c < 128 && std::isxdigit(c); }},
};

int queltCommandIsClass(vormaInterp* interp, int argc, char** argv, void*) {
  CharClass test = nullptr;
  for (const ClassEntry& e : kClasses)
    if (std::strcmp(argv[0], e.name) == 0) test = e.test;
  if (!test) return queltError(interp, "Unknown command %s", argv[0]);
  const char* text = argv[1];
  size_t len = std::strlen(text);
  if (argc > 2 && std::strcmp(argv[2], "-var") == 0) {
    // A missing or typed variable fails without a report.
    vormaVar* v = vormaFollowLinks(queltGetVar(interp, argv[1], -1));
    if (!plain(v)) return VORMA_ERROR;
    text = v->value.c_str();
    len = v->value.size();
  }
  for (size_t i = 0; i < len; ++i)
    if (!test(static_cast<unsigned char>(text[i]))) return answer(interp, false);
  return answer(interp, true);
}

int queltCommandIsMod(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t x = readint64(argv[1]);
  int64_t y = readint64(argv[2]);
  // A divisor of -1 leaves no remainder; the minimum divided by it would trap.
  bool divides = y != 0 && (y == -1 || x % y == 0);
  if (argc < 4) return answer(interp, divides);
  if (y == 0) return VORMA_OK;
  if (!divides) return answer(interp, false);
  int code = queltEval(interp, argv[3]);
  vormaSetResultStr(interp, std::to_string(code));
  return VORMA_OK;
}

int queltCommandIsEmpty(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  if (!*name) return answer(interp, true);
  if (!std::strchr(name, '(')) {
    vormaVar* v = vormaFollowLinks(queltGetVar(interp, name, -1));
    if (!v) return answer(interp, true);
    if (v->type == VT_ARRAY || v->type == VT_DICT) return answer(interp, !v->table || v->table->count() == 0);
    if (v->type == VT_STACK) return answer(interp, !v->stack || v->stack->count() == 0);
    return answer(interp, v->value.empty());
  }
  const char* value = nullptr;
  if (!queltArrayGetRef(interp, name, &value, 0)) return answer(interp, true);
  return answer(interp, !value || !*value);
}

}  // namespace

int vormaCommandIsSet(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: info exists calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  // One name word, the usual form: found through the word's cache.
  if (argc == 2 && argv[1][0] != '-' && !std::strchr(argv[1], '('))
    return answer(interp, vormaNamedVar(interp, argv[1]) != nullptr);
  std::string name;
  bool nocase = false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      if (std::strcmp(argv[i], "-nocase") == 0) nocase = true;
      continue;
    }
    name += argv[i];
  }
  if (name.find('(') == std::string::npos) return answer(interp, queltGetVar(interp, name.c_str(), -1) != nullptr);
  const char* value = nullptr;
  return answer(interp, queltArrayGetRef(interp, name.c_str(), &value, nocase ? 1 : 0) != 0);
}

namespace {

int queltCommandIsConst(vormaInterp* interp, int argc, char** argv, void*) {
  // A missing name is answered with 0, where most of the other predicates report wrong arguments.
  if (argc < 2) return answer(interp, false);
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  return answer(interp, v && v->is_constant);
}

int queltCommandIsNull(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, !*argv[1]);
}

int queltCommandIsNumeric(vormaInterp* interp, int argc, char** argv, void*) {
  std::string text = argv[1];
  if (queltHasOption(argc, argv, 2, "-comma"))
    for (char& c : text)
      if (c == ',') c = '.';
  return answer(interp, !text.empty() && isnumchars(text.c_str()));
}

int queltCommandIsProc(vormaInterp* interp, int argc, char** argv, void*) {
  const vormaCommand* c = queltGetCommand(interp, argv[1]);
  return answer(interp, c && c->is_proc);
}

int queltCommandIsStatic(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  return answer(interp, v && v->is_protected);
}

int queltCommandIsPointer(vormaInterp* interp, int argc, char** argv, void*) {
  if (!*argv[1]) return answer(interp, false);
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) return queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
  return answer(interp, v->is_pointer != 0);
}

int queltCommandIsList(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted as lcount counts; a failed count is no list.
  if (vormaCommandLcount(interp, argc, argv, nullptr) != VORMA_OK) return answer(interp, false);
  return answer(interp, readint32(interp->result.c_str()) > 0);
}

int queltCommandDefined(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  if (queltHasOption(argc, argv, 2, "-funct")) {
    // The table's last entry is not a function.
    for (int32_t i = 0; i < VORMA_FUNCT_COUNT - 1; ++i)
      if (std::strcmp(vormaFunctTable[i].name, name) == 0) return answer(interp, true);
    return answer(interp, false);
  }
  const vormaCommand* c = queltGetCommand(interp, name);
  if (!c) return answer(interp, false);
  if (queltHasOption(argc, argv, 2, "-proc")) return answer(interp, c->is_proc != 0);
  if (queltHasOption(argc, argv, 2, "-command")) return answer(interp, c->is_proc == 0);
  return answer(interp, true);
}

int queltCommandAll(vormaInterp* interp, int argc, char** argv, void*) {
  for (int i = 1; i < argc; ++i)
    if (readint32(argv[i]) == 0) return answer(interp, false);
  return answer(interp, true);
}

int queltCommandAny(vormaInterp* interp, int argc, char** argv, void*) {
  for (int i = 1; i < argc; ++i)
    if (readint32(argv[i]) != 0) return answer(interp, true);
  return answer(interp, false);
}

const vormaCommandEntry kCommands[] = {
    {"all", queltCommandAll, 2},
    {"any", queltCommandAny, 2},
    {"defined", queltCommandDefined, 2},
    {"is_alnum", queltCommandIsClass, 2},
    {"is_alpha", queltCommandIsClass, 2},
    {"is_const", queltCommandIsConst},
    {"is_digit", queltCommandIsClass, 2},
    {"is_empty", queltCommandIsEmpty, 2},
    {"is_list", queltCommandIsList, 2, 2},
    {"is_lower", queltCommandIsClass, 2},
    {"is_mod", queltCommandIsMod, 3},
    {"is_null", queltCommandIsNull, 2},
    {"is_numeric", queltCommandIsNumeric, 2},
    {"is_pointer", queltCommandIsPointer, 2},
    {"is_proc", queltCommandIsProc, 2},
    {"is_punct", queltCommandIsClass, 2},
    {"is_set", vormaCommandIsSet},
    {"is_space", queltCommandIsClass, 2},
    {"is_static", queltCommandIsStatic, 2},
    {"is_upper", queltCommandIsClass, 2},
    {"is_xdigit", queltCommandIsClass, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterPredicateCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
