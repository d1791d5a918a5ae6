// Whole arrays: dim, array_set and the array command. Elements are stored and
// fetched through core/vars/arrays.cpp; a link acts on its target's table.
#include "commands/lang/arraycmd.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/parse/listreading.h"
#include "core/parse/listsplit.h"
#include "core/command.h"
#include "commands/lang/flow.h"
#include "commands/lang/unset.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"
#include "incw/console.h"
#include "incw/numtext.h"

namespace {

// A table of more buckets than this is refused rather than allocated.
constexpr int64_t kMaxBuckets = 16777216;

bool noisy() { return vormaDebugOn || vormaVerbose; }

// The array variable a name stands for: the end of its link chain; null
// when there is none or the name is a link to one element.
vormaVar* holder_of(vormaInterp* interp, const char* name) {
  vormaVar* v = vormaFollowLinks(queltGetVar(interp, name, -1));
  if (v && v->is_link) return nullptr;
  return v;
}

hash_table* table_of(vormaVar* v) { return v && v->type == VT_ARRAY ? v->table : nullptr; }

// What a list splitter makes of a byte: 1 a blank or TAB, 2 any other byte
// it looks at on its own, 3 the NUL.
constexpr struct ItemBytes {
  uint8_t kind[256] = {};
  constexpr ItemBytes() {
    for (unsigned char c : {'\n', '\r', '"', '{', '}', '[', ']', '\\'}) kind[c] = 2;
    kind[static_cast<unsigned char>(' ')] = kind[static_cast<unsigned char>('\t')] = 1;
    kind[0] = 3;
  }
} kItemBytes;

// A listing's text, and the split of it a list command would make while
// every item is read back as itself (no byte of its own a splitter reads).
struct Listing {
  std::string out;
  std::vector<vormaListReading::Span> spans;
  bool plain = true;
  // An item: braced when it holds a blank or a TAB, "{}" when empty.
  void item(const char* text) {
    if (!text) text = "";
    size_t n = 0;
    uint8_t seen = 0;
    for (uint8_t k; (k = kItemBytes.kind[static_cast<unsigned char>(text[n])]) != 3; ++n) seen |= k;
    if (n == 0) {
      out += "{}";
      spans.push_back({0, 0});  // where the splitter places an empty element
      return;
    }
    plain = plain && !(seen & 2);
    if (seen & 1) out += '{';
    spans.push_back({static_cast<uint32_t>(out.size()), static_cast<uint32_t>(n)});
    out.append(text, n);
    if (seen & 1) out += '}';
  }
  // The text as the result, with its split kept beside it when that holds.
  void answer(vormaInterp* interp) {
    bool kept = plain && vormaListingSplits && !out.empty() && out.size() < vormaListReading::kCopied;
    vormaSetResultStr(interp, std::move(out));
    if (!kept) return;
    auto r = std::make_unique<vormaListMain>();
    r->spans = std::move(spans);
    interp->result.keep(std::move(r));
  }
};

// The items of a text written as a listing writes it (items of bytes no
// splitter reads on its own, braced when they hold blanks or TABs, one blank
// between two), which the list splitter reads as exactly these; false, and
// the splitter must read it, for any other text.
bool read_listing(const char* text, std::vector<std::string_view>& items) {
  const char* p = text;
  if (!*p) return false;
  for (;;) {
    const char* start = p;
    if (*p == '{') {
      start = ++p;
      while (kItemBytes.kind[static_cast<unsigned char>(*p)] < 2) ++p;
      if (*p != '}') return false;
      items.emplace_back(start, static_cast<size_t>(p - start));
      ++p;
    } else {
      while (kItemBytes.kind[static_cast<unsigned char>(*p)] == 0) ++p;
      if (p == start) return false;
      items.emplace_back(start, static_cast<size_t>(p - start));
    }
    if (!*p) return true;
    if (*p != ' ') return false;
    ++p;
  }
}

// Every element in the table's walk order.
template <class Fn>
void walk(hash_table* t, Fn fn) {
  if (t) t->walk(fn);
}

std::string number(int64_t v) { return std::to_string(v); }

int wrong(vormaInterp* interp, int argc, char** argv) { return vormaWrongArgs(interp, argc, argv); }

}  // namespace

