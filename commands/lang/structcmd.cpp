// The structure commands: struct with its subcommands and the member
// operators. A root's value is its block's address; its member list holds
// the handles of its field variables, so a field that is gone is simply not
// found.
#include "commands/lang/structcmd.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"
#include "core/vars/structs.h"
#include "core/vars/memregistry.h"
#include "commands/lang/rawmem.h"
#include "incw/containers.h"
#include "incw/encodings.h"
#include "incw/heapstr.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The frame a name lives in, and the name without its "::".
vormaCallFrame* frame_of(vormaInterp* interp, const char*& name) {
  if (name[0] == ':' && name[1] == ':') {
    name += 2;
    return vormaGetCallFrame(interp, 0);
  }
  return interp->callframe;
}

std::string uformat(int64_t v) { return std::to_string(v); }

int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

bool balanced(std::string_view s) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      if (++i == s.size()) return false;
      continue;
    }
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

int unbalanced(vormaInterp* interp, const char* text) {
  return queltError(interp, "=>>: Unbalanced braces in '%s'", text);
}

}  // namespace

namespace {

int command_dereference(vormaInterp* interp, int argc, char** argv, void*) {
  int code = queltCommandStructItem(interp, 2, argv, nullptr);
  if (code != VORMA_OK) return code;
  std::string script = interp->result;
  if (script.empty()) return VORMA_OK;
  // A field is raw bytes: braces that do not close inside it must not open
  // the words appended after it, nor may a word close its own braces early
  // (or escape the closing one) and add commands of its own.
  if (!balanced(script)) return unbalanced(interp, script.c_str());
  for (int i = 2; i < argc; ++i) {
    if (!balanced(argv[i])) return unbalanced(interp, argv[i]);
    script += " {";
    script += argv[i];
    script += "}";
  }
  return queltEval(interp, script.c_str());
}

int command_compare(vormaInterp* interp, int argc, char** argv, void*) {
  int c = std::strcmp(argv[1], argv[2]);  // compares as unsigned characters
  return answer(interp, c < 0 ? "-1" : c > 0 ? "1" : "0");
}

int command_eval_subst(vormaInterp* interp, int argc, char** argv, void*) {
  char* text = vormaSubstText(interp, argv[1], 0, 1, 1);
  std::string s = text ? text : "";
  std::free(text);
  vormaSetResultStr(interp, s.empty() ? std::string("{}") : s);
  return queltEval(interp, s.c_str());
}

// ---- struct subcommands ----

const char* const kUnsetOptions[] = {"-nocomplain", "-const", "-nocase", "-glob", nullptr};

int sub_unset(vormaInterp* interp, int argc, char** argv) {
  bool options[4] = {};
  for (int i = 3; i < argc; ++i)
    if (int k = queltWordIndex(argv[i], kUnsetOptions); k >= 0) options[k] = true;
  bool complain = !options[0], constants = options[1], nocase = options[2], glob = options[3];
  int code = VORMA_OK;
  for (int i = 2; i < argc; ++i) {
    if (i >= 3 && queltWordIndex(argv[i], kUnsetOptions) >= 0) continue;
    const char* word = argv[i];
    if (!glob) {
      code = queltStructUnset(interp, word, complain, constants);
      if (code && complain) return queltError(interp, "%s %s: Error unsetting '%s'", argv[0], argv[1], word);
      continue;
    }
    const char* pattern = word;
    vormaCallFrame* frame = frame_of(interp, pattern);
    for (vormaVar* v = frame ? frame->vars : nullptr; v;) {
      vormaVar* next = v->next;
      // Fields go with their structure.
      if (v->type == VT_FIELD || !wildmatch(v->name.c_str(), pattern, nocase ? 1 : 0)) {
        v = next;
        continue;
      }
      if (v->is_constant && !constants) {
        vormaSetResult(interp, "0", 1);
        if (!complain) return VORMA_OK;
        return queltError(interp, "%s %s: Can't unset const '%s' (use -const)", argv[0], argv[1], v->name.c_str());
      }
      std::string name = frame == interp->callframe ? v->name : "::" + v->name;
      code = queltStructUnset(interp, name.c_str(), complain, constants);
      if (code && complain) return queltError(interp, "%s %s: Error unsetting '%s'", argv[0], argv[1], name.c_str());
      v = next;
    }
  }
  return code;
}

int sub_elements(vormaInterp* interp, int argc, char** argv) {
  vormaVar* v = queltGetVar(interp, argv[2], -1);
  if (!v || v->type != VT_STRUCT || queltFieldAddress(v) == 0)
    return queltError(interp, "%s: Struct '%s' not found or not a struct", "elements", argv[2]);
  std::vector<vormaVar*> members;
  if (!queltStructMembers(v, members) || members.empty()) return VORMA_ERROR;
  const char* opt = argc > 3 ? argv[3] : "";
  std::string out;
  for (const vormaVar* f : members) {
    if (std::strcmp(opt, "-size") == 0) out += std::to_string(f->size);
    else if (std::strcmp(opt, "-value") == 0) out += f->value;
    else out += f->name;
    out += ' ';
  }
  return answer(interp, out);
}

int sub_copy(vormaInterp* interp, int, char** argv) {
  vormaVar* t = queltGetVar(interp, argv[2], -1);
  if (!t) return queltError(interp, "struct copy: Target struct '%s' does not exist", argv[2]);
  if (t->type != VT_STRUCT || t->value.empty() || t->size < 1)
    return queltError(interp, "struct copy: Invalid target struct '%s'", argv[2]);
  uint8_t* dst = vormaMemBytes(queltFieldAddress(t), t->size, true);
  if (!dst) return queltError(interp, "struct copy: Invalid target struct '%s'", argv[2]);
  const uint8_t* src = nullptr;
  if (vormaVar* s = queltGetVar(interp, argv[3], -1)) {
    if (s->type != VT_STRUCT || s->value.empty() || s->size < 1)
      return queltError(interp, "struct copy: Invalid source struct '%s'", argv[3]);
    if (s->size != t->size)
      return queltError(interp, "struct copy: Source struct (%li) differs from target (%li)",
                        static_cast<long>(s->size), static_cast<long>(t->size));
    src = vormaMemBytes(queltFieldAddress(s), s->size, false);
  } else {
    src = vormaMemBytes(std::strtoll(argv[3], nullptr, 10), t->size, false);
  }
  if (!src) return queltError(interp, "struct copy: Invalid source struct '%s'", argv[3]);
  std::memmove(dst, src, static_cast<size_t>(t->size));
  return answer(interp, std::to_string(t->size));
}

int sub_clear(vormaInterp* interp, int, char** argv) {
  vormaVar* v = queltGetVar(interp, argv[2], -1);
  // Only a structure or field: other variables' numbers are no addresses.
  uint8_t* p = v && (v->type == VT_STRUCT || v->type == VT_FIELD) && v->size > 0
                   ? vormaMemBytes(queltFieldAddress(v), v->size, true)
                   : nullptr;
  if (!p) return queltError(interp, "%s: Variable '%s' not found", "struct clear", argv[2]);
  std::memset(p, 0, static_cast<size_t>(v->size));
  return VORMA_OK;
}

int sub_create(vormaInterp* interp, int argc, char** argv, bool with_create) {
  int n = argc;
  const char* init = queltFirstOptionValue(argc, argv, 3, "-init");
  if (init) n -= 2;
  const char* name = with_create ? argv[2] : argv[1];
  if (queltGetVar(interp, name, -1)) {
    if (vormaVerbose) queltError(interp, "%s: Variable '%s' already exists", "struct", name);
    return VORMA_ERROR;
  }
  int64_t declared = 0;
  if (with_create && n == 5) declared = std::strtoll(argv[3], nullptr, 10);
  if (!with_create && n == 4) declared = std::strtoll(argv[2], nullptr, 10);
  const char* text = argv[n - 1];
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  std::vector<std::string> fields;
  if (vormaParseStructFields(text, fields) == 0) return queltError(interp, "struct: Failed to parse struct field(s)");
  int64_t sum = 0;
  for (std::string& field : fields) {
    if (field.find_first_of("{}\"") != std::string::npos)
      return queltError(interp, "struct create '%s': field '%s' contains illegal {, } or \"", name, field.c_str());
    field = trim(field);
    size_t cut = field.find_first_of(" \t");
    if (cut == std::string::npos)
      return queltError(interp, "struct create '%s': field '%s' missing arg", name, field.c_str());
    std::string fname = trim(field.substr(0, std::min<size_t>(cut, 256)));
    int64_t size = std::strtoll(field.c_str() + cut + 1, nullptr, 10);
    if (fname.empty() || size < 1)
      return queltError(interp, "struct create: Syntax error in struct '%s' field => '%s'", name, field.c_str());
    // Every member is checked before anything is made.
    std::string member = std::string(name) + "." + fname;
    if (queltGetVar(interp, member.c_str(), -1))
      return queltError(interp, "struct create: Member variable '%s' already exists", field.c_str());
    // A size near the 64-bit limit would overflow the sum: it stops at the limit.
    sum = size > INT64_MAX - sum ? INT64_MAX : sum + size;
    if (sum > 0x7FFFFFFF) break;
  }
  if (declared > 0 && declared < sum) {
    if (vormaVerbose)
      queltError(interp, "Combined struct fields '%li' exceed struct size '%li'", static_cast<long>(sum),
                 static_cast<long>(declared));
    return VORMA_ERROR;
  }
  int64_t block = declared > 0 ? declared : sum;
  if (block <= 0 || block > 0x7FFFFFFF) {
    if (vormaVerbose) queltError(interp, "struct create '%s': Invalid struct size '%li'", name, static_cast<long>(block));
    return VORMA_ERROR;
  }
  std::vector<char*> words;
  for (std::string& f : fields) words.push_back(f.data());
  words.push_back(nullptr);
  uint32_t addr = queltStructCreate(interp, name, static_cast<int32_t>(block), static_cast<int32_t>(fields.size()),
                                    words.data(), init);
  if (!addr) {
    vormaSetResult(interp, "0", 1);
    return VORMA_ERROR;
  }
  return answer(interp, uformat(addr));
}

int sub_size(vormaInterp* interp, int, char** argv) {
  vormaVar* v = queltGetVar(interp, argv[2], -1);
  if (!v) return queltError(interp, "%s: '%s' not found", "struct size", argv[2]);
  return answer(interp, std::to_string(static_cast<uint32_t>(v->size)));
}

// set name field ?value?; set name alone reads as item.
int sub_set(vormaInterp* interp, int argc, char** argv) {
  if (argc > 3) {
    char* words[] = {argv[0], argv[2], argv[3], argc > 4 ? argv[4] : nullptr, nullptr};
    return vormaCommandStructPut(interp, argc > 4 ? 4 : 3, words, nullptr);
  }
  return queltCommandStructItem(interp, argc - 1, argv + 1, nullptr);
}

int sub_create_named(vormaInterp* interp, int argc, char** argv) { return sub_create(interp, argc, argv, true); }
// Any other word is the name of a structure to make: struct name ?size? fields.
int sub_create_bare(vormaInterp* interp, int argc, char** argv) { return sub_create(interp, argc, argv, false); }

// Names compared case-blind; further words are not read.
const queltSubcommand kSubcommands[] = {
    {"unset", queltCaseBlind, 0, 0, sub_unset},
    {"size", queltCaseBlind, 0, 0, sub_size},
    {"elements", queltCaseBlind, 0, 0, sub_elements},
    {"ofaddressb", queltCaseBlind, 0, 0, queltShifted<vormaCommandOfAddressb>},
    {"dump", queltCaseBlind, 0, 0, queltShifted<vormaCommandDump>},
    {"set", queltCaseBlind, 0, 0, sub_set},
    {"setb", queltCaseBlind, 4, 0, queltShifted<vormaCommandSetb>},
    {"item", queltCaseBlind, 0, 0, queltShifted<queltCommandStructItem>},
    {"copy", queltCaseBlind, 4, 0, sub_copy},
    {"clear", queltCaseBlind, 0, 0, sub_clear},
    {"create", queltCaseBlind, 4, 0, sub_create_named},
};

int command_struct(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kSubcommands, {sub_create_bare, vormaWrongArgs});
}

