// Script text from outside the running script: `source` runs a file with
// its own argc and argv, `interp` runs a script in a child interpreter and
// then the command line there.
#include "commands/lang/scripts.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/lang/arraycmd.h"
#include "core/vars/arrays.h"
#include "commands/lang/cmdline.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "core/preproc/preproc.h"
#include "core/preproc/radix.h"
#include "core/interp/hooks.h"
#include "commands/lang/unset.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/files.h"

namespace {

struct Restore {
  int32_t& flag;
  int32_t saved;
  explicit Restore(int32_t& f) : flag(f), saved(f) {}
  ~Restore() { flag = saved; }
};

// argv emptied (it stays an array when protected) and refilled with the
// elements, argc set to the count; both constant as at start-up.
void set_arguments(vormaInterp* interp, const std::vector<std::string>& elements, size_t count) {
  std::string a = "argv";
  std::vector<char*> unset{const_cast<char*>("array"), const_cast<char*>("unset"), a.data(),
                           const_cast<char*>("-nocomplain"), nullptr};
  queltCommandArray(interp, 4, unset.data(), nullptr);
  for (size_t i = 0; i < elements.size(); ++i)
    queltArraySet(interp, "argv", std::to_string(i).c_str(), elements[i].c_str(), -1, 1, 1);
  vormaSetConst(interp, "argv");
  vormaCreateConst(interp, "argc", std::to_string(count).c_str(), 1, 1);
}

int queltCommandSource(vormaInterp* interp, int argc, char** argv, void*) {
  Restore preprocessor(vormaPreprocessorOn);
  vormaPreprocessorOn = 1;
  const char* file = argv[1];
  if (!fileexists(file)) return queltError(interp, "%s: File '%s' not found", argv[0], file);
  char* text = nullptr;
  int64_t size = readwholefile(file, &text, 0, "rb", 0);
  // A folder reads as nothing, as an empty file does, but is no script.
  if (size < 0 || (size > 0 && !text) || direxists(file)) {
    std::free(text);
    return queltError(interp, "eval: Error reading file '%s'", file);
  }
  vormaBackslashEscapes = 1;
  if (!text || !*text) {
    std::free(text);
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  std::string full = qplat::full_path(file);
  vormaScriptName = full.empty() ? file : full;
  // A failed pass has reported; the text runs as it then stands.
  if (vormaPreprocess(&text, "source", 1, 0, 0) > 0) vormaConvertRadixLiterals(&text);
  std::string script = text ? text : "";
  std::free(text);

  // The caller's arguments, whenever it has an argc.
  vormaVar* count = queltGetVar(interp, "argc", -1);
  bool had = count != nullptr;
  std::vector<std::string> saved;
  if (had) {
    int32_t n = readint32(count->value.c_str());
    for (int32_t i = 0; i < n; ++i) {
      const char* v = nullptr;
      queltArrayGet(interp, "argv", std::to_string(i).c_str(), &v, 0);
      saved.push_back(v ? v : "");
    }
  }
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    char* escaped = vormaEscapeSpecials(argv[i]);
    words.push_back(escaped ? escaped : "");
    std::free(escaped);
  }
  set_arguments(interp, words, words.size());
  preprocessor.flag = preprocessor.saved;

  int code = queltEval(interp, script.c_str());
  if (code == VORMA_RETURN) code = VORMA_OK;
  std::string result = interp->result;
  int32_t bracket = interp->lastbracketcode;
  if (had) {
    set_arguments(interp, saved, saved.size());
  } else {
    vormaUnsetConst(interp, "argc");
    vormaUnsetConst(interp, "argv");
  }
  interp->lastbracketcode = bracket;
  vormaSetResultStr(interp, result);
  return code;
}

// The child interpreter of interp: torn down, and the current one restored,
// on every way out.
struct Child {
  vormaInterp* saved = _pglobal_interp;
  vormaInterp* ip = nullptr;
  Child() : ip(queltHooks.make_interp()) {}
  ~Child() {
    queltHooks.free_interp(ip);
    _pglobal_interp = saved;
  }
};

int queltCommandInterp(vormaInterp* interp, int argc, char** argv, void*) {
  // The values to hand over are read before the child exists.
  std::vector<std::pair<std::string, std::string>> handed;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-var") != 0) continue;
    const char* name = argv[++i];
    vormaVar* v = queltGetVar(interp, name, -1);
    if (!v || v->value.empty()) return queltError(interp, "%s: Variable '%s' not found", argv[0], name);
    handed.emplace_back(name, v->value);
  }
  Child child;
  for (const auto& [name, value] : handed)
    if (vormaSetVar(child.ip, name.c_str(), value.c_str(), -1) != 0) {
      _pglobal_interp = child.saved;
      return queltError(interp, "%s: Failed to set variable '%s'", argv[0], name.c_str());
    }
  int code = argc >= 2 ? queltEval(child.ip, argv[1]) : VORMA_OK;
  if (code == VORMA_ERROR || code == VORMA_RETURN || code == VORMA_BREAK || code == VORMA_EXIT) {
    std::string result = child.ip->result;
    _pglobal_interp = child.saved;
    vormaSetResultStr(interp, result);
    return code == VORMA_EXIT ? VORMA_OK : code;
  }
  int32_t answer = vormaCommandLineLoop(child.ip, "", vormaPromptTemplate.c_str());
  _pglobal_interp = child.saved;
  return answer != 0 ? VORMA_ERROR : VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"interp", queltCommandInterp},
    {"source", queltCommandSource, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterScriptCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
