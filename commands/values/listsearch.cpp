// List search and sort: lsearch, in, ni, lsort and the sort routine.
#include "commands/values/listsearch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "commands/values/lists.h"
#include "core/command.h"
#include "core/parse/listreading.h"
#include "incw/encodings.h"
#include "incw/numtext.h"

namespace {

// Each number is read once; the keys then order as the array comparators
// order the texts.
template <typename Key, typename Read>
void sort_by_key(char** items, int32_t count, bool descending, Read read) {
  // Pairs the parsed key with the pointer to its text, so sorting moves pointers and never the
  // texts. Writing them back puts each pointer into the array exactly once, which its owner needs
  // to free every text once.
  struct Entry {
    Key key;
    char* text;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) entries.push_back({read(items[i] ? items[i] : ""), items[i]});
  // Descending order swaps the comparison instead of reversing an ascending result. Equal keys
  // thus keep their input order both ways: 7 3 07 sorted down as integers gives 7 07 3.
  if (descending)
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return b.key < a.key; });
  else
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (int32_t i = 0; i < count; ++i) items[i] = entries[static_cast<size_t>(i)].text;
}

}  // namespace

// An order of 2 sorts down, any other value up. integer wins over real, and nocase matters just
// when neither is set. The result is heap text the caller frees, or null for a null or empty list.
char* vormaSortList(const char* text, int16_t order, int16_t nocase, int16_t integer, int16_t real) {
  if (!text || !*text) return nullptr;
  queltListItems l;
  l.count = vormaListSplit(text, &l.items, nullptr, 0, 0);
  bool descending = order == 2;
  if (integer)
    sort_by_key<int64_t>(l.items, l.count, descending, [](const char* s) { return readint64(s); });
  else if (real)
    sort_by_key<double>(l.items, l.count, descending, [](const char* s) { return readreal(s); });
  else
    sortstrarray(l.items, l.count, descending ? 2 : 1, nocase ? 1 : 0);
  std::string r;
  for (int32_t i = 0; i < l.count; ++i) {
    if (i) r += ' ';
    queltAppendElement(r, l.at(i));
  }
  return strdup(r.c_str());
}

