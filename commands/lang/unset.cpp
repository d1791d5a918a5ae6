// Removing variables: unset, clear and vormaUnsetConst. A link is removed on
// its own; nothing is ever freed through it.
#include "commands/lang/unset.h"

#include <cstring>
#include <string>
#include <vector>

#include "commands/lang/arraycmd.h"
#include "core/vars/arrays.h"
#include "core/command.h"
#include "commands/lang/stackvars.h"
#include "core/vars/structs.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"

namespace {

bool global_prefix(const char* name) { return name[0] == ':' && name[1] == ':'; }

// Filled by vormaUnset before it handles the first name. quiet does more than drop messages:
// remove_one then skips constant and protected variables where it would otherwise fail.
struct UnsetOptions {
  bool glob = false, quiet = false, constants = false, nocase = false;
};

// The key of an element reference: the text in the parentheses, double
// quotes trimmed, backslash-blank pairs as blanks.
std::string element_key(const std::string& ref, size_t open) {
  // The last ")" closes the reference, so a key may hold parentheses: "a(x(1))" gives "x(1)". With
  // no ")" after the opening one, the key runs to the end of the text.
  size_t close = ref.rfind(')');
  std::string key = ref.substr(open + 1, close == std::string::npos || close < open ? std::string::npos : close - open - 1);
  // Just one pair of quotes is taken off, and a key that is a single quote stays as it is.
  if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == ' ') {
      out += ' ';
      ++i;
    } else {
      out += key[i];
    }
  }
  return out;
}

// One element reference: 0 removed (the command ends there), 1 not.
int unset_element(vormaInterp* interp, char** argv, const std::string& ref, size_t open, const UnsetOptions& o) {
  std::string base = ref.substr(0, open);
  // Links are followed here, so an element named through a link is removed from the table of the
  // target.
  vormaVar* v = vormaFollowLinks(queltGetVarGlob(interp, base.c_str(), o.nocase ? 1 : 0, -1));
  std::string key = element_key(ref, open);
  char* value = nullptr;
  // get only tells whether the key exists; the value it fills in is not used. The tests before it
  // keep a missing variable or table from being read.
  if (v && v->type == VT_ARRAY && v->table && v->table->get(key.c_str(), &value)) {
    v->table->remove(key.c_str());
    return 0;
  }
  if (!o.quiet) queltError(interp, "%s: %s unsetting array element '%s'", argv[0], "Error", ref.c_str());
  return 1;
}

// kSkipped is no failure: vormaUnset goes on with the next word and can still answer 1. Only
// kFailed ends the command.
enum Outcome { kRemoved, kSkipped, kFailed };

// Removes one variable of a frame, as plain unset does.
Outcome remove_one(vormaInterp* interp, char** argv, const char* written, vormaCallFrame* frame, vormaVar* v,
                   const UnsetOptions& o) {
  const char* cmd = argv[0];
  // Comes before the quiet tests, so a struct field fails even under -nocomplain.
  if (v->type == VT_FIELD) {
    vormaSetErrorCode(interp, 6, cmd);
    return kFailed;
  }
  if (v->is_constant && !o.constants) {
    if (o.quiet) return kSkipped;
    vormaSetResult(interp, "0", 0);
    queltError(interp, "%s %s: Can't unset const '%s' (use -const)", cmd, written, v->name.c_str());
    return kFailed;
  }
  // Protection is tested on variables that are not constant. Thus -const does not lift it from an
  // ordinary variable, while a constant removed with -const goes even if it is protected as well.
  if (!v->is_constant && v->is_protected) {
    if (o.quiet) return kSkipped;
    vormaSetResult(interp, "0", 0);
    queltError(interp, "%s: Static variable '%s' is protected", cmd, v->name.c_str());
    return kFailed;
  }
  switch (v->type) {
    case VT_ARRAY: {
      if (v->is_link) {  // a link goes alone; its target keeps its table
        vormaRemoveVar(frame, v);
        return kRemoved;
      }
      std::vector<std::string> words{"array", "unset", v->name};
      if (o.quiet) words.push_back("-nocomplain");
      std::vector<char*> w;
      // These pointers lead into the strings of words, so words must be complete before this loop
      // and must not change until the call is over.
      for (std::string& s : words) w.push_back(s.data());
      w.push_back(nullptr);
      int code;
      {
        // array unset gets only a name, so the frame that holds v has to be the current one during
        // the call. The inner block ends the switch before anything is reported.
        vormaFrameSwitch there(interp, frame);
        code = queltCommandArray(interp, static_cast<int>(words.size()), w.data(), nullptr);
      }
      if (code == VORMA_OK) return kRemoved;
      queltError(interp, "%s: Failed to unset array '%s'", cmd, written);
      vormaSetResult(interp, "0", 0);
      return kFailed;
    }
    case VT_STRUCT:
      vormaStructRemove(frame, v);
      return kRemoved;
    case VT_AUTO:
    case VT_POINTER:
    case VT_DICT:
      vormaRemoveVar(frame, v);
      return kRemoved;
    // A VT_STACK variable ends up here and fails, with or without -nocomplain. The clear command
    // therefore sends stacks to vormaStackUnset.
    default:
      queltError(interp, "%s: Unhandled var type '%s' for '%s'", cmd, vormaVarTypeName(v->type), v->name.c_str());
      return kFailed;
  }
}

