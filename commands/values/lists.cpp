// List commands: list, args, llength, lcount, lindex, lrange, lreplace,
// lremove, lreverse, lset, lassign, lappend, join, split, range, lmap, lrand
// and the list-as-stack family lpush, lpop, lpeek, ltail.
#include "commands/values/lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "core/eval/eval.h"
#include "core/vars/setvar.h"
#include "core/vars/arrays.h"
#include "core/vars/vars.h"
#include "core/command.h"
#include "core/interp/wordtext.h"
#include "core/parse/listreading.h"
#include "core/parse/listsplit.h"
#include "commands/lang/flowmore.h"
#include "incw/numtext.h"
#include "incw/random.h"
#include "platform/console.h"

// Implements the list commands over text: a handler splits its argument into elements, picks or
// changes some, and writes the outcome back as text through queltAppendElement or
// vormaListFromArgv. Handlers that only read mostly use a vormaList over the word, while others
// take a queltListItems split with items of its own. Commands that change a variable check for
// constants before writing, because a link may lead to one. lset and lappend try to change the
// variable's text in place through vormaChangeThrough and fall back to vormaSetVar with a whole
// new text. The two globals here are shared by all calls: the last position lrand picked, and a
// switch for join.
int32_t vormaLrandPrevious = -1;
// Zero turns off the single walk in join_plain_runs, so that join takes the full split for every
// list.
int32_t vormaJoinPlainRuns = 1;

// Writes one element without a separator, which is the caller's part. An empty element needs {} or
// it would vanish between two blanks, and "b c" becomes {b c} so that it stays one element. Only
// blank and TAB are looked for; other bytes go out as they are.
void queltAppendElement(std::string& out, std::string_view e) {
  if (e.empty()) {
    out += "{}";
  } else if (e.find_first_of(" \t") != std::string_view::npos) {
    out += '{';
    out += e;
    out += '}';
  } else {
    out += e;
  }
}

// A null element is written like an empty one, as {}.
void queltAppendElement(std::string& out, const char* e) { queltAppendElement(out, std::string_view(e ? e : "")); }

// True when the variable or one it links to is constant, since a write through the link would
// reach that one too. Null gives false, so a missing variable does not count as constant.
bool queltWritesConstant(const vormaVar* var) {
  // A chain is bounded by the number of variables; the cap only guards a loop.
  for (int n = 0; var && n < 100000; var = var->is_link ? var->parent : nullptr, ++n)
    if (var->is_constant) return true;
  return false;
}

// Reads a number or "end", "end-N" in any letter case, where last is the final position. With last
// 9, end-2 gives 7, end-12 gives 0 and end--3 gives 9. Other text after "end" gives 0. A plain
// number is returned unlimited, so callers must handle negative values and values past the end,
// and an empty list with last -1 gives -1 for "end".
int32_t vormaParseEndIndex(const char* text, int32_t last) {
  if (!text) return 0;
  if (strncasecmp(text, "end", 3) == 0) {
    if (!text[3]) return last;
    if (text[3] == '-') {
      int64_t v = static_cast<int64_t>(last) - readint32(text + 4);
      return v < 0 ? 0 : v > last ? last : static_cast<int32_t>(v);
    }
    return 0;
  }
  return readint32(text);
}

