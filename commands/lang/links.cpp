// Scope links: upvar, global and static make a local variable stand for a
// variable of another frame; uplevel runs a script in another frame.
#include "commands/lang/links.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/command.h"
#include "commands/lang/stackvars.h"
#include "commands/lang/unset.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"

namespace {

bool global_prefix(const char* name) { return name[0] == ':' && name[1] == ':'; }

// The level a level word names: "@N" absolute, N relative to the current
// level; below 0 counts as 0.
int32_t level_of_word(vormaInterp* interp, const char* word) {
  int64_t level = word[0] == '@' ? readint32(word + 1) : int64_t{vormaCurrentLevel(interp)} - readint32(word);
  return level < 0 ? 0 : static_cast<int32_t>(level);
}

// The frame of a level, walked from the current frame towards the global one.
vormaCallFrame* frame_at(vormaInterp* interp, int32_t level) {
  for (vormaCallFrame* f = interp->callframe; f; f = f->parent)
    if (f->level == level) return f;
  return nullptr;
}

// A new link at the head of the current frame: the target's value, type,
// flags and shared containers, then the link itself.
vormaVar* make_link(vormaInterp* interp, const char* local, vormaVar* target, const std::string& subscript) {
  vormaVar* link = vormaNewVar(interp->callframe, local, nullptr);
  link->level = interp->callframe->level;
  if (subscript.empty()) {
    link->value = target->value;
    link->type = target->type;
    link->size = target->size;
    link->is_pointer = target->is_pointer;
    link->is_constant = target->is_constant;
    link->is_protected = target->is_protected;
    link->table = target->table;
    link->list = target->list;
    link->stack = target->stack;
  } else {
    char* element = nullptr;
    if (target->table && target->table->get(subscript.c_str(), &element) && element) link->value = element;
    link->subscript = subscript;
  }
  link->changed = 1;
  if (vormaLinkVar(link, target) != 0) {
    vormaRemoveVar(interp->callframe, link);
    return nullptr;
  }
  return link;
}

int already_exists(vormaInterp* interp, const char* cmd, const char* local) {
  return queltError(interp, "%s: '%s' already exists", cmd, local);
}

int link_element(vormaInterp* interp, char** argv, int32_t level, const std::string& other, const char* local) {
  const char* cmd = argv[0];
  size_t open = other.find('(');
  if (other.size() < open + 3 || other.back() != ')')
    return queltError(interp, "%s: Invalid array subscript '%s'", cmd, other.c_str());
  int depth = 0;
  for (size_t i = open; i < other.size(); ++i) {
    if (other[i] == '(') ++depth;
    if (other[i] == ')' && --depth == 0 && i + 1 != other.size())
      return queltError(interp, "%s: Invalid array subscript '%s'", cmd, other.c_str());
  }
  std::string base = other.substr(0, open);
  std::string key = other.substr(open + 1, other.size() - open - 2);
  std::string name = local && !std::strchr(local, '(') ? local : base;
  if (vormaFindVarInFrame(interp->callframe, name.c_str())) return already_exists(interp, cmd, name.c_str());
  vormaCallFrame* frame = frame_at(interp, level);
  if (!frame) {
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s: Error processing %s", cmd, other.c_str());
  }
  vormaVar* array = nullptr;
  {
    vormaFrameSwitch there(interp, frame);
    const char* value = nullptr;
    if (!queltArrayGetRef(interp, other.c_str(), &value, 0) && vormaSetVarEx(interp, other.c_str(), "", 0) != 0)
      return queltError(interp, "%s: Can't create new parent var '%s'", cmd, other.c_str());
    array = vormaFollowLinks(vormaFindVarInFrame(frame, base.c_str()));
  }
  char* element = nullptr;
  if (!array || array->type != VT_ARRAY || !array->table || !array->table->get(key.c_str(), &element))
    return queltError(interp, "%s: Variable '%s' not found (can't be created)", cmd, other.c_str());
  if (!make_link(interp, name.c_str(), array, key)) return already_exists(interp, cmd, name.c_str());
  return VORMA_OK;
}

}  // namespace

int vormaUpvar(vormaInterp* interp, int argc, char** argv) {
  bool quiet = queltHasOption(argc, argv, 1, "-nocomplain");
  // The first three words that are no options: nothing reads past them.
  struct Words {
    const char* at[3] = {};
    size_t n = 0;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const char* operator[](size_t i) const { return at[i]; }
  } words;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') {
      if (words.n < 3) words.at[words.n] = argv[i];
      ++words.n;
    }
  if (words.empty()) return vormaWrongArgs(interp, argc, argv);
  const char* cmd = argv[0];
  int32_t current = vormaCurrentLevel(interp);
  int32_t level = current > 0 ? current - 1 : 0;
  const char* level_word = nullptr;
  const char* other = words[0];
  const char* local = words[0];
  if (words.size() == 2) {
    char c = words[0][0];
    if (c == '@' || (c >= '0' && c <= '9')) {
      level_word = words[0];
      other = local = words[1];
    } else {
      local = words[1];
    }
  } else if (words.size() >= 3) {
    level_word = words[0];
    other = words[1];
    local = words[2];
  }
  if (level_word) {
    level = level_of_word(interp, level_word);
  } else if (global_prefix(other)) {
    level = 0;
  }
  std::string target = other;
  if (global_prefix(other)) {
    if (level != 0)
      return queltError(interp, "%s: Conflict between requested level %i and global var prefix '%s'", cmd, level,
                        other);
    target = other + 2;
  }
  // A "::" local name could only ever reach the global frame.
  if (global_prefix(local)) local += 2;
  if (target.find('(') != std::string::npos)
    return link_element(interp, argv, level, target, local == other || local == other + 2 ? nullptr : local);
  vormaCallFrame* frame = frame_at(interp, level);
  if (vormaFindVarInFrame(interp->callframe, local) || (frame == interp->callframe && target == local))
    return already_exists(interp, cmd, local);
  if (!frame) {
    if (quiet) return VORMA_OK;
    int32_t written = level_word ? readint32(level_word[0] == '@' ? level_word + 1 : level_word) : 1;
    vormaSetErrorMsg(interp, "%s: Variable '%s' not found at uplevel %i in %s\r\n", cmd, other, written,
                     vormaCurrentProcName(interp));
    return VORMA_ERROR;
  }
  vormaVar* t = vormaFindVarInFrame(frame, target.c_str());
  if (!t || vormaIsCutLink(t)) {
    if (t) vormaRemoveVar(frame, t);
    t = vormaNewVar(frame, target.c_str(), "");
  }
  if (!make_link(interp, local, t, std::string())) return already_exists(interp, cmd, local);
  return VORMA_OK;
}

