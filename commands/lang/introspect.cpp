// Introspection: vars, walk, type, is_array, varname, explain and cmdcount.
#include "commands/lang/introspect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/setvar.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "core/expr/precedence.h"
#include "incw/console.h"
#include "incw/containers.h"
#include "incw/encodings.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/pager.h"
#include "platform/console.h"

namespace {

const std::string kRule(75, '-');

void print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

// The frame a level word names (below 0 counts as 0), else the current one.
vormaCallFrame* frame_for(vormaInterp* interp, const char* level) {
  return level ? vormaGetCallFrame(interp, std::max(readint32(level), 0)) : interp->callframe;
}

// A variable by exact name: a "::" name in the global frame, else in the
// current one; a link answers its target.
vormaVar* find_named(vormaInterp* interp, const char* name) {
  vormaCallFrame* frame = interp->callframe;
  if (name[0] == ':' && name[1] == ':') {
    name += 2;
    frame = interp->globalframe;
  }
  vormaVar* v = frame ? vormaFindVarInFrame(frame, name) : nullptr;
  return v ? vormaLiveVar(interp, v) : nullptr;
}

std::string classify(const char* text) {
  char word[256] = "";
  vormaClassifyValue(text, word, sizeof word);
  return word;
}

void append_list_name(std::string& out, const std::string& name) {
  if (!out.empty()) out += ' ';
  if (name.find_first_of(" \t") != std::string::npos) out += "{" + name + "}";
  else out += name;
}

// One line of the vars listing.
void print_var_line(const vormaVar* v, const vormaVar* shown, bool wide) {
  std::string type;
  int colour = 7;
  switch (shown->type) {
    case VT_STRUCT: type = "struct", colour = 5; break;
    case VT_ARRAY: type = "array", colour = 11; break;
    case VT_STACK: type = "stack", colour = 15; break;
    default:
      type = classify(shown->value.c_str());
      if (type == "integer") colour = 10;
      else if (type == "int64") colour = 13;
      else if (type == "float") colour = 14;
      else if (type == "list") colour = 9;
  }
  if (v->is_protected) colour = 12;
  SetTextAttr(colour);
  print(strprintf("%-8.8s%s", type.c_str(), v->is_pointer ? "* " : "  "));
  SetTextAttr(7);
  const char* name = v->name.c_str();
  if (wide) print(strprintf("%s ", name));
  else if (v->name.size() <= 20) print(strprintf("%-20.20s ", name));
  else print(strprintf("%-19.19s..", name));
  SetTextAttr(v->is_constant ? 12 : colour);
  if (shown->type == VT_ARRAY) print("<array>");
  else if (shown->type == VT_STRUCT) print("<struct>");
  else if (shown->type == VT_STACK) print("<stack>");
  else if (shown->value.empty()) print("<empty>");
  else if (std::strlen(shown->value.c_str()) < 48) vormaPrintCtrl('.', "%-48.48s", shown->value.c_str());
  else vormaPrintCtrl('.', "%-46.46s..", shown->value.c_str());
  print("\r\n");
  SetTextAttr(7);
}

}  // namespace