namespace {

// The two overloads let join_elements run over either kind of split.
const char* element_of(const queltListItems& l, int32_t i) { return l.at(i); }
std::string_view element_of(const vormaList& l, int32_t i) { return l[static_cast<size_t>(i)]; }

int ok_result(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// The copy is made before the result is touched, so the view may point into the text that the new
// result replaces.
int ok_result(vormaInterp* interp, std::string_view text) {
  vormaSetResultStr(interp, std::string(text));
  return VORMA_OK;
}

// Without this overload a string literal would convert equally well to std::string and to
// string_view, and the call would be ambiguous.
int ok_result(vormaInterp* interp, const char* text) { return ok_result(interp, std::string_view(text)); }

int ok_result(vormaInterp* interp, std::string&& text) {
  vormaSetResultStr(interp, std::move(text));
  return VORMA_OK;
}

int count_result(vormaInterp* interp, int64_t n) { return ok_result(interp, int64text(n)); }

// Elements from..to-1 of a split, joined with one blank.
template <class List>
std::string join_elements(const List& l, int32_t from, int32_t to) {
  std::string r;
  for (int32_t i = from; i < to; ++i) {
    if (i > from) r += ' ';
    queltAppendElement(r, element_of(l, i));
  }
  return r;
}

// A plain variable of the current frame that a command may change: missing
// gives null; a constant is reported (code 1 through *code).
vormaVar* writable_var(vormaInterp* interp, const char* cmd, const char* name, int* code) {
  vormaVar* v = vormaNamedVar(interp, name);
  if (v && queltWritesConstant(v)) {
    *code = queltError(interp, "%s: Can't assign to const '%s'", cmd, name);
    // Null also stands for a missing variable, so callers test the code before they look at the
    // pointer.
    return nullptr;
  }
  *code = VORMA_OK;
  return v;
}

// ---------------------------------------------------------------- building

int queltCommandList(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return ok_result(interp, "");
  // The list text comes from malloc and is freed here once the result has been set from it. Both
  // list and args run this handler.
  std::unique_ptr<char, decltype(&std::free)> t(vormaListFromArgv(argv + 1, argc - 1, 0), &std::free);
  vormaSetResult(interp, t ? t.get() : "", 0);
  return VORMA_OK;
}

int queltCommandLlength(vormaInterp* interp, int argc, char** argv, void*) {
  return count_result(interp, static_cast<int64_t>(vormaListIndexedWord(argv, 1).size()));
}

}  // namespace

int vormaCommandLcount(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: is_list calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  // Line ends and blanks at the end are cut before counting, so "a b \r\n" is counted as "a b".
  // With -var the cut is also written back to the variable, through vormaSetVar when it is a link
  // and directly in its value otherwise.
  static const char kTrailing[] = "\t \r\n";
  if (queltHasOption(argc, argv, 2, "-var")) {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    if (!v) return queltError(interp, "%s: Value not found", argv[0]);
    std::string text = v->value;
    size_t end = text.find_last_not_of(kTrailing);
    end = end == std::string::npos ? 0 : end + 1;
    // A constant is counted as it stands.
    if (end < text.size() && !queltWritesConstant(v)) {
      text.resize(end);
      if (v->is_link)
        vormaSetVar(interp, argv[1], text.c_str(), -1);
      else
        v->value.resize(end);
    }
    return count_result(interp, TclTokenised3(text.c_str(), nullptr, 1));
  }
  std::string text = argv[1];
  size_t end = text.find_last_not_of(kTrailing);
  text.resize(end == std::string::npos ? 0 : end + 1);
  return count_result(interp, TclTokenised3(text.c_str(), nullptr, 1));
}

namespace {

// ---------------------------------------------------------------- indexing

bool begins_end(const char* w) { return strncasecmp(w, "end", 3) == 0; }

// With three elements, end gives position 2 and end-1 gives position 1. A position outside the
// list answers with empty text, not an error. Reading w[3] is covered by begins_end, which the
// caller has already tested.
int lindex_end(vormaInterp* interp, char** argv) {
  vormaList m = vormaListIndexedWord(argv, 1);
  if (m.lineend()) {
    vormaSetErrorMsg(interp, "%s: List element in quotes followed by \"\r\n\" instead of space\r\n", argv[0]);
    vormaSetResult(interp, "0", 0);
    return VORMA_ERROR;
  }
  int64_t n = static_cast<int64_t>(m.size());
  const char* w = argv[2];
  int64_t at = w[3] == '-' ? n - 1 - readint32(w + 4) : n - 1;
  return ok_result(interp, at >= 0 && at < n ? m[static_cast<size_t>(at)] : std::string_view());
}

// A value of at most one element loses its outer braces.
void strip_outer_braces(std::string& s) {
  // Keeps what lies between the first opening brace and the last brace: "{a b}" becomes "a b".
  // When the last brace is not a closing one, only the text up to and including the first opening
  // brace goes, so "{ab" becomes "ab".
  size_t open = s.find('{');
  if (open == std::string::npos) return;
  size_t last = s.find_last_of("{}");
  if (s[last] == '}' && last > open)
    s = s.substr(open + 1, last - open - 1);
  else
    s.erase(0, open + 1);
}

// Nine digits at most, so the value is below 1000000000 and fits 32 bits without overflow.
bool plain_index(const char* w) {
  size_t n = 0;
  for (; w[n] >= '0' && w[n] <= '9'; ++n) {
  }
  return n > 0 && n < 10 && !w[n];
}

// Each word after the list is a path of positions, followed from the outside in: {1 0} picks
// element 1 and then element 0 of that. A following word goes on from what the word before it
// picked. "end" forms and a single plain number take shorter ways.
int queltCommandLindex(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc == 2) return ok_result(interp, argv[1]);
  if (begins_end(argv[2])) return lindex_end(interp, argv);
  // One index of plain digits (the walk by index): no path to split.
  if (argc == 3 && plain_index(argv[2])) {
    vormaList m = vormaListIndexedWord(argv, 1);
    size_t index = static_cast<size_t>(readint32(argv[2]));
    // A list of one element or none goes on to the full walk below, which answers with the text
    // without its outer braces.
    if (m.size() > 1) return ok_result(interp, index < m.size() ? m[index] : std::string_view());
  }
  // The list is read where it stands; only the elements picked are copied.
  const char* current = argv[1];
  std::string held;
  for (int w = 2; w < argc; ++w) {
    queltListItems path;
    path.count = vormaListSplit(argv[w], &path.items, nullptr, 0, 0);
    // An empty path stands for the whole list again and drops what earlier words picked.
    if (path.count == 0) {
      current = argv[1];
      continue;
    }
    if (!isnumchars(path.at(0))) {
      vormaSetResult(interp, "", 0);
      return VORMA_ERROR;
    }
    for (int32_t p = 0; p < path.count; ++p) {
      int32_t index = readint32(path.at(p));
      if (index < 0) {
        queltError(interp, "lindex: List index '%i' is out of bounds", index);
        vormaSetResult(interp, "", 0);
        return VORMA_ERROR;
      }
      // current points either at argv[1] or into held. A list read from held must not be used once
      // held changes, so m is made anew for each step.
      vormaList m = current == argv[1] ? vormaListIndexedWord(argv, 1) : vormaListIndexedText(current);
      // Text with at most one element cannot be entered further: whatever the index says, it is
      // answered without its outer braces and the rest of this path is dropped.
      if (m.size() <= 1) {
        if (current != held.c_str()) held = current;
        strip_outer_braces(held);
        current = held.c_str();
        break;
      }
      if (static_cast<size_t>(index) >= m.size()) {
        held.clear();
        current = held.c_str();
        break;
      }
      held = m.element(static_cast<size_t>(index));
      current = held.c_str();
    }
  }
  return ok_result(interp, current == held.c_str() ? held : std::string(current));
}

// Both ends are included. For a b c d with 1 and end-1, last is 4 - 1 - 1 = 2 and the answer is "b
// c". Only the second position may be an "end" form, and here it must be in lower case.
int queltCommandLrange(vormaInterp* interp, int argc, char** argv, void*) {
  vormaList l = vormaListMainWord(argv, 1);
  int64_t n = static_cast<int64_t>(l.size());
  int64_t first = readint32(argv[2]), last;
  if (std::strncmp(argv[3], "end", 3) == 0) {
    last = argv[3][3] == '-' ? n - 1 - readint32(argv[3] + 4) : n - 1;
    if (last < 0) last = 0;
  } else {
    last = readint32(argv[3]);
  }
  if (n == 0) return ok_result(interp, "{}");
  // Positions outside the list are refused and not limited, except that an "end-N" reaching before
  // the list has already become 0. The 64-bit last keeps last + 1 from overflowing.
  if (first < 0 || last + 1 > n)
    return queltError(interp, "%s: Invalid range value in %li %li", argv[0], static_cast<long>(first),
                      static_cast<long>(last));
  if (first > last) return ok_result(interp, "");
  return ok_result(interp, join_elements(l, static_cast<int32_t>(first), static_cast<int32_t>(last + 1)));
}

// ---------------------------------------------------------------- changing

int queltCommandLreplace(vormaInterp* interp, int argc, char** argv, void*) {
  queltListItems l;
  l.count = TclTokenised3(argv[1], &l.items, 0);
  int32_t n = l.count;
  // -1 as the first position means the start of the list.
  int32_t first = std::strcmp(argv[2], "-1") == 0 ? 0 : vormaParseEndIndex(argv[2], n - 1);
  if (first < 0) first = 0;
  // -1 as the second position inserts: last is set to first - 1, so that nothing is taken out. For
  // a b c at 1 with X, inserting gives a X b c, while 1 to 1 gives a X c.
  bool insert = std::strcmp(argv[3], "-1") == 0;
  int32_t last = insert ? first - 1 : vormaParseEndIndex(argv[3], n - 1);
  std::string fresh;
  for (int i = 4; i < argc; ++i) {
    if (i > 4) fresh += ' ';
    queltAppendElement(fresh, argv[i]);
  }
  // Empty text can only take new elements at position 0; "end" also arrives there, as -1 raised to
  // 0.
  if (!*argv[1]) {
    if (first == 0) return ok_result(interp, fresh);
    return queltError(interp, "%s: List doesn't contain element %li", argv[0], static_cast<long>(first));
  }
  if (!insert && last < first)
    return queltError(interp, "%s: Error, start index (%li) > end index (%li)", argv[0], static_cast<long>(first),
                      static_cast<long>(last));
  if (n == 0) return queltError(interp, "%s: Failed to process arguments", argv[0]);
  int32_t head = first < n ? first : n;
  std::string r;
  // The third argument limits how many elements are written, and 0 is what other callers pass for
  // the whole list, so an empty head must not reach the call.
  if (head > 0) {
    std::unique_ptr<char, decltype(&std::free)> h(vormaListFromArgv(l.items, n, head), &std::free);
    if (h) r = h.get();
  }
  if (argc > 4) {
    r += ' ';
    r += fresh;
  }
  // In 64 bits: a last of 2147483647 leaves no tail instead of wrapping.
  int64_t rest = std::max<int64_t>(static_cast<int64_t>(last) + 1, head);
  if (rest < n) {
    r += ' ';
    r += join_elements(l, static_cast<int32_t>(rest), n);
  }
  // With no head the text starts with the separating blank, which is removed here. Text of nothing
  // but blanks becomes empty.
  r.erase(0, r.find_first_not_of(' ') == std::string::npos ? r.size() : r.find_first_not_of(' '));
  return ok_result(interp, r);
}

int queltCommandLremove(vormaInterp* interp, int argc, char** argv, void*) {
  bool use_var = queltHasOption(argc, argv, 3, "-var");
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  bool all = queltHasOption(argc, argv, 3, "-all");
  const char* text = argv[1];
  vormaVar* v = nullptr;
  if (use_var) {
    int code;
    v = writable_var(interp, argv[0], argv[1], &code);
    if (code) return code;
    // A missing variable, or one that holds no plain text, gives an empty answer without an error.
    if (!v || v->type != VT_AUTO) return ok_result(interp, "");
    text = v->value.c_str();
  }
  queltListItems l;
  l.count = TclTokenised3(text, &l.items, 0);
  std::string r;
  bool removed = false;
  for (int32_t i = 0; i < l.count; ++i) {
    const char* e = l.at(i);
    // Without -all only the first match goes: the test stops comparing once removed is set.
    // Elements are compared whole, not by pattern.
    if ((all || !removed) && (nocase ? strcasecmp(e, argv[2]) : std::strcmp(e, argv[2])) == 0) {
      removed = true;
      continue;
    }
    queltAppendElement(r, e);
    if (i < l.count - 1) r += ' ';
  }
  // The variable is written only after the whole list has been rebuilt, and the new list is the
  // answer as well.
  if (use_var && vormaSetVar(interp, argv[1], r.c_str(), -1)) return VORMA_ERROR;
  return ok_result(interp, r);
}

int queltCommandLreverse(vormaInterp* interp, int argc, char** argv, void*) {
  vormaList l = vormaListMainWord(argv, 1);
  std::string r;
  // The test runs before the decrement, so an empty list ends at once and the unsigned index is
  // not used after wrapping. A blank follows each element except the one at position 0, which
  // comes last.
  for (size_t i = l.size(); i-- > 0;) {
    queltAppendElement(r, l[i]);
    if (i) r += ' ';
  }
  return ok_result(interp, r);
}

}  // namespace