namespace {

int queltCommandUpvar(vormaInterp* interp, int argc, char** argv, void*) { return vormaUpvar(interp, argc, argv); }

// Runs upvar with words of our own (upvar only reads them).
int upvar_words(vormaInterp* interp, const char* level, const char* other, const char* local) {
  char* argv[] = {const_cast<char*>("upvar"), const_cast<char*>(level), const_cast<char*>(other),
                  const_cast<char*>(local), nullptr};
  return vormaUpvar(interp, 4, argv);
}

int queltCommandGlobal(vormaInterp* interp, int argc, char** argv, void*) {
  int names = argc;
  const char* init = nullptr;
  if (argc >= 3 && std::strcmp(argv[argc - 2], "-value") == 0) {
    init = argv[argc - 1];
    names = argc - 2;
  }
  vormaCallFrame* global = interp->globalframe ? interp->globalframe : interp->callframe;
  for (int i = 1; i < names; ++i) {
    const char* name = argv[i];
    const char* bare = global_prefix(name) ? name + 2 : name;
    bool existed = vormaFindVarInFrame(global, bare) != nullptr;
    int code = VORMA_OK;
    std::string local = bare;
    if (vormaCurrentLevel(interp) == 0) {
      // At the global level the name is the global itself: no link.
      if (!existed) vormaNewVar(global, bare, "");
    } else {
      size_t cut = local.rfind("::");
      if (cut != std::string::npos) local = local.substr(cut + 2);
      code = upvar_words(interp, "@0", name, local.c_str());
    }
    if (code != VORMA_OK) {
      queltError(interp, "%s: %s setting variable '%s'", argv[0], "Error", name);
      vormaSetResult(interp, "0", 0);
      return code;
    }
    // Through the local name, so that the link and its target agree.
    if (init && *init && !existed) vormaSetVar(interp, local.c_str(), init, -1);
  }
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

int queltCommandStatic(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "0", 0);
  const char* cmd = argv[0];
  const char* name = argv[1];
  bool unset_mode = false, quiet = false;
  const char* init = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-unset") == 0)
      unset_mode = true;
    else if (std::strcmp(argv[i], "-nocomplain") == 0)
      quiet = true;
    else
      init = argv[i];
  }
  if (unset_mode) {
    vormaVar* v = vormaFindVarInFrame(interp->callframe, name);
    if (!v) return quiet ? VORMA_OK : queltError(interp, "%s: Variable '%s' not found", cmd, name);
    if (!v->is_protected) return quiet ? VORMA_OK : queltError(interp, "%s: Can't unset non-static variable '%s'", cmd, name);
    v->is_protected = 0;
    std::string word = name;
    int code = v->type == VT_STACK ? vormaStackUnset(interp, name) : vormaUnsetWords(interp, {"unset", word, "-nocomplain"});
    if (code != VORMA_OK && !quiet) queltError(interp, "%s: Failed to unset '%s'", cmd, name);
    return code;
  }
  vormaCallFrame* global = interp->globalframe ? interp->globalframe : interp->callframe;
  bool inside = vormaCurrentLevel(interp) > 0;
  std::string gname = inside ? std::string(vormaCurrentProcName(interp)) + "::" + name : std::string(name);
  vormaVar* g = vormaFindVarInFrame(global, gname.c_str());
  bool existed = g != nullptr;
  // Protected before the link copies its flags, so that -unset works in the
  // declaring call.
  if (!g) g = vormaNewVar(global, gname.c_str(), "");
  g->is_protected = 1;
  if (inside) {
    int code = upvar_words(interp, "@0", gname.c_str(), name);
    if (code != VORMA_OK) return code;
  }
  if (!existed) {
    if (vormaSetVarEx(interp, name, "", 0) != 0) return VORMA_ERROR;
    if (init) return vormaSetVarEx(interp, name, init, 1) == 0 ? VORMA_OK : VORMA_ERROR;
    return VORMA_OK;
  }
  if (g->type != VT_AUTO && !quiet)
    return queltError(interp, "%s: Can't assign to variable %s of type %s", cmd, name, vormaVarTypeName(g->type));
  return VORMA_OK;
}

int queltCommandUplevel(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t level = argc == 3 ? level_of_word(interp, argv[1]) : 0;
  vormaCallFrame* frame = frame_at(interp, level);
  if (!frame) return queltError(interp, "%s: Callframe %i not found", argv[0], level);
  vormaFrameSwitch there(interp, frame);
  return queltEval(interp, argv[argc - 1]);
}

const vormaCommandEntry kCommands[] = {
    {"global", queltCommandGlobal, 2},
    {"static", queltCommandStatic, 2},
    {"uplevel", queltCommandUplevel, 2, 3},
    {"upvar", queltCommandUpvar},
};

}  // namespace

VORMA_STARTUP void vormaRegisterLinkCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