namespace {

int ok_result(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// The first nine values must stand in the order of the words in option_of, because a word's
// position is used directly as its value.
enum SearchOption { kGlob, kExact, kSort, kDecreasing, kNot, kStart, kNocase, kInline, kAll, kNoEffect };

int option_of(const char* w) {
  static const char* const kWords[] = {"-glob",   "-exact",      "-sort",    "-decreasing", "-not",  "-start",
                                       "-nocase", "-inline",     "-all",     "-sorted",     "-increasing",
                                       "-integer", "-real",      "-ascii",   nullptr};
  int i = queltWordIndex(w, kWords);
  // Words from position 9 on are accepted without effect: -integer is at 11 and is folded to
  // kNoEffect. A negative position, for an unknown word, passes through.
  return i > kNoEffect ? kNoEffect : i;
}

int queltCommandLsearch(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: in and ni call this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  bool exact = false, sort = false, decreasing = false, negate = false, nocase = false, inline_ = false,
       all = false;
  int64_t start = 0;
  int listpos = 1;
  for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
    int o = option_of(argv[i]);
    if (o < 0) continue;  // no option: the list position stays
    listpos = i + 1;
    switch (o) {
      case kGlob: exact = false; break;
      case kExact: exact = true; break;
      case kSort: sort = true; break;
      case kDecreasing: decreasing = true; break;
      case kNot: negate = true; break;
      case kNocase: nocase = true; break;
      case kInline: inline_ = true; break;
      case kAll: all = true; break;
      case kStart:
        if (i + 1 < argc && argv[i + 1][0] == '-') {
          queltError(interp, "%s: %s argument -start '%s'", argv[0], "Invalid", argv[i + 1]);
        } else if (i + 1 < argc) {
          start = readint32(argv[++i]);
          if (start < 0) start = 0;
          listpos = i + 1;
        }
        break;
      default: break;
    }
  }
  if (listpos < argc && !*argv[listpos]) return ok_result(interp, "-1");
  if (listpos + 2 != argc) return queltError(interp, "%s: Missing or malformed argument", argv[0]);
  const char* pattern = argv[listpos + 1];
  // Sorting reorders a split of its own; a plain search reads the list's.
  queltListItems sorted;
  vormaList l = vormaListIndexedWord(argv, listpos);
  int32_t count = static_cast<int32_t>(l.size());
  std::string element;
  std::string collected;
  if (count > 0) {
    if (start > count - 1) start = count - 1;
    int32_t from = static_cast<int32_t>(start);
    if (sort) {
      sorted.count = vormaListSplit(argv[listpos], &sorted.items, nullptr, 0, 1);
      sortstrarray(sorted.items + from, sorted.count - from, decreasing ? 2 : 1, nocase ? 1 : 0);
    }
    for (int32_t k = from; k < count; ++k) {
      if (!sort) element = l[static_cast<size_t>(k)];
      const char* e = sort ? sorted.at(k) : element.c_str();
      bool match = exact ? (nocase ? strcasecmp(e, pattern) : std::strcmp(e, pattern)) == 0
                         : wildmatch(e, pattern, nocase ? 1 : 0) == 1;
      if (match == negate) continue;
      if (inline_ && !all) return ok_result(interp, *e ? e : "{}");
      if (!all) return ok_result(interp, int64text(k));
      if (inline_)
        queltAppendElement(collected, e);
      else
        collected += int64text(k);
      collected += ' ';
    }
  }
  if (!all) return ok_result(interp, "-1");
  while (!collected.empty() && collected.back() == ' ') collected.pop_back();
  return ok_result(interp, collected.empty() ? "{}" : collected);
}

// in and ni: membership through lsearch, by glob pattern unless told.
int queltCommandIn(vormaInterp* interp, int argc, char** argv, void*) {
  char word0[] = "lsearch";
  std::vector<char*> words = {word0};
  if (argc > 3 && (std::strcmp(argv[3], "-glob") == 0 || std::strcmp(argv[3], "-nocase") == 0))
    words.push_back(argv[3]);
  words.push_back(argv[1]);
  words.push_back(argv[2]);
  words.push_back(nullptr);
  int code = queltCommandLsearch(interp, static_cast<int>(words.size()) - 1, words.data(), nullptr);
  if (code != VORMA_OK) {
    queltError(interp, "%s: '%-.30s'... '%s'", argv[0], argv[1], argv[2]);
    return code;
  }
  bool found = interp->result != "-1";
  bool in = std::strcmp(argv[0], "ni") != 0;
  return ok_result(interp, found == in ? "1" : "0");
}

int queltCommandLsort(vormaInterp* interp, int argc, char** argv, void*) {
  bool descending = queltHasOption(argc, argv, 2, "-descending") || queltHasOption(argc, argv, 2, "-decreasing");
  int16_t nocase = queltHasOption(argc, argv, 2, "-nocase");
  int16_t integer = queltHasOption(argc, argv, 2, "-integer");
  int16_t real = queltHasOption(argc, argv, 2, "-real");
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  // Own copy: the sort may not read a value that changes under it.
  std::string text = v ? v->value.str() : std::string(argv[1]);
  std::unique_ptr<char, decltype(&std::free)> sorted(
      vormaSortList(text.c_str(), descending ? 2 : 1, nocase, integer, real), &std::free);
  return ok_result(interp, sorted ? sorted.get() : "");
}

const vormaCommandEntry kCommands[] = {
    {"in", queltCommandIn, 3},
    {"lsearch", queltCommandLsearch},
    {"lsort", queltCommandLsort, 2},
    {"ni", queltCommandIn, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterListSearchCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