// Sets the element that indices leads to and returns the rebuilt text, which the caller frees.
// Each level splits its text, lets the next level rebuild the chosen element and swaps that in: "a
// {b c} d" with 1, 0 and X turns "b c" into "X c" and gives "a {X c} d". On null, status 1 means a
// position missing on the way down and 3 one missing at the last level; for refused arguments
// status is left alone.
char* vormaListSetNested(const char* text, const int32_t* indices, int32_t count, int32_t depth,
                         const char* value, int32_t* status) {
  if (!text || !indices || depth < 0 || depth >= count || !status) return nullptr;
  std::string t = text;
  size_t b = t.find_first_not_of(" \t");
  t = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(" \t") - b + 1);
  queltListItems l;
  l.count = vormaListSplitQuoted(t.c_str(), &l.items, 0);
  int32_t index = indices[depth];
  if (index < 0 || index >= l.count) {
    *status = depth < count - 1 ? 1 : 3;
    return nullptr;
  }
  char* fresh;
  if (depth < count - 1) {
    fresh = vormaListSetNested(l.at(index), indices, count, depth + 1, value, status);
    if (!fresh) return nullptr;
  } else {
    // An empty or null value is stored as {}, so the element keeps its place in the list.
    fresh = strdup(value && *value ? value : "{}");
  }
  // The split owns its items and they are released with free, so the replacement must come from
  // malloc too. The old item goes only once the new one exists, which leaves the split whole on
  // the failing paths above.
  std::free(l.items[index]);
  l.items[index] = fresh;
  *status = 0;
  return vormaListFromArgv(l.items, l.count, 0);
}