int vormaCompareInt64Asc(const void* a, const void* b) {
  int64_t x = readint64(*static_cast<char* const*>(a)), y = readint64(*static_cast<char* const*>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}
int vormaCompareInt64Desc(const void* a, const void* b) { return vormaCompareInt64Asc(b, a); }
int vormaCompareRealAsc(const void* a, const void* b) {
  double x = readreal(*static_cast<char* const*>(a)), y = readreal(*static_cast<char* const*>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}
int vormaCompareRealDesc(const void* a, const void* b) { return vormaCompareRealAsc(b, a); }

namespace {

int dim(vormaInterp* interp, const char* cmd, const char* name, int64_t size) {
  if (size < 1) size = 1;
  if (size > kMaxBuckets) return queltError(interp, "%s: Size %lli too large", cmd, static_cast<long long>(size));
  vormaVar* named = queltGetVar(interp, name, -1);
  vormaVar* holder = holder_of(interp, name);
  if (holder && holder->type == VT_ARRAY) return queltError(interp, "%s: Array '%s' already exists", cmd, name);
  if (named && (!holder || holder->type != VT_AUTO)) return VORMA_ERROR;
  if (vormaSetVar(interp, name, "<array>", -1) != 0) return VORMA_ERROR;
  named = queltGetVar(interp, name, -1);
  holder = holder_of(interp, name);
  if (!named || !holder) return VORMA_ERROR;
  for (vormaVar* v = named;; v = v->parent) {
    v->type = VT_ARRAY;
    v->value = "<array>";
    v->size = 0;
    if (v == holder || !v->parent) break;
  }
  holder->table = new hash_table(static_cast<int32_t>(size));
  return VORMA_OK;
}

int queltCommandDim(vormaInterp* interp, int argc, char** argv, void*) {
  return dim(interp, argv[0], argv[1], readint64(argv[2]));
}

}  // namespace

namespace {

// array set and array_set: words is the handler's argv as the evaluator
// handed it (array set's is one word longer), so that the list word's value
// and its kept split are found.
int array_set(vormaInterp* interp, int argc, char** argv, char** words) {
  // Counted here: array set calls this handler directly.
  if (argc < 3) return wrong(interp, argc, argv);
  try {
    bool constant = queltHasOption(argc, argv, 3, "-const");
    bool nocase = queltHasOption(argc, argv, 3, "-nocase");
    int count = argc - (constant ? 1 : 0) - (nocase ? 1 : 0);
    const char* name = argv[1];
    vormaVar* v = holder_of(interp, name);
    if (v && v->is_constant) return queltError(interp, "%s: Can't assign to const '%s'", "array set", name);
    int stored = 0;
    auto pairs = [&](int32_t n, auto item) -> int {
      if (n <= 0 || n % 2)
        return queltError(interp, "array set: Bad list pair count (%i) for '%s'", static_cast<int>(n < 0 ? 0 : n), name);
      queltArrayWriter writer(interp, name, nocase ? 1 : 0, n / 2);
      for (int32_t i = 0; i < n; i += 2)
        if (writer.set(item(i), item(i + 1), i + 2 < n ? item(i + 2) : std::string_view()) == 0) ++stored;
      if (constant) vormaSetConst(interp, name);
      vormaSetResultStr(interp, number(stored));
      return VORMA_OK;
    };
    if (count != 3) return pairs(count - 2, [&](int32_t i) { return std::string_view(argv[2 + i]); });
    int at = static_cast<int>(argv - words) + 2;
    std::vector<std::string_view> items;
    if (vormaListingReads && !vormaWordValue(words, at) && read_listing(argv[2], items))
      return pairs(static_cast<int32_t>(items.size()), [&](int32_t i) { return items[static_cast<size_t>(i)]; });
    // The splitter's debug lines come with every split, so a kept one is not used then.
    if (!vormaDebugOn) {
      vormaList list = vormaListMainWord(words, at);
      return pairs(static_cast<int32_t>(list.size()), [&](int32_t i) { return list[static_cast<size_t>(i)]; });
    }
    char** list = nullptr;
    int32_t n = TclTokenised3(argv[2], &list, 0);
    struct Free {
      char*** list;
      int32_t n;
      ~Free() {
        if (*list) freestrarray(list, n);
      }
    } free_list{&list, n};
    return pairs(n, [&](int32_t i) { return std::string_view(list[i] ? list[i] : ""); });
  } catch (const std::exception&) {
    vormaReportException("queltCommandArraySet", "");
    return VORMA_ERROR;
  }
}

}  // namespace

int32_t vormaListingSplits = 1;
int32_t vormaListingReads = 1;

int queltCommandArraySet(vormaInterp* interp, int argc, char** argv, void*) {
  return array_set(interp, argc, argv, argv);
}

int32_t queltArraySetInt(vormaInterp* interp, const char* name, const char* list, int32_t* count, int32_t base,
                         uint16_t constant, uint16_t nocase) {
  if (count) *count = 0;
  if (!list || !*list) return 1;
  try {
    vormaVar* v = holder_of(interp, name);
    if (!queltGetVar(interp, name, -1)) {
      if (dim(interp, "array setint", name, 100) != VORMA_OK || !(v = holder_of(interp, name)))
        return queltError(interp, "array setint: Failed to create array variable '%s'", name);
    } else if (!v || v->type != VT_ARRAY) {
      return queltError(interp, "array setint: '%s' exists and is not an array", name);
    } else if (v->is_constant) {
      return queltError(interp, "%s: Can't assign to const '%s'", "array setint", name);
    }
    char** items = nullptr;
    int32_t n = TclTokenised3(list, &items, 0);
    if (n < 1) {
      freestrarray(&items, n);
      return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
      std::string key = number(int64_t{base} + i);
      if (queltArraySet(interp, name, key.c_str(), items[i] ? items[i] : "", 0, 0, 0) != 0) {
        freestrarray(&items, n);
        return queltError(interp, "array setint: Failed to create set array element for '%s'", name);
      }
    }
    freestrarray(&items, n);
    if (count) *count = n;
    if (constant) {
      v->is_constant = 1;
      vormaSetConst(interp, name);
    }
    if (nocase) {
      v->ignore_case = 1;
      queltArraySetNocase(interp, name);
    }
    vormaSetResult(interp, "", 0);
    return 0;
  } catch (const std::exception&) {
    vormaReportException("queltArraySetInt", "");
    return 1;
  }
}

namespace {

int sub_exists(vormaInterp* interp, int, char** argv) {
  std::string word = argv[2], name = word, key;
  bool has_key = false;
  size_t open = word.find('(');
  if (open != std::string::npos && open > 0) {
    name = word.substr(0, open);
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < word.size(); ++i) {
      if (word[i] == '(') ++depth;
      if (word[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos || close == open + 1) {
      vormaSetResult(interp, "0", 0);
      return queltError(interp, "%s %s: Syntax error '%s'", argv[0], argv[1], argv[2]);
    }
    key = word.substr(open + 1, close - open - 1);
    has_key = true;
  }
  vormaVar* v = holder_of(interp, name.c_str());
  hash_table* t = table_of(v);
  bool yes = v && v->type == VT_ARRAY;
  if (yes && has_key) {
    char* value = nullptr;
    yes = t && (v->ignore_case ? t->find(key.c_str(), &value, 1) : t->get(key.c_str(), &value));
  }
  vormaSetResult(interp, yes ? "1" : "0", 0);
  return VORMA_OK;
}

int sub_listing(vormaInterp* interp, int argc, char** argv, bool pairs_of_values) {
  const char* pattern = nullptr;
  for (int i = 3; i < argc && !pattern; ++i)
    if (argv[i][0] != '-') pattern = argv[i];
  bool quiet = queltHasOption(argc, argv, 2, "-nocomplain");
  bool pair = queltHasOption(argc, argv, 2, "-pair");
  vormaVar* v = holder_of(interp, argv[2]);
  hash_table* t = table_of(v);
  if (!t) {
    if (pairs_of_values && !quiet) return queltError(interp, "%s %s: No array variable '%s'", argv[0], argv[1], argv[2]);
    if (!pairs_of_values && !quiet && noisy())
      return queltError(interp, "%s %s: No such array variable '%s'", argv[0], argv[1], argv[2]);
    return VORMA_ERROR;
  }
  if (t->count() == 0) return VORMA_ERROR;
  bool nocase = queltHasOption(argc, argv, 2, "-nocase") || v->ignore_case;
  Listing list;
  list.plain = !pair;
  list.spans.reserve(static_cast<size_t>(t->count()) * (pairs_of_values ? 2 : 1));
  std::string& out = list.out;
  walk(t, [&](hash_node* n) {
    if (pattern && !wildmatch(n->key, pattern, nocase ? 1 : 0)) return;
    if (pair) out += '{';
    else if (!out.empty()) out += ' ';
    list.item(n->key);
    if (pairs_of_values) {
      out += ' ';
      list.item(n->value);
    }
    if (pair) out += "} ";
  });
  list.answer(interp);
  return VORMA_OK;
}

int sub_size(vormaInterp* interp, int, char** argv) {
  hash_table* t = table_of(holder_of(interp, argv[2]));
  if (!t) return VORMA_OK;
  vormaSetResultStr(interp, number(t->count()));
  return VORMA_OK;
}

int sub_trim(vormaInterp* interp, int argc, char** argv) {
  hash_table* t = table_of(holder_of(interp, argv[2]));
  if (!t) return queltError(interp, "%s %s: Invalid array", argv[0], argv[1]);
  int mode = 0;
  const char* set = nullptr;
  if (argc > 3) {
    const char* end = argv[argc - 1];
    bool is_end = std::strcmp(end, "-left") == 0 || std::strcmp(end, "-right") == 0;
    if (argc == 4 && !is_end) {
      set = argv[3];
    } else {
      if (argc == 5) set = argv[3];
      mode = std::strcmp(end, "-left") == 0 ? 1 : std::strcmp(end, "-right") == 0 ? 2 : 0;
    }
  }
  t->trimvalues(set, mode);
  return VORMA_OK;
}

int sub_sort_list(vormaInterp* interp, int argc, char** argv, bool sorting) {
  const char* target = nullptr;
  bool names = false, numeric = false, descending = false, decided = false;
  std::vector<const char*> words;
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (i < 2 || w[0] != '-') {
      words.push_back(w);
      continue;
    }
    if (std::strcmp(w, "-array") == 0 && i + 1 < argc) target = argv[++i];
    else if (std::strcmp(w, "-names") == 0) names = true;
    else if (std::strcmp(w, "-numeric") == 0) numeric = true;
    else if (!decided && std::strcmp(w, "-reverse") == 0) descending = decided = true;
    else if (std::strcmp(w, "-normal") == 0) decided = true;
  }
  bool quiet = queltHasOption(argc, argv, 2, "-nocomplain");
  hash_table* t = words.size() > 2 ? table_of(holder_of(interp, words[2])) : nullptr;
  if (!t) {
    if (!quiet && noisy()) queltError(interp, "%s %s: No such array variable '%s'", argv[0], argv[1], argv[2]);
    return VORMA_ERROR;
  }
  std::vector<const char*> items;
  walk(t, [&](hash_node* n) { items.push_back(names ? n->key : (n->value ? n->value : "")); });
  if (sorting) {
    if (numeric) {
      // Each item read once; a stable sort keeps equal items in walk order.
      std::vector<std::pair<int64_t, const char*>> keyed;
      for (const char* s : items) keyed.emplace_back(readint64(s), s);
      std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
      });
      for (size_t i = 0; i < keyed.size(); ++i) items[i] = keyed[i].second;
    } else {
      sortstrarray(const_cast<char**>(items.data()), static_cast<int32_t>(items.size()), descending ? 0 : 1, 1);
    }
  }
  if (target) {
    for (size_t i = 0; i < items.size(); ++i) {
      std::string key = number(static_cast<int64_t>(i));
      if (queltArraySet(interp, target, key.c_str(), items[i], 0, 0, 0) != 0)
        return queltError(interp, "array sort: Failed to write %s(%lli)", target, static_cast<long long>(i));
    }
    vormaSetResultStr(interp, number(static_cast<int64_t>(items.size())));
    return VORMA_OK;
  }
  Listing list;
  for (const char* s : items) {
    if (!list.out.empty()) list.out += ' ';
    list.item(s);
  }
  if (words.size() >= 4) {
    if (vormaSetVarEx(interp, words[3], list.out.c_str(), 1) != 0) return VORMA_ERROR;
    vormaSetResultStr(interp, number(static_cast<int64_t>(items.size())));
    return VORMA_OK;
  }
  list.answer(interp);
  return VORMA_OK;
}

int sub_statistics(vormaInterp* interp, int argc, char** argv) {
  hash_table* t = table_of(holder_of(interp, argv[2]));
  if (!t) {
    if (!queltHasOption(argc, argv, 2, "-nocomplain") && noisy())
      queltError(interp, "%s %s: No such array '%s'", argv[0], argv[1], argv[2]);
    return VORMA_ERROR;
  }
  t->stats();
  return VORMA_OK;
}

// The frame whose list holds the variable, searched from the current one.
vormaCallFrame* frame_holding(vormaInterp* interp, vormaVar* v) {
  for (vormaCallFrame* f = interp->callframe; f; f = f->parent)
    for (vormaVar* w = f->vars; w; w = w->next)
      if (w == v) return f;
  return nullptr;
}

// Removes a variable by unset, from the frame that holds it (a link's
// target may live in another frame).
int unset_in_frame(vormaInterp* interp, vormaVar* v, const char* name, bool quiet) {
  vormaCallFrame* frame = frame_holding(interp, v);
  vormaFrameSwitch there(interp, frame);
  std::vector<std::string> words{"unset", frame ? v->name : std::string(name)};
  if (quiet) words.push_back("-nocomplain");
  return vormaUnsetWords(interp, words);
}

int sub_unset(vormaInterp* interp, int argc, char** argv) {
  bool constants = queltHasOption(argc, argv, 2, "-const");
  bool quiet = queltHasOption(argc, argv, 2, "-nocomplain");
  int64_t removed = 0;
  for (int i = 2; i < argc; ++i) {
    const char* word = argv[i];
    if (word[0] == '-') continue;
    int code = VORMA_OK;
    if (const char* open = std::strchr(word, '(')) {
      const char* close = std::strchr(open, ')');
      if (!close || close < open + 2) {
        vormaSetResult(interp, "0", 0);
        return queltError(interp, "%s %s: %s Syntax error", argv[0], argv[1], word);
      }
      code = vormaUnsetWords(interp, {"unset", word});
    } else {
      vormaVar* named = queltGetVar(interp, word, -1);
      vormaVar* v = vormaFollowLinks(named);
      if (!v) {
        if (quiet) continue;
        vormaSetResult(interp, "0", 0);
        if (noisy()) return queltError(interp, "%s %s: No such array '%s'", argv[0], argv[1], word);
        continue;
      }
      if ((v->is_constant || named->is_constant) && !constants && !quiet) {
        if (noisy()) queltError(interp, "%s: Can't unset a const '%s'", argv[0], word);
        vormaSetResult(interp, "0", 0);
        return VORMA_ERROR;
      }
      if (v->type == VT_ARRAY) {
        v->is_constant = 0;
        if (v->is_protected) {
          // unset will refuse it: it stays an array, emptied.
          if (v->table) v->table->clear();
        } else {
          delete v->table;
          v->table = nullptr;
          v->type = VT_AUTO;
          if (named != v) named->table = nullptr;
        }
        if (named != v) named->is_constant = 0;
      }
      code = unset_in_frame(interp, v, word, quiet);
      // Quietly unset skips what it refuses: the word counts only when gone.
      if (code == VORMA_OK && quiet && vormaFollowLinks(queltGetVar(interp, word, -1)) == v) continue;
    }
    if (code != VORMA_OK) {
      if (quiet) continue;
      vormaSetResult(interp, "0", 0);
      return VORMA_ERROR;
    }
    ++removed;
  }
  vormaSetResultStr(interp, number(removed));
  return VORMA_OK;
}

int sub_swap(vormaInterp* interp, int argc, char** argv) {
  hash_table* t = argc >= 5 ? table_of(holder_of(interp, argv[2])) : nullptr;
  if (!t) {
    vormaSetResult(interp, "", 0);
    vormaSetErrorMsg(interp, "%s %s: Syntax error\r\n", argv[0], argv[1]);
    return VORMA_ERROR;
  }
  char *a = nullptr, *b = nullptr;
  bool has_a = t->get(argv[3], &a), has_b = t->get(argv[4], &b);
  if (!has_a || !has_b)
    return queltError(interp, "%s %s: Subscript '%s' not found in %s", argv[0], argv[1], has_a ? argv[4] : argv[3],
                      argv[2]);
  std::string va = a ? a : "", vb = b ? b : "";
  if (!t->set(argv[3], vb.c_str()) && !vb.empty())
    return queltError(interp, "%s %s: Failed to update %s", argv[0], argv[1], argv[2]);
  if (!t->set(argv[4], va.c_str()) && !va.empty())
    return queltError(interp, "%s %s: Failed to update %s", argv[0], argv[1], argv[2]);
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

int sub_walk(vormaInterp* interp, int argc, char** argv) {
  bool integer = false, bare = false;
  int64_t limit = 0;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-integer") == 0) {
      integer = true;
      break;
    }
    if (std::strcmp(argv[i], "-bare") == 0) bare = true;
    else limit = std::max<int64_t>(0, readint64(argv[i]));
  }
  vormaVar* v = holder_of(interp, argv[2]);
  hash_table* t = v ? v->table : nullptr;
  if (!t) return queltError(interp, "%s %s: Variable '%s' not found", argv[0], argv[1], argv[2]);
  if (!integer) {
    t->dump(static_cast<int32_t>(std::min<int64_t>(limit, INT32_MAX)), 0, bare ? 1 : 0);
    return VORMA_OK;
  }
  int64_t count = t->count();
  std::string out = strprintf("ARRAY WALK: %s (%lli elements)\r\n\r\n", argv[2], static_cast<long long>(count));
  int64_t end = limit > 0 && limit < count ? limit : count;
  for (int64_t i = 0; i < end; ++i) {
    char* value = nullptr;
    if (t->get(number(i).c_str(), &value))
      out += strprintf("%lli:\t'%s'\r\n", static_cast<long long>(i), value ? value : "");
  }
  SafeWriteFile(out.c_str());
  return VORMA_OK;
}