int vormaCommandVars(vormaInterp* interp, int argc, char** argv, void*) {
  enum { kAuto, kConst, kAll } mode = kAuto;
  bool wide = false, list = false, quiet = false;
  const char* level = nullptr;
  const char* pattern = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-wide")) wide = true;
    else if (!std::strcmp(w, "-const")) mode = kConst;
    else if (!std::strcmp(w, "-auto")) mode = kAuto;
    else if (!std::strcmp(w, "-all")) mode = kAll;
    else if (!std::strcmp(w, "-list")) list = true;
    else if (!std::strcmp(w, "-quiet")) quiet = true;
    else if (!std::strcmp(w, "-level") && i + 1 < argc) level = argv[++i];
    else if (w[0] != '-') pattern = w;
  }
  vormaCallFrame* frame = frame_for(interp, level);
  auto selected = [&](const vormaVar* v) {
    if (v->name.empty()) return false;
    if (mode == kConst && !v->is_constant) return false;
    if (mode == kAuto && v->is_constant) return false;
    return !pattern || wildmatch(v->name.c_str(), pattern, 1);
  };
  if (list) {
    std::string out;
    for (vormaVar* v = frame ? frame->vars : nullptr; v; v = v->next)
      if (selected(v)) append_list_name(out, v->name);
    vormaSetResultStr(interp, out);
    return VORMA_OK;
  }
  if (!quiet) {
    std::string head = std::string("\r\nDefined ") + (mode == kConst ? "constants " : "variables ");
    if (pattern) head += strprintf("matching '%s' ", pattern);
    head += strprintf("at level %i\r\n", frame ? frame->level : 0) + kRule + "\r\n";
    print(head);
  }
  int32_t count = 0;
  for (vormaVar* v = frame ? frame->vars : nullptr; v; v = v->next) {
    if (!selected(v)) continue;
    ++count;
    if (quiet) continue;
    const vormaVar* shown = vormaLiveVar(interp, v);
    print_var_line(v, shown ? shown : v, wide);
  }
  if (!count && !quiet) print(strprintf("<no matches found> (try: %s -const)\r\n", argv[0]));
  vormaSetResultStr(interp, std::to_string(count));
  return VORMA_OK;
}

static int vormaCommandWalk(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t limit = 0;
  if (argc >= 2 && argv[1][0] != '-') limit = std::max(readint32(argv[1]), 0);
  const char* level = queltLastOptionValue(argc, argv, 1, "-level");
  vormaCallFrame* frame = frame_for(interp, level);
  if (!frame) return VORMA_ERROR;
  SetTextAttr(14);
  print(strprintf("%s: Level %li\r\n\r\n", argv[0], static_cast<long>(frame->level)));
  SetTextAttr(7);
  SetTextAttr(14);
  print("    Type Address   Name                    Value\r\n" + kRule);
  SetTextAttr(7);
  print("\r\n");
  if (!frame->vars) {
    print("\r\n");
    return VORMA_OK;
  }
  // Scripts never see addresses: a record is named by a handle in the
  // space handed to scripts, here its place in the frame's list.
  uint32_t handle = 0x00100000;
  int32_t shown = 0;
  for (vormaVar* v = frame->vars; v && (!limit || shown < limit); v = v->next, ++shown, ++handle) {
    std::string line = v->is_constant ? "   const" : strprintf("%8s", vormaVarTypeName(v->type));
    line += strprintf(" 0x%x ", handle);
    if (v->name.size() < 23) line += strprintf("%-22.22s ", v->name.c_str());
    else line += strprintf("%-20.20s...", v->name.c_str());
    line += strprintf("'%-.35s'\r\n", v->value.c_str());
    print(line);
  }
  print("\r\n");
  return VORMA_OK;
}

static int vormaCommandType(vormaInterp* interp, int argc, char** argv, void*) {
  bool varmode = argc >= 3 && !std::strcmp(argv[2], "-var");
  std::string answer;
  if (vormaVar* v = find_named(interp, argv[1])) {
    if (v->type >= 1 && v->type <= 8) answer = std::string(v->is_constant ? "const " : "") + vormaVarTypeName(v->type);
    else if (v->is_constant) answer = "const";
    else if (!varmode) answer = classify(v->value.c_str());
  } else if (!varmode) {
    answer = classify(argv[1]);
  }
  vormaSetResultStr(interp, answer.empty() ? "undefined" : answer);
  return VORMA_OK;
}

static int vormaCommandIsArray(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = find_named(interp, argv[1]);
  vormaSetResult(interp, v && v->type == VT_ARRAY ? "1" : "0", 0);
  return VORMA_OK;
}

static int vormaCommandVarname(vormaInterp* interp, int argc, char** argv, void*) {
  std::string name = argv[1];
  if (name.compare(0, 2, "::") == 0) name.erase(0, 2);
  vormaSetResultStr(interp, name.substr(0, name.find('(')));
  return VORMA_OK;
}