namespace {

// Where each element of a list lies when its text is exactly as lset writes
// it (its split rebuilt gives it back): one element's bytes can then be
// replaced in place by a plain word, and the text stays so.
struct SetReading : vormaReading {
  static constexpr int32_t kKind = VR_LIST_SET;
  SetReading() : vormaReading(kKind) {}
  // False also when the text was too long or an element could not be rebuilt; starts is not to be
  // used then.
  bool as_written = false;
  // Element k begins at starts[k], plus shift from element shifted_from on:
  // a change moves the elements after it by adding to shift, and only the
  // starts between two changes are brought up to date (a walk by index
  // touches each once).
  std::vector<uint32_t> starts;
  // SIZE_MAX means that no shift is pending.
  size_t shifted_from = SIZE_MAX;
  uint32_t shift = 0;  // wraps: a shrink adds its two's complement

  // The sum is taken in 32 bits and wraps, which makes shrinking work: a start of 10 with a shift
  // of 4294967294, standing for -2, gives 8.
  size_t start(size_t k) const { return starts[k] + (k >= shifted_from ? shift : 0); }
  void add(size_t from, size_t to, uint32_t d) {
    for (size_t k = from; k < to; ++k) starts[k] += d;
  }
  // The elements after element i move by d.
  void move_after(size_t i, uint32_t d) {
    // Starts 0 2 4 6: element 0 growing by 3 sets shift 3 from element 1 on. If element 2 then
    // grows by 1, starts 1 and 2 are settled to 5 and 7, and shift 4 holds from element 3, which
    // now lies at 10.
    size_t next = i + 1, n = starts.size();
    if (shifted_from == SIZE_MAX) {
      shifted_from = next;
      shift = d;
    } else if (next >= shifted_from) {
      add(shifted_from, next, shift);
      shifted_from = next;
      // The elements from next on are owed both the old shift and the new one, so the two are
      // added up.
      shift += d;
    } else if (shifted_from - next <= n - shifted_from) {
      // The change lies before the pending part. The smaller side is updated: here the elements
      // between the change and shifted_from, which leaves one shift for the rest.
      add(next, shifted_from, d);
      shift += d;
    } else {
      // Here the tail is shorter, so its old shift is settled first and a new one begins at next.
      add(shifted_from, n, shift);
      shifted_from = next;
      shift = d;
    }
  }
};

std::unique_ptr<SetReading> read_for_set(const vormaValue& text) {
  auto r = std::make_unique<SetReading>();
  // Starts are kept in 32 bits, so a longer text is marked as not as written and goes the slow
  // way.
  if (text.size() >= UINT32_MAX) return r;
  queltListItems l;
  l.count = vormaListSplitQuoted(text.c_str(), &l.items, 0);
  std::string rebuilt;
  rebuilt.reserve(text.size());
  r->starts.reserve(static_cast<size_t>(l.count));
  for (int32_t i = 0; i < l.count; ++i) {
    // The start is the length so far plus one for the blank that is added below: "a {b c} d" gives
    // 0, 2 and 8.
    r->starts.push_back(static_cast<uint32_t>(rebuilt.size() + (i ? 1 : 0)));
    std::unique_ptr<char, decltype(&std::free)> one(vormaListFromArgv(l.items + i, 1, 0), &std::free);
    if (!one) return r;
    if (i) rebuilt += ' ';
    rebuilt += one.get();
  }
  // Two blanks in a row or needless braces make the rebuilt text differ, and then the starts would
  // not fit the real text. The reading is still returned, so the caller can keep the answer and
  // need not split again.
  r->as_written = rebuilt == text.str();
  if (!r->as_written) r->starts.clear();
  return r;
}

// A word that splits as itself wherever it stands between blanks.
bool plain_word(const char* w) {
  // An empty word is not plain, because it has to be written as {}.
  if (!*w) return false;
  for (; *w; ++w)
    if (std::strchr(" \t\r\n{}\"", *w)) return false;
  return true;
}

// Carries the arguments of set_in_place through the void pointer of vormaChangeThrough.
struct SetInPlace {
  uint32_t index;
  const char* word;
};

// Replaces element index of a text as lset writes it by a plain word.
bool set_in_place(vormaValue& text, void* data) {
  const SetInPlace& s = *static_cast<const SetInPlace*>(data);
  // The reading is taken off the text, brought up to date together with it and kept again on both
  // ways out. Changing the bytes without the starts would make the next lset write to the wrong
  // place.
  std::unique_ptr<SetReading> r = text.take_reading<SetReading>();
  if (!r) r = read_for_set(text);
  size_t n = r->starts.size();
  size_t word = std::strlen(s.word);
  if (!r->as_written || s.index >= n || text.size() + word >= UINT32_MAX) {
    text.keep(std::move(r));
    return false;
  }
  size_t from = r->start(s.index);
  // The element ends one blank before the next start, or at the end of the text if it is the last.
  // In "a b c" element 1 lies from 2 to 3; replacing it by "long" adds 3 bytes and moves c from 4
  // to 7.
  size_t to = s.index + 1 < n ? r->start(s.index + 1) - 1 : text.size();
  text.mut().replace(from, to - from, s.word, word);
  if (word != to - from) r->move_after(s.index, static_cast<uint32_t>(word - (to - from)));
  text.keep(std::move(r));
  return true;
}

// With only a name and a value the whole variable is replaced. Otherwise the words between them
// form one path, so the positions 1 0 may come as two words or as one. A position must exist
// already: lset does not lengthen a list.
int queltCommandLset(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "", 0);
  const char* name = argv[1];
  const char* value = argv[argc - 1];
  int code;
  vormaVar* v = writable_var(interp, argv[0], name, &code);
  if (code) return code;
  if (v && v->type != VT_AUTO)
    return queltError(interp, "%s: Variable '%s', object type %s not handled", argv[0], name,
                      vormaVarTypeName(v->type));
  std::string indextext;
  if (argc > 3) {
    std::unique_ptr<char, decltype(&std::free)> j(vormaJoinArgsFrom(argv, argc - 1, 2), &std::free);
    if (argc == 4) indextext = argv[2];
    else if (j) indextext = j.get();
  }
  std::vector<int32_t> path;
  if (std::strncmp(indextext.c_str(), "end", 3) == 0) {
    // Counts without keeping the items. With four elements, end-1 gives 4 - 1 - 1 = 2. A missing
    // or empty variable has no last element, so "end" becomes -1 and is refused below.
    int32_t n = vormaListSplitQuoted(v ? v->value.c_str() : "", nullptr, 1);
    int64_t index;
    if (indextext.size() == 3) {
      index = static_cast<int64_t>(n) - 1;
    } else if (indextext[3] == '-') {
      int32_t back = readint32(indextext.c_str() + 4);
      // A negative distance would point past the end of the list.
      if (back < 0) return queltError(interp, "%s: Invalid argument", argv[0]);
      index = static_cast<int64_t>(n) - back - 1;
    } else {
      return queltError(interp, "%s: Invalid end argument", argv[0]);
    }
    if (index < 0) return queltError(interp, "%s: Invalid index value %li", argv[0], static_cast<long>(index));
    path.push_back(static_cast<int32_t>(index));
  } else {
    queltListItems words;
    words.count = vormaListSplitQuoted(indextext.c_str(), &words.items, 0);
    for (int32_t i = 0; i < words.count; ++i) {
      int32_t index = readint32(words.at(i));
      if (index < 0) return queltError(interp, "%s: Invalid index value %li", argv[0], static_cast<long>(index));
      path.push_back(index);
    }
  }
  // One index and a plain word: the element is replaced where it lies.
  if (v && path.size() == 1 && plain_word(value)) {
    SetInPlace change{static_cast<uint32_t>(path[0]), value};
    // False covers a text that is not as written, a position out of range and a value that cannot
    // be changed directly. The general way below then does the work or reports the error.
    if (vormaChangeThrough(v, set_in_place, &change)) {
      vormaSetResultValue(interp, v->value);
      return VORMA_OK;
    }
  }
  const vormaValue current = v ? v->value : vormaValue();  // shared, not copied
  std::string fresh;
  if (path.empty()) {
    fresh = value;
  } else {
    int32_t status = 0;
    std::unique_ptr<char, decltype(&std::free)> t(
        vormaListSetNested(current.c_str(), path.data(), static_cast<int32_t>(path.size()), 0, value, &status),
        &std::free);
    // Status 1 comes from a level before the last, status 3 from the last one. A null text without
    // either is reported like 3.
    if (status == 1) return queltError(interp, "%s: Element index > total list count", argv[0]);
    if (status == 3 || !t) return queltError(interp, "%s: Element index value >= list element count", argv[0]);
    fresh = t.get();
  }
  // A missing variable is made only when the change succeeds.
  if (vormaSetVar(interp, name, fresh.c_str(), -1)) return VORMA_ERROR;
  return ok_result(interp, std::move(fresh));
}