int sub_item(vormaInterp* interp, int argc, char** argv) {
  bool nocase = queltHasOption(argc, argv, 2, "-nocase");
  bool quiet = queltHasOption(argc, argv, 2, "-nocomplain");
  const char* fallback = "";
  for (int i = 4; i < argc; ++i)
    if (std::strcmp(argv[i], "-nocase") != 0 && std::strcmp(argv[i], "-nocomplain") != 0) fallback = argv[i];
  vormaSetResult(interp, "", 0);
  vormaVar* v = holder_of(interp, argv[2]);
  if (!v) {
    if (quiet) {
      vormaSetResult(interp, fallback, 0);
      return VORMA_OK;
    }
    if (noisy()) queltError(interp, "%s %s: Array '%s' not found (Use -nocomplain)", argv[0], argv[1], argv[2]);
    return VORMA_ERROR;
  }
  if (!v->table) return queltError(interp, "array item: Empty variable");
  char* value = nullptr;
  // Keys are unique: the key's own bucket answers as the full scan does.
  bool found = nocase || v->ignore_case ? v->table->find(argv[3], &value, nocase ? 1 : 0) : v->table->get(argv[3], &value);
  vormaSetResult(interp, found ? (value ? value : "") : fallback, 0);
  return VORMA_OK;
}