// Glob mode over one frame: 0 went through, 1 failed (reported).
int unset_glob(vormaInterp* interp, char** argv, const char* pattern, const UnsetOptions& o, bool* matched) {
  vormaCallFrame* frame = interp->callframe;
  if (global_prefix(pattern)) {
    pattern += 2;
    frame = interp->globalframe ? interp->globalframe : frame;
  }
  for (vormaVar* v = frame->vars; v;) {
    // Read before v is removed, because v cannot be used afterwards.
    vormaVar* next = v->next;
    if (!wildmatch(v->name.c_str(), pattern, o.nocase ? 1 : 0)) {
      v = next;
      continue;
    }
    *matched = true;
    // A constant ends the walk, as success when quiet and as failure otherwise. Variables removed
    // before it stay removed.
    if (v->is_constant && !o.constants) {
      if (o.quiet) return 0;
      vormaSetResult(interp, "0", 0);
      queltError(interp, "%s %s: Can't unset const '%s' (use -const)", argv[0], pattern, v->name.c_str());
      return 1;
    }
    // Glob mode removes only VT_AUTO and VT_POINTER variables. A matching array stops the walk
    // unless quiet, and other types such as structs are left in place, though they count as
    // matched.
    if (v->type == VT_ARRAY) {
      if (!o.quiet) return queltError(interp, "%s: Can't unset array '%s' (use array unset)", argv[0], v->name.c_str());
    } else if (v->type == VT_AUTO || v->type == VT_POINTER) {
      if (!v->is_constant && v->is_protected) {
        if (o.quiet) return 0;
        vormaSetResult(interp, "", 0);
        return queltError(interp, "%s: Static variable '%s' is protected", argv[0], v->name.c_str());
      }
      vormaRemoveVar(frame, v);
    }
    v = next;
  }
  return 0;
}

}  // namespace

int vormaUnset(vormaInterp* interp, int argc, char** argv) {
  // Counted here: other families call this through vormaUnsetWords.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  UnsetOptions o;
  // The options are gathered in a pass of their own, so one written after a name still applies to
  // it: "unset a -const" removes the constant a. Null words are left for the second pass to
  // report.
  for (int i = 2; i < argc; ++i) {
    if (!argv[i]) continue;
    if (std::strcmp(argv[i], "-glob") == 0) o.glob = true;
    if (std::strcmp(argv[i], "-nocomplain") == 0) o.quiet = true;
    if (std::strcmp(argv[i], "-const") == 0) o.constants = true;
    if (std::strcmp(argv[i], "-nocase") == 0) o.nocase = true;
  }
  bool missing = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) return queltError(interp, "%s: Arg %i is NULL", argv[0], i);
    // Any word with a leading dash is passed over, whether it is a known option or not, so such a
    // word never names a variable here.
    if (argv[i][0] == '-') continue;
    // The word may be the script's own text: escapes are resolved in a copy.
    std::string name = argv[i];
    if (name.find('\\') != std::string::npos) {
      vormaUnescapeInPlace(name.data());
      // Resolving escapes can shorten the text, and the string must end at the new NUL. Otherwise
      // the search for "(" would run over the old tail.
      name.resize(std::strlen(name.c_str()));
    }
    // The search starts at the second character, so a name beginning with "(" is not split there.
    // For an empty name find simply answers npos.
    size_t open = name.find('(', 1);
    // An element reference ends the command either way: "unset a(x) b" leaves b alone. Under
    // -nocomplain a missing element gives result 0 with VORMA_OK.
    if (open != std::string::npos) {
      if (unset_element(interp, argv, name, open, o) == 0) {
        vormaSetResult(interp, "1", 0);
        return VORMA_OK;
      }
      vormaSetResult(interp, "0", 0);
      return o.quiet ? VORMA_OK : VORMA_ERROR;
    }
    if (o.glob) {
      bool matched = false;
      if (unset_glob(interp, argv, name.c_str(), o, &matched)) return VORMA_ERROR;
      if (!matched) {
        missing = true;
        if (!o.quiet) queltError(interp, "%s: '%s' not found", argv[0], name.c_str());
      }
      continue;
    }
    vormaCallFrame* frame = interp->callframe;
    const char* bare = name.c_str();
    if (global_prefix(bare)) {
      bare += 2;
      frame = interp->globalframe ? interp->globalframe : frame;
    }
    // Only this one frame is searched and no link is followed, so a link is removed itself and not
    // its target.
    vormaVar* v = vormaFindVarInFrame(frame, bare);
    if (!v) {
      // A missing name does not stop the others: "unset a nope b" removes a and b and then answers
      // 0 with VORMA_ERROR.
      missing = true;
      if (!o.quiet) queltError(interp, "%s: '%s' not found", argv[0], name.c_str());
      continue;
    }
    if (remove_one(interp, argv, name.c_str(), frame, v, o) == kFailed) return VORMA_ERROR;
  }
  if (missing && !o.quiet) {
    vormaSetResult(interp, "0", 0);
    return VORMA_ERROR;
  }
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