int queltCommandLassign(vormaInterp* interp, int argc, char** argv, void*) {
  // Every name is checked first, so a refused one leaves all as they were.
  for (int i = 2; i < argc; ++i) {
    int code;
    writable_var(interp, argv[0], argv[i], &code);
    if (code) return code;
  }
  // Taken from the split before any variable is set: the list may be one.
  vormaList m = vormaListIndexedWord(argv, 1);
  size_t names = static_cast<size_t>(argc - 2);
  std::vector<std::string> taken;
  for (size_t i = 0; i < names && i < m.size(); ++i) taken.push_back(m.element(i));
  // For the list a b c d and two names, the names get a and b and the answer is "c d". Names
  // beyond the end of the list are set to {}, and with no elements left over the answer is empty.
  bool rest_left = names < m.size();
  std::string left = "{}";
  if (rest_left) {
    std::vector<std::string> rest;
    for (size_t i = names; i < m.size(); ++i) rest.push_back(m.element(i));
    // The pointers are taken only after rest is complete, since growing the vector could move its
    // strings and leave them dangling.
    std::vector<char*> items;
    for (std::string& e : rest) items.push_back(e.data());
    std::unique_ptr<char, decltype(&std::free)> t(
        vormaListFromArgv(items.data(), static_cast<int>(items.size()), 0), &std::free);
    if (t && *t) left = t.get();
  }
  for (size_t i = 0; i < names; ++i) {
    const char* name = argv[i + 2];
    const char* text = i < taken.size() ? taken[i].c_str() : "{}";
    size_t len = 0;
    vormaVarCache* cache = vormaLiteralNameCache(name, len);
    // The write through the name's cache is tried first; without a cache, or when that write does
    // not go through, vormaSetVar does it. A failure here leaves the names already written with
    // their new values.
    if (!(cache && vormaWritePlainAt(interp, name, len, cache, text, std::strlen(text))) &&
        vormaSetVar(interp, name, text, -1))
      return VORMA_ERROR;
  }
  return ok_result(interp, rest_left ? std::move(left) : std::string());
}