int sub_find(vormaInterp* interp, int argc, char** argv) {
  bool nocase = false;
  int64_t length = 0, nth = 0;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "-nocase") == 0) nocase = true;
    else if (std::strcmp(argv[i], "-length") == 0 && i + 1 < argc) length = std::max<int64_t>(0, readint64(argv[++i]));
    else if (i == 4 && argv[i][0] != '-') nth = std::max<int64_t>(0, readint64(argv[i]));
  }
  hash_table* t = table_of(holder_of(interp, argv[2]));
  if (!t) return queltError(interp, "%s %s: Array '%s' not found", argv[0], argv[1], argv[2]);
  const char* key = t->findvalue(argv[3], nocase ? 1 : 0, static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)),
                                 static_cast<int32_t>(std::min<int64_t>(nth, INT32_MAX)));
  vormaSetResult(interp, key ? key : "", 0);
  return VORMA_OK;
}

int sub_setint(vormaInterp* interp, int argc, char** argv) {
  bool constant = false, nocase = false;
  int64_t base = 0;
  std::vector<int> lists;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-const") == 0) constant = true;
    else if (std::strcmp(argv[i], "-nocase") == 0) nocase = true;
    else if (std::strcmp(argv[i], "-base") == 0 && i + 1 < argc) base = std::max<int64_t>(0, readint64(argv[++i]));
    else lists.push_back(i);
  }
  if (!*argv[3]) return queltError(interp, "%s %s: Requires at least 1 list item", argv[0], argv[1]);
  int64_t next = base;
  for (int i : lists) {
    int32_t count = 0;
    int32_t code = queltArraySetInt(interp, argv[2], argv[i], &count, static_cast<int32_t>(next), constant, nocase);
    if (code != 0) {
      queltError(interp, "%s %s: Error setting '%s' using '%.40s'... (arg %i)", argv[0], argv[1], argv[2], argv[i], i);
      return code;
    }
    next += count;
  }
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int sub_append(vormaInterp* interp, int argc, char** argv) {
  hash_table* target = table_of(holder_of(interp, argv[2]));
  hash_table* source = table_of(holder_of(interp, argv[3]));
  int64_t had = target ? target->count() : 0;
  int64_t available = source ? source->count() : 0;
  int64_t count = argc > 4 ? readint64(argv[4]) : available;
  if (count < 1 || count >= available) count = available;
  for (int64_t i = 0; i < count; ++i) {
    char* value = nullptr;
    std::string from = number(i), to = number(i + had);
    if (!source || !source->get(from.c_str(), &value)) value = nullptr;
    queltArraySet(interp, argv[2], to.c_str(), value ? value : "", 0, 0, 0);
  }
  vormaSetResultStr(interp, number(count + had));
  return VORMA_OK;
}