// The words are taken by value because vormaUnset wants writable, NUL-ended text. The pointers
// stay good since words is not touched once they are taken, and the closing null is not counted in
// argc.
int vormaUnsetWords(vormaInterp* interp, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return vormaUnset(interp, static_cast<int>(words.size()), argv.data());
}

int32_t vormaUnsetConst(vormaInterp* interp, const char* name) {
  if (!interp || !name) return 1;
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v) return 1;
  // With its table gone the variable is turned into a plain VT_AUTO, so remove_one drops it
  // directly without calling array unset. A link is left out because the table belongs to its
  // target.
  if (v->type == VT_ARRAY && !v->is_link) {
    delete v->table;
    v->table = nullptr;
    v->type = VT_AUTO;
  }
  return vormaUnsetWords(interp, {"unset", name, "-nocomplain", "-const"});
}

namespace {

int queltCommandUnset(vormaInterp* interp, int argc, char** argv, void*) { return vormaUnset(interp, argc, argv); }

int queltCommandClear(vormaInterp* interp, int argc, char** argv, void*) {
  // At level 0 the current frame is the global one, which lets the code below use callframe for
  // it.
  if (vormaCurrentLevel(interp) != 0) return queltError(interp, "%s: Valid only at global level", argv[0]);
  bool list = queltHasOption(argc, argv, 1, "-list");
  vormaCallFrame* global = interp->callframe;
  int64_t count = 0;
  std::string names;
  for (vormaVar* v = global->vars; v;) {
    vormaVar* next = v->next;
    if (v->is_protected || v->type == VT_FIELD) {
      v = next;
      continue;
    }
    // The unset call below passes no -const and would quietly skip a constant. Protected variables
    // were passed over above and keep their flag.
    v->is_constant = 0;
    // A copy, because v may be gone after the unset while the name is still needed for the lookup
    // and the list.
    std::string name = v->name;
    int code = v->type == VT_STACK ? vormaStackUnset(interp, name.c_str())
                                   : vormaUnsetWords(interp, {"unset", name, "-nocomplain"});
    // The code alone proves nothing: under -nocomplain a skipped variable also gives VORMA_OK. It
    // counts only when the frame no longer has the name.
    if (code == VORMA_OK &&
        !vormaFindVarInFrame(global, name.c_str())) {
      ++count;
      // Names are written as list items, each followed by a blank: x and "my var" give "x {my var}
      // ".
      if (name.empty())
        names += "{}";
      else if (name.find(' ') != std::string::npos)
        names += "{" + name + "}";
      else
        names += name;
      names += ' ';
    }
    v = next;
  }
  // Set last, because each unset above left its own result. When nothing was removed, the answer
  // is "{}" with -list and "0" without.
  if (list)
    vormaSetResultStr(interp, names.empty() ? std::string("{}") : names);
  else
    vormaSetResultStr(interp, std::to_string(count));
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"clear", queltCommandClear},
    {"unset", queltCommandUnset},
};

}  // namespace

VORMA_STARTUP void vormaRegisterUnsetCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