int queltCommandLappend(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  vormaVar* v = vormaNamedVar(interp, name);
  if (!v) {
    // A missing variable is first made with empty text and then looked up again, so that the code
    // below has a variable to append to.
    if (vormaSetVar(interp, name, "", -1) || !(v = queltGetVar(interp, name, -1))) {
      if (vormaVerbose || vormaDebugOn) {
        std::string line = strprintf("lappend: variable '%s' does not exist\r\n", name);
        qplat::console_write(line.data(), line.size());
      }
      return VORMA_ERROR;
    }
  }
  if (v->type != VT_AUTO) return queltError(interp, "lappend: Can't lappend to existing var type in %s", name);
  if (queltWritesConstant(v)) return queltError(interp, "%s: Can't assign to const '%s'", argv[0], name);
  std::string added;
  // Taken before anything is added: the first new element gets a leading blank only if the list
  // already holds text. Appending b and c to "a" adds " b c", but to an empty variable "b c".
  bool empty = v->value.empty();
  for (int i = 2; i < argc; ++i) {
    if (i > 2 || !empty) added += ' ';
    std::unique_ptr<char, decltype(&std::free)> e(vormaEscapeListElement(argv[i]), &std::free);
    queltAppendElement(added, e ? e.get() : "");
  }
  // The answer of the last append shares the text: let it go, so that the
  // text grows in place (by doubling) and the answer shares it again.
  if (interp->result.shares(v->value)) interp->result.clear();
  // The lambda captures nothing, so it can be passed as a plain function, and the added text
  // travels through the data pointer.
  auto append = [](vormaValue& text, void* more) {
    vormaListAppend(text, *static_cast<const std::string*>(more));
    return true;
  };
  if (!vormaChangeThrough(v, append, &added)) {
    // Through a link the whole chain takes the new value.
    std::string fresh = v->value + added;
    if (vormaSetVar(interp, name, fresh.c_str(), -1)) return VORMA_ERROR;
    return ok_result(interp, fresh);
  }
  vormaSetResultValue(interp, v->value);
  return VORMA_OK;
}

// ---------------------------------------------------------------- joining

// A list of plain runs (no quote, brace, bracket, backslash or line end):
// its elements are the runs between blanks and TABs, joined with sep in one
// walk. False for any other list.
bool join_plain_runs(std::string_view text, std::string_view sep, std::string& r) {
  // strcspn reads up to a NUL, so text must be NUL-terminated at its size. If it stops earlier,
  // one of the listed bytes is present and the full split is needed.
  if (!vormaJoinPlainRuns || std::strcspn(text.data(), "\"\\{[\r\n") != text.size()) return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  r.reserve(text.size());
  bool first = true;
  for (size_t i = 0, n = text.size(); i < n;) {
    while (i < n && blank(text[i])) ++i;
    if (i == n) break;
    size_t from = i;
    while (i < n && !blank(text[i])) ++i;
    if (!first) r += sep;
    first = false;
    r.append(text.substr(from, i - from));
  }
  return true;
}

int queltCommandJoin(vormaInterp* interp, int argc, char** argv, void*) {
  // A missing or empty separator means one blank.
  const char* sep = argc > 2 && *argv[2] ? argv[2] : " ";
  std::string r;
  if (join_plain_runs(vormaWordText(argv, 1), sep, r)) return ok_result(interp, std::move(r));
  queltListItems l;
  l.count = TclTokenised3(argv[1], &l.items, 0);
  for (int32_t i = 0; i < l.count; ++i) {
    if (i) r += sep;
    const char* e = l.at(i);
    // Only an element whose own text still begins with a brace is split again; the others are
    // added as they are. Elements of the inner split are not opened further.
    if (*e != '{') {
      r += e;
      continue;
    }
    // One level of nesting is flattened.
    queltListItems inner;
    inner.count = TclTokenised3(e, &inner.items, 0);
    for (int32_t k = 0; k < inner.count; ++k) {
      if (k) r += sep;
      r += inner.at(k);
    }
  }
  return ok_result(interp, std::move(r));
}

// The fields of text cut at every byte of set, in order, with whether each
// holds a blank or a TAB: emit(field, blank).
template <class Emit>
void each_field(std::string_view text, std::string_view set, Emit emit) {
  uint8_t kind[256] = {};
  // Bit 1 marks a separator and bit 2 a blank or TAB. A blank that is itself a separator has both,
  // and the test for bit 1 comes first, so it cuts and does not mark the field as holding a blank.
  for (unsigned char c : set) kind[c] = 1;
  kind[static_cast<unsigned char>(' ')] |= 2;
  kind[static_cast<unsigned char>('\t')] |= 2;
  size_t from = 0;
  bool blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t k = kind[static_cast<unsigned char>(text[i])];
    if (k & 1) {
      emit(text.substr(from, i - from), blank);
      from = i + 1;
      blank = false;
    } else if (k) {
      blank = true;
    }
  }
  // The rest is emitted even when empty, so n separators give n + 1 fields: "a,,b," cut at the
  // comma gives a, an empty field, b and another empty field.
  emit(text.substr(from), blank);
}

// The pieces of text between whole occurrences of sep: an empty piece
// before each occurrence is kept, an empty rest after the last is not.
template <class Emit>
void each_piece(std::string_view text, std::string_view sep, Emit emit) {
  auto blank = [](std::string_view p) { return p.find_first_of(" \t") != std::string_view::npos; };
  // sep must not be empty, or the search would hit at the same place forever; split handles an
  // empty separator before it gets here. "a::b::" cut at "::" gives a and b.
  for (size_t at = 0;;) {
    size_t hit = text.find(sep, at);
    if (hit == std::string_view::npos) {
      if (at < text.size()) emit(text.substr(at), blank(text.substr(at)));
      return;
    }
    emit(text.substr(at, hit - at), blank(text.substr(at, hit - at)));
    at = hit + sep.size();
  }
}

// A piece of a word answered: the word's own value when it is all of it.
int text_result(vormaInterp* interp, const vormaValue* whole, std::string_view piece) {
  // Same address and same length mean that the piece is the entire word, whose value can then be
  // answered without building a new string.
  if (whole && piece.data() == whole->data() && piece.size() == whole->size()) {
    vormaSetResultValue(interp, *whole);
    return VORMA_OK;
  }
  return ok_result(interp, std::string(piece));
}