const vormaCommandEntry kCommands[] = {
    {"->", queltCommandStructItem}, {"<=>", command_compare, 3},
    {"=>", vormaCommandStructPut},  {"=>>", command_dereference, 2},
    {"@>", command_eval_subst, 2},  {"struct", command_struct, 3},
};

}  // namespace

int32_t vormaParseStructFields(const char* text, std::vector<std::string>& out) {
  if (!text || !out.empty()) return 0;
  char** lines = nullptr;
  int32_t count = vormaSplitBodyLines(text, &lines);
  for (int32_t i = 0; i < count; ++i) {
    std::string line = lines[i] ? lines[i] : "";
    std::vector<std::string> words;
    for (size_t p = 0; p < line.size();) {
      while (p < line.size() && is_blank(line[p])) ++p;
      size_t e = p;
      while (e < line.size() && !is_blank(line[e])) ++e;
      if (e > p) words.push_back(line.substr(p, e - p));
      p = e;
    }
    if (words.size() >= 4 && words.size() % 2 == 0) {
      for (size_t w = 0; w < words.size(); w += 2) out.push_back(words[w] + " " + words[w + 1]);
    } else {
      out.push_back(line);
    }
  }
  if (lines) freestrarray(&lines, count);
  return static_cast<int32_t>(out.size());
}