int sub_blank(vormaInterp* interp, int argc, char** argv) {
  int64_t count = std::max<int64_t>(0, readint64(argv[3]));
  if (count == 0) return VORMA_OK;
  const char* value = argc > 4 && std::strcmp(argv[4], "-start") != 0 ? argv[4] : "";
  int64_t start = 0;
  for (int i = 4; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-start") == 0) start = std::max<int64_t>(0, readint64(argv[i + 1]));
  int64_t stored = 0;
  int code = VORMA_OK;
  for (int64_t i = 0; i < count; ++i) {
    std::string key = number(start + i);
    code = queltArraySet(interp, argv[2], key.c_str(), value, 0, 0, 0) ? VORMA_ERROR : VORMA_OK;
    if (code != VORMA_OK) break;
    ++stored;
  }
  vormaSetResultStr(interp, number(stored));
  return code;
}

int sub_create(vormaInterp* interp, int argc, char** argv) {
  int64_t size = argc > 3 ? readint64(argv[3]) : 1;
  if (size < 1) return queltError(interp, "%s create: size <=0 (try: array set)", argv[0]);
  return dim(interp, "dim", argv[2], size);
}

int sub_get(vormaInterp* interp, int argc, char** argv) { return sub_listing(interp, argc, argv, true); }
int sub_set(vormaInterp* interp, int argc, char** argv) { return array_set(interp, argc - 1, argv + 1, argv); }
int sub_names(vormaInterp* interp, int argc, char** argv) { return sub_listing(interp, argc, argv, false); }
int sub_sort(vormaInterp* interp, int argc, char** argv) { return sub_sort_list(interp, argc, argv, true); }
int sub_list(vormaInterp* interp, int argc, char** argv) { return sub_sort_list(interp, argc, argv, false); }

// A word no subcommand has: the wrong-arguments report below the four words
// of the subcommands that need them.
int unknown_sub(vormaInterp* interp, int argc, char** argv) {
  if (argc < 4) return wrong(interp, argc, argv);
  return queltError(interp, "array %s: Not implemented", argv[1]);
}

// Names compared case-blind; any word that begins with "exist" is exists.
const queltSubcommand kSubcommands[] = {
    {"create", queltCaseBlind, 0, 0, sub_create},
    {"exist", queltCaseBlindPrefix, 0, 0, sub_exists},
    {"is_set", queltCaseBlind, 0, 0, sub_exists},
    {"get", queltCaseBlind, 0, 0, sub_get},
    {"names", queltCaseBlind, 0, 0, sub_names},
    {"size", queltCaseBlind, 0, 0, sub_size},
    {"trim", queltCaseBlind, 0, 0, sub_trim},
    {"sort", queltCaseBlind, 0, 0, sub_sort},
    {"list", queltCaseBlind, 0, 0, sub_list},
    {"foreach", queltCaseBlind, 0, 0, queltShifted<vormaForeachArray>},
    {"statistics", queltCaseBlind, 0, 0, sub_statistics},
    {"unset", queltCaseBlind, 0, 0, sub_unset},
    {"swap", queltCaseBlind, 0, 0, sub_swap},
    {"walk", queltCaseBlind, 0, 0, sub_walk},
    {"item", queltCaseBlind, 4, 0, sub_item},
    {"find", queltCaseBlind, 4, 0, sub_find},
    {"set", queltCaseBlind, 4, 0, sub_set},
    {"setint", queltCaseBlind, 4, 0, sub_setint},
    {"append", queltCaseBlind, 4, 0, sub_append},
    {"blank", queltCaseBlind, 4, 0, sub_blank},
};

int array_command(vormaInterp* interp, int argc, char** argv) {
  // Other commands call the array command directly.
  if (argc < 3) return wrong(interp, argc, argv);
  return queltDispatch(interp, argc, argv, kSubcommands, {unknown_sub, vormaWrongArgs});
}

}  // namespace

int queltCommandArray(vormaInterp* interp, int argc, char** argv, void*) {
  return queltGuard(argv, {"queltCommandArray", ""}, [&] { return array_command(interp, argc, argv); });
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"array", queltCommandArray},
    {"array_set", queltCommandArraySet},
    {"dim", queltCommandDim, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterArrayCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