static int vormaCommandExplain(vormaInterp* interp, int argc, char** argv, void*) {
  char* text = vormaJoinArgsFrom(argv, argc, 1);
  std::string original = text ? text : "";
  struct Fold {
    int32_t saved = vormaFoldConstants;
    ~Fold() { vormaFoldConstants = saved; }
  } fold;
  vormaFoldConstants = 0;
  KeyValueList truth;
  truth.addstr("True", "1");
  truth.addstr("False", "0");
  int16_t ruled = vormaBracketPrecedence(&text);
  if (ruled) {
    freestr(&text);
    if (ruled == 1) return queltError(interp, "%s: Improper combination of + or - in '%s'", argv[0], original.c_str());
    return queltError(interp, "%s: Failed to decompose expression '%s'", argv[0], original.c_str());
  }
  char* prefix = nullptr;
  int32_t failed = DecomposeExpression(text ? text : "", &prefix, &truth);
  freestr(&text);
  if (!failed) vormaSetResult(interp, prefix ? prefix : "", 0);
  freestr(&prefix);
  return failed ? VORMA_ERROR : VORMA_OK;
}

static int vormaCommandCmdcount(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc == 1) {
    vormaSetResultStr(interp, std::to_string(static_cast<int32_t>(interp->cmdcount)));
    return VORMA_OK;
  }
  if (queltHasOption(argc, argv, 1, "-reset")) {
    interp->cmdcount = 0;
    vormaSetResult(interp, "0", 0);
    return VORMA_OK;
  }
  const char* varname = argc >= 3 ? argv[2] : nullptr;
  if (varname && vormaSetVarChecked(interp, argv[0], varname, "") != VORMA_OK) return VORMA_ERROR;
  vormaSetVar(interp, "::errorInfo", "", 0);
  vormaSetVar(interp, "::errorCode", "0", 0);
  vormaSetVar(interp, "::errorLine", "0", 0);
  uint32_t before = interp->cmdcount;
  int code = queltEval(interp, argv[1]);
  uint32_t ran = interp->cmdcount - before;
  if (varname) {
    std::string value;
    if (code != VORMA_OK) {
      vormaVar* msg = queltGetVar(interp, "::errorMsg", 0);
      value = msg && !msg->value.empty() ? msg->value.str() : strprintf("%s: Exception (Code %i)", argv[0], code);
      vormaSetVarChecked(interp, argv[0], varname, value.c_str());
    } else if (!interp->result.empty()) {
      value = interp->result;
      vormaSetVarChecked(interp, argv[0], varname, value.c_str());
    }
  }
  vormaSetResultStr(interp, std::to_string(static_cast<int32_t>(ran)));
  return VORMA_OK;
}

std::vector<std::string> queltListKeywords(vormaInterp* interp, char** lines, int32_t count) {
  std::vector<std::string> words;
  if (interp) {
    for (const vormaCommand& c : interp->commands) words.push_back(c.name);
    // The names that proc and sub define in the text get the procedure colour.
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += std::string(lines[i] ? lines[i] : "") + "\n";
    for (const char* def : {"proc", "sub"}) {
      size_t n = std::strlen(def);
      for (size_t at = text.find(def); at != std::string::npos; at = text.find(def, at + n)) {
        if (at + n >= text.size() || (text[at + n] != ' ' && text[at + n] != '\t')) continue;
        size_t from = text.find_first_not_of(" \t", at + n);
        if (from == std::string::npos) break;
        size_t to = text.find_first_of(" \t\r\n", from);
        words.push_back("#" + text.substr(from, to == std::string::npos ? std::string::npos : to - from));
      }
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
  return words;
}

int32_t vormaListProcs(char** lines, int32_t count, int16_t endmarker, int16_t paging) {
  std::vector<std::string> words = queltListKeywords(_pglobal_interp, lines, count);
  std::vector<char*> keywords;
  for (std::string& w : words) keywords.push_back(w.data());
  return ConsolePager(lines, count, 0, endmarker, paging, 0, keywords.empty() ? nullptr : keywords.data(),
                      static_cast<int32_t>(keywords.size()));
}

const vormaCommandEntry kCommands[] = {
    {"cmdcount", vormaCommandCmdcount},   {"explain", vormaCommandExplain, 2},
    {"is_array", vormaCommandIsArray, 2}, {"type", vormaCommandType, 2},
    {"varname", vormaCommandVarname, 2},  {"vars", vormaCommandVars},
    {"walk", vormaCommandWalk},
};

VORMA_STARTUP void vormaRegisterIntrospectCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
