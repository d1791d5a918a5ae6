// Named buffers: the store command's process-wide entries of text, built
// piece by piece and taken out whole. They belong to the process, so every
// interpreter sees the same entries.
#include "commands/lang/store.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/command.h"
#include "incw/containers.h"
#include "incw/numtext.h"

namespace {

constexpr int32_t kDefaultStage = 1048576;
constexpr int32_t kMinStage = 1024;
constexpr int32_t kMaxStage = 1 << 30;

struct Entry {
  bool named = false;  // the unnamed entry has no name at all
  std::string name;
  std::unique_ptr<Buffer> text;
};

// In creation order; look-up walks them.
std::vector<Entry>& entries() {
  static std::vector<Entry> table;
  return table;
}

// An absent or empty name means the unnamed entry.
Entry* find(const char* name) {
  bool named = name && *name;
  for (Entry& e : entries())
    if (e.named == named && (!named || e.name == name)) return &e;
  return nullptr;
}

std::string whole_text(const Entry& e) {
  std::string t;
  t.reserve(e.text->length());
  if (e.text->text()) t.append(e.text->text(), e.text->text_length());
  t.append(e.text->stage(), static_cast<size_t>(e.text->fill()));
  return t;
}

void remove(Entry* e) { entries().erase(entries().begin() + (e - entries().data())); }

int syntax_error(vormaInterp* interp, const char* word) { return queltError(interp, "store: Syntax error '%s'", word); }

int add(vormaInterp* interp, const char* name, const char* text, const char* size_word, const char* word) {
  if (Entry* e = find(name)) {
    e->text->addstr(text);
    return VORMA_OK;
  }
  int32_t stage = kDefaultStage;
  if (size_word) {
    int64_t n = readint32(size_word);
    stage = static_cast<int32_t>(n < kMinStage ? kMinStage : n > kMaxStage ? kMaxStage : n);
  }
  try {
    Entry e;
    e.named = name && *name;
    if (e.named) e.name = name;
    e.text = std::make_unique<Buffer>(stage);
    e.text->addstr(text);
    entries().push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return syntax_error(interp, word);
  }
  return VORMA_OK;
}

// Delivers a text into the -var variable: a missing one is made, a plain one
// written; anything else keeps its value and the entry stays.
int deliver(vormaInterp* interp, const char* var, const std::string& text) {
  vormaVar* v = queltGetVar(interp, var, -1);
  vormaVar* target = vormaFollowLinks(v);
  bool plain = !v || (v->type == VT_AUTO && !v->is_constant && !v->is_pointer && target && !target->is_constant);
  if (!plain || vormaSetVar(interp, var, text.c_str(), -1) != 0)
    return queltError(interp, "store: Can't store into variable '%s'", var);
  return VORMA_OK;
}

int get(vormaInterp* interp, const char* name, const char* var) {
  if (entries().empty()) {
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  Entry* e = find(name);
  if (!e) {
    vormaSetErrorMsg(interp, "store: Object not found\r\n");
    return VORMA_ERROR;
  }
  if (var) {
    if (deliver(interp, var, whole_text(*e)) != VORMA_OK) return VORMA_ERROR;
    remove(e);
    return VORMA_OK;
  }
  char* text = e->text->detach();
  vormaSetResult(interp, text, 0);
  std::free(text);
  remove(e);
  return VORMA_OK;
}

int peek(vormaInterp* interp, const char* name, const char* var) {
  if (entries().empty()) {
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  const Entry* e = find(name);
  if (!e) {
    vormaSetErrorMsg(interp, "store: object not found\r\n");
    return VORMA_ERROR;
  }
  vormaSetResult(interp, "", 0);
  if (var) return deliver(interp, var, whole_text(*e));
  vormaSetResultStr(interp, whole_text(*e));
  return VORMA_OK;
}

int length(vormaInterp* interp, const char* name) {
  if (entries().empty()) {
    vormaSetResult(interp, "0", 0);
    return VORMA_OK;
  }
  const Entry* e = find(name);
  if (!e) return queltError(interp, "store: Object not found");
  vormaSetResultStr(interp, std::to_string(e->text->length()));
  return VORMA_OK;
}

int list(vormaInterp* interp) {
  std::string out;
  for (const Entry& e : entries()) {
    if (!out.empty()) out += ' ';
    if (!e.named)
      out += "{}";
    else if (e.name.find(' ') != std::string::npos)
      out += "{" + e.name + "}";
    else
      out += e.name;
    out += ' ';
    out += std::to_string(e.text->length());
  }
  vormaSetResultStr(interp, out);
  return VORMA_OK;
}

int exists(vormaInterp* interp, const char* name) {
  vormaSetResult(interp, find(name) ? "1" : "0", 0);
  return VORMA_OK;
}

// One option at most, from the third word to the last but one; it and its
// value leave the word count, and the scan stops there.
struct Options {
  int count;  // the words but the option and its value
  const char* size_word = nullptr;
  const char* var = nullptr;
};

Options read_options(char** argv) {
  int argc = 0;
  while (argv[argc]) ++argc;
  Options o{argc};
  for (int i = 2; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "-size") == 0) {
      o.size_word = argv[i + 1];
    } else if (std::strcmp(argv[i], "-var") == 0) {
      o.var = argv[i + 1];
    } else {
      continue;
    }
    o.count -= 2;
    break;
  }
  if (o.var && !*o.var) o.var = nullptr;
  return o;
}

// The entry's name: the third word, when there is one besides the option.
const char* name_of(int n, char** argv) { return n >= 3 ? argv[2] : nullptr; }

int store_get(vormaInterp* interp, int n, char** argv) { return get(interp, name_of(n, argv), read_options(argv).var); }
int store_length(vormaInterp* interp, int n, char** argv) { return length(interp, name_of(n, argv)); }
int store_peek(vormaInterp* interp, int n, char** argv) {
  return peek(interp, name_of(n, argv), read_options(argv).var);
}
int store_exists(vormaInterp* interp, int n, char** argv) { return exists(interp, name_of(n, argv)); }
int store_list(vormaInterp* interp, int, char**) { return list(interp); }

int store_clear(vormaInterp* interp, int, char**) {
  entries().clear();
  vormaSetResult(interp, "0", 0);
  return VORMA_OK;
}

// add text, or add name text.
int store_add(vormaInterp* interp, int n, char** argv) {
  const char* size_word = read_options(argv).size_word;
  if (n == 3) return add(interp, nullptr, argv[2], size_word, argv[1]);
  return add(interp, argv[2], argv[3], size_word, argv[1]);
}

int store_syntax_error(vormaInterp* interp, int, char** argv) { return syntax_error(interp, argv[1]); }

// Names compared exactly; counts are of the words but the option and its
// value.
const queltSubcommand kSubcommands[] = {
    {"get", queltExact, 2, 3, store_get},       {"length", queltExact, 2, 3, store_length},
    {"peek", queltExact, 2, 3, store_peek},     {"exists", queltExact, 2, 3, store_exists},
    {"list", queltExact, 2, 2, store_list},     {"clear", queltExact, 2, 2, store_clear},
    {"add", queltExact, 3, 4, store_add},
};

int vormaCommandStore(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, read_options(argv).count, argv, kSubcommands,
                       {store_syntax_error, store_syntax_error});
}

const vormaCommandEntry kCommands[] = {
    {"store", vormaCommandStore, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterStoreCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