uint32_t queltStructCreate(vormaInterp* interp, const char* name, int32_t total, int32_t count, char** fields,
                           const char* init) {
  if (!interp || !name || !*name || total < 1 || count < 1 || !fields) return 0;
  if (vormaSetVar(interp, name, "0", -1) != 0)
    return queltError(interp, "struct: Failed to create root struct var '%s'", name), 0;
  vormaVar* root = queltGetVar(interp, name, -1);
  uint32_t addr = root ? vormaMemAlloc(total, false, root) : 0;
  if (!addr) {
    if (root) queltStructUnset(interp, name, 0, 0);
    return queltError(interp, "struct: Failed to create root struct var '%s'", name), 0;
  }
  root->value = std::to_string(addr);
  root->type = VT_STRUCT;
  root->size = total;
  delete root->list;
  root->list = new KeyValueList;
  int64_t at = addr;
  for (int32_t i = 0; i < count && fields[i]; ++i) {
    std::string field = fields[i];
    size_t cut = field.find_first_of(" \t");
    if (cut == std::string::npos) continue;
    std::string member = std::string(name) + "." + trim(field.substr(0, cut));
    int64_t size = std::strtoll(field.c_str() + cut + 1, nullptr, 10);
    if (queltGetVar(interp, member.c_str(), -1)) {
      queltError(interp, "struct create: Member variable '%s' already exists", field.c_str());
      queltStructUnset(interp, name, 0, 0);
      return 0;
    }
    vormaVar* f = nullptr;
    if (size < 1 || size > addr + static_cast<int64_t>(total) - at ||
        vormaSetVar(interp, member.c_str(), std::to_string(at).c_str(), -1) != 0 ||
        !(f = queltGetVar(interp, member.c_str(), -1))) {
      queltError(interp, "struct: Failed to create member variable '%s->%s'", name, member.c_str());
      queltStructUnset(interp, name, 0, 0);
      return 0;
    }
    f->size = static_cast<int32_t>(size);
    f->is_pointer = 1;
    f->type = VT_FIELD;
    if (init)
      if (uint8_t* p = vormaMemBytes(at, size, true))
        std::memcpy(p, init, std::min<size_t>(std::strlen(init), static_cast<size_t>(size)));
    root->list->addintkey(static_cast<int32_t>(vormaMemHandle(f)));
    at += size;
  }
  return addr;
}

uint16_t queltStructUnset(vormaInterp* interp, const char* name, uint32_t complain, uint32_t) {
  if (!interp || !name) return 1;
  const char* plain = name;
  vormaCallFrame* frame = frame_of(interp, plain);
  vormaVar* v = frame ? vormaFindVarInFrame(frame, plain) : nullptr;
  if (!v) return complain ? 1 : 0;
  if (v->type != VT_STRUCT || (!v->list && !v->is_link)) {
    if (complain) queltError(interp, "%s: '%s' not found", "struct unset", name);
    return complain ? 1 : 0;
  }
  vormaStructRemove(frame, v);
  return 0;
}

VORMA_STARTUP void vormaRegisterStructCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