// Cuts text with the splitter (each_field or each_piece) into the list of
// its pieces written as list elements; a single piece is answered as it is.
template <class Cut>
int split_list(vormaInterp* interp, const vormaValue* whole, std::string_view text, std::string_view sep, Cut cut) {
  std::string r;
  r.reserve(text.size() + text.size() / 4 + 8);
  std::string_view first;
  int32_t count = 0;
  cut(text, sep, [&](std::string_view piece, bool blank) {
    // The first piece is remembered as it was cut, because a single piece is answered without
    // braces: "a b" split at a comma stays a b and does not become {a b}.
    if (count++ == 0) {
      first = piece;
    } else {
      r += ' ';
    }
    if (piece.empty()) {
      r += "{}";
    } else if (blank) {
      r += '{';
      r += piece;
      r += '}';
    } else {
      r += piece;
    }
  });
  return count == 1 ? text_result(interp, whole, first) : ok_result(interp, std::move(r));
}

// Keys count from 0 in the order of the pieces. The first failed write stops the loop, and the
// elements before it stay in the array.
int split_into_array(vormaInterp* interp, const char* cmd, const char* array, const std::vector<std::string>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string key = int64text(static_cast<int64_t>(i));
    if (queltArraySet(interp, array, key.c_str(), pieces[i].c_str(), 0, 0, 0))
      return queltError(interp, "%s: Failed to set array %s(%s)=%s", cmd, array, key.c_str(), pieces[i].c_str());
  }
  return VORMA_OK;
}

int queltCommandSplit(vormaInterp* interp, int argc, char** argv, void*) {
  bool literal = false;
  const char* array = nullptr;
  const char* sep = nullptr;
  // Options may stand before or after the separator. The first word that is no option becomes the
  // separator, and later ones are ignored.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-literal") == 0)
      literal = true;
    else if (std::strcmp(argv[i], "-array") == 0 && i + 1 < argc)
      array = argv[++i];
    else if (!sep)
      sep = argv[i];
  }
  // The text as a C string: up to its first NUL.
  std::string_view text = vormaWordText(argv, 1);
  const vormaValue* whole = vormaWordValue(argv, 1);
  if (!sep && !array) return text_result(interp, whole, text);
  // With -array but no separator the text is cut into single bytes, as with an empty one.
  if (!sep) sep = "";
  // Empty text is answered before the array name is looked at, so no array is made and an existing
  // one is not reported.
  if (text.empty()) return ok_result(interp, "");
  if (array && queltGetVar(interp, array, -1))
    return queltError(interp, "%s: Array variable '%s' exists", argv[0], array);
  if (!*sep) {
    if (array) {
      for (size_t i = 0; i < text.size(); ++i) {
        std::string key = int64text(static_cast<int64_t>(i)), c(1, text[i]);
        if (queltArraySet(interp, array, key.c_str(), c.c_str(), 0, 0, 0))
          return queltError(interp, "%s: Failed to set array %s(%s)=%s", argv[0], array, key.c_str(), c.c_str());
      }
      return count_result(interp, static_cast<int64_t>(text.size()));
    }
    std::string r;
    r.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      if (i) r += ' ';
      // The text ends before its first NUL, so strchr is not asked for a NUL here, which it would
      // find at the end of the set. "a b" becomes a { } b.
      if (std::strchr("\b\t\n\r \"$", text[i])) {
        r += '{';
        r += text[i];
        r += '}';
      } else {
        r += text[i];
      }
    }
    return ok_result(interp, std::move(r));
  }
  // A function template cannot be passed as an argument while its type is still open, so these
  // lambdas wrap the two splitters.
  auto fields = [](std::string_view t, std::string_view s, auto emit) { each_field(t, s, emit); };
  auto pieces = [](std::string_view t, std::string_view s, auto emit) { each_piece(t, s, emit); };
  if (array) {
    std::vector<std::string> kept;
    auto keep = [&](std::string_view piece, bool) { kept.emplace_back(piece); };
    if (literal)
      each_piece(text, sep, keep);
    else
      each_field(text, sep, keep);
    if (int rc = split_into_array(interp, argv[0], array, kept)) return rc;
    return ok_result(interp, "");
  }
  return literal ? split_list(interp, whole, text, sep, pieces) : split_list(interp, whole, text, sep, fields);
}

int queltCommandRange(vormaInterp* interp, int argc, char** argv, void*) {
  const char* sep = nullptr;
  int words = argc;
  // -separator counts only as the word before the last; anywhere else it is treated like a range.
  if (argc > 3 && std::strcmp(argv[argc - 2], "-separator") == 0) {
    sep = argv[argc - 1];
    words -= 2;
  }
  std::string r;
  auto run = [&](int from, int to) {
    int step = to < from ? -1 : 1;
    // The test stands after the byte is added, so both ends are included, and a range such as c-a
    // runs downwards. The separator follows the last byte too: a-c with a comma gives "a,b,c,".
    for (int c = from;; c += step) {
      r += static_cast<char>(c);
      if (sep) r += sep;
      if (c == to) break;
    }
  };
  auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  for (int w = 1; w < words; ++w) {
    queltListItems split;
    split.count = splittok(argv[w], &split.items, " ");
    std::vector<const char*> pieces(split.items, split.items + split.count);
    if (pieces.empty()) pieces.push_back(argv[w]);
    for (const char* piece : pieces) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(piece ? piece : "");
      // One byte before the dash means bytes, more than one means numbers: 5-9 gives the
      // characters 5 to 9, while 65-70 gives A to F. With nothing after the dash, as in a-, the
      // range runs to 255.
      if (s[0] && s[1] == '-') {
        run(s[0], s[2] ? s[2] : 255);
      } else if (const char* dash = std::strchr(reinterpret_cast<const char*>(s), '-')) {
        std::string before(reinterpret_cast<const char*>(s), dash - reinterpret_cast<const char*>(s));
        // Numbers are limited to 0 through 255, the values a byte can hold. A piece without a dash
        // adds nothing.
        run(clamp(readint32(before.c_str())), clamp(readint32(dash + 1)));
      }
    }
  }
  return ok_result(interp, r);
}

int queltCommandLmap(vormaInterp* interp, int argc, char** argv, void*) {
  // The body may change the list: the split is the loop's own.
  vormaList l = vormaListMainWord(argv, 2);
  l.detach();
  std::string r, e;
  // An array and not a literal, because the words are passed as writable char pointers.
  char word0[] = "apply";
  for (size_t i = 0; i < l.size(); ++i) {
    e = l[i];
    char* words[] = {word0, argv[1], e.data(), nullptr};
    // An error ends the walk at once, leaves the result as the failed call set it and drops what
    // was collected so far.
    if (vormaCommandApply(interp, 3, words, nullptr) == VORMA_ERROR) return VORMA_ERROR;
    if (i) r += ' ';
    // The result is read before the next call can replace it. An empty one becomes {}, so the
    // answer has one element for each element of the list.
    queltAppendElement(r, interp->result.c_str());
  }
  return ok_result(interp, r.empty() ? "{}" : r);
}

int queltCommandLrand(vormaInterp* interp, int argc, char** argv, void*) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "-norepeat") != 0) return vormaWrongArgs(interp, argc, argv);
  // The loop above has let through no word but -norepeat, so a further word can only be that.
  bool norepeat = argc > 2;
  vormaList m = vormaListIndexedWord(argv, 1);
  int32_t n = static_cast<int32_t>(m.size());
  if (n == 0) return ok_result(interp, "");
  int32_t pick = mtrandom(0, n - 1);
  // One element can only repeat itself.
  for (int32_t tries = 0; norepeat && n > 1 && pick == vormaLrandPrevious && tries < 10000000; ++tries)
    pick = mtrandom(0, n - 1);
  // A position is remembered, not the element, and it is set without -norepeat too. All lists
  // share it, so a pick from one list also rules out that position for the next -norepeat call on
  // another.
  vormaLrandPrevious = pick;
  return ok_result(interp, m[static_cast<size_t>(pick)]);
}

// ---------------------------------------------------------------- as a stack

int queltCommandListStack(vormaInterp* interp, int argc, char** argv, void*) {
  static const char* const kNames[] = {"lpush", "lpop", "lpeek", "ltail", nullptr};
  int which = queltWordIndex(argv[0], kNames);
  if (which < 0) return queltError(interp, "%s: %s Syntax error", argv[0], argv[1]);
  // Counted here: the count goes with the command word, which rename can give to another entry.
  if (which == 0 && argc < 3) return vormaWrongArgs(interp, argc, argv);
  // lpush has its new element in argv[2], so its options begin one word later. ltail does not look
  // for -var and takes its word as the list.
  bool use_var = which != 3 && queltHasOption(argc, argv, which == 0 ? 3 : 2, "-var");
  const char* text = argv[1];
  if (use_var) {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    if (!v) return queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
    // Only lpush and lpop write, so lpeek may read a constant.
    if (which < 2 && queltWritesConstant(v))
      return queltError(interp, "%s: Can't assign to const '%s'", argv[0], argv[1]);
    text = v->value.c_str();
  }
  queltListItems l;
  // The items are split off before the switch, so writing the variable below does not disturb the
  // elements still to be answered.
  l.count = vormaListSplitQuoted(text, &l.items, 0);
  switch (which) {
    case 0: {  // lpush
      // New elements go to the end, while lpop and lpeek take from the front, so elements leave in
      // the order in which they were pushed.
      std::string r = join_elements(l, 0, l.count);
      if (l.count) r += ' ';
      queltAppendElement(r, argv[2]);
      if (!use_var) return ok_result(interp, r);
      if (vormaSetVar(interp, argv[1], r.c_str(), -1)) return VORMA_ERROR;
      return ok_result(interp, "");
    }
    case 1: {  // lpop
      int32_t n = 1;
      if (const char* w = queltLastOptionValue(argc, argv, 2, "-n")) n = readint32(w);
      if (n < 1) n = 1;
      // Asking for more elements than there are takes them all, and an empty list gives an empty
      // answer. For a b c, -n 2 answers "a b" and with -var leaves "c" in the variable.
      int32_t cut = n < l.count ? n : l.count;
      std::string popped = join_elements(l, 0, cut);
      if (use_var && vormaSetVar(interp, argv[1], join_elements(l, cut, l.count).c_str(), -1)) return VORMA_ERROR;
      return ok_result(interp, popped);
    }
    case 2:  // lpeek
      return ok_result(interp, l.count ? l.at(0) : "");
    default:  // ltail
      // A list of one element or none has no tail and gives empty text.
      return ok_result(interp, l.count > 1 ? join_elements(l, 1, l.count) : std::string());
  }
}

// Most handlers read argv up to these counts without testing argc. lcount and lpush check for
// themselves, lpush because it needs one word more than the other three commands that share its
// handler.
const vormaCommandEntry kCommands[] = {
    {"args", queltCommandList},
    {"join", queltCommandJoin, 2},
    {"lappend", queltCommandLappend, 3},
    {"lassign", queltCommandLassign, 3},
    {"lcount", vormaCommandLcount},
    {"lindex", queltCommandLindex, 2},
    {"list", queltCommandList},
    {"llength", queltCommandLlength, 2, 2},
    {"lmap", queltCommandLmap, 3},
    {"lpeek", queltCommandListStack, 2},
    {"lpop", queltCommandListStack, 2},
    {"lpush", queltCommandListStack, 2},
    {"ltail", queltCommandListStack, 2},
    {"lrand", queltCommandLrand, 2},
    {"lrange", queltCommandLrange, 4},
    {"lremove", queltCommandLremove, 3},
    {"lreplace", queltCommandLreplace, 4},
    {"lreverse", queltCommandLreverse, 2},
    {"lset", queltCommandLset, 3},
    {"range", queltCommandRange, 2},
    {"split", queltCommandSplit, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterListCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
