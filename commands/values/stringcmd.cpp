// The string command and its neighbours. Texts are bytes; classes and case
// are ASCII. A -var word names a plain variable whose value is the text.
#include "commands/values/stringcmd.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/values/strings.h"
#include "commands/values/strvars.h"
#include "core/interp/wordtext.h"
#include "core/vars/arrays.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"

namespace {

// Runs the string command, the standalone text commands beside it and the readers of wide text.
// string_handler picks a row of kStringSubs; a row works on the words itself or, through
// queltShifted, hands over to a handler with an argument list of its own. Subcommands that change
// a text take it with sub_text and finish in sub_result, which writes back to the variable if
// there was one; those that just read it use sub_view. trim, trimprefix and trimsuffix fetch their
// variable through edit_target, which refuses a missing, non-plain or constant one before a byte
// changes.
bool is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(unsigned char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }
// 32 is the distance between the ASCII cases: 'A' is 65 and 'a' is 97. Other bytes, those above
// 127 included, come back unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
void lower_all(std::string& s) {
  for (char& c : s) c = lower(c);
}
void upper_all(std::string& s) {
  for (char& c : s) c = upper(c);
}

bool is_word(const char* w, const char* option) { return std::strcmp(w, option) == 0; }

// Moves two indexes inward and copies what lies between them. An empty set takes nothing off. A
// text made wholly of set characters ends with both indexes equal, so the result is empty.
std::string trim_set(std::string_view s, std::string_view set, bool left, bool right) {
  size_t from = 0, to = s.size();
  if (left)
    while (from < to && set.find(s[from]) != std::string_view::npos) ++from;
  // Stopping at from keeps the length to - from from wrapping below zero when the left loop has
  // already used up the text.
  if (right)
    while (to > from && set.find(s[to - 1]) != std::string_view::npos) --to;
  return std::string(s.substr(from, to - from));
}

// ---- string --------------------------------------------------------------

// The text of a subcommand: the variable named by TEXT when -var is the last
// of more than min_words words and the variable is plain, else TEXT itself.
struct SubText {
  std::string text;
  // Set when the text came from a variable; null makes sub_result answer without storing.
  vormaVar* var = nullptr;
};

// min_words is the word count of the form without -var, so the option needs one word more: string
// toupper -var has three words and works on the text "-var" itself.
bool var_word(int argc, char** argv, int min_words) { return argc > min_words && is_word(argv[argc - 1], "-var"); }

// Copies the text so that the caller can change it freely; the variable keeps its old value until
// sub_result stores the new one. A name that gives no plain variable is no error: the name itself
// becomes the text.
SubText sub_text(vormaInterp* interp, int argc, char** argv, int min_words) {
  if (var_word(argc, argv, min_words)) {
    vormaVar* v = queltGetVar(interp, argv[2], -1);
    if (queltIsPlain(v)) return {v->value, v};
  }
  return {std::string(vormaWordText(argv, 2)), nullptr};
}

// The same text for a subcommand that only reads it: not copied.
std::string_view sub_view(vormaInterp* interp, int argc, char** argv, int min_words) {
  // The view points into the variable's value or the word's text, so it must be used up before
  // either changes.
  if (var_word(argc, argv, min_words)) {
    vormaVar* v = queltGetVar(interp, argv[2], -1);
    if (queltIsPlain(v)) return v->value;
  }
  return vormaWordText(argv, 2);
}

// The subcommand's new text: into the variable when the text came from one.
int sub_result(vormaInterp* interp, char** argv, SubText& t, bool follow) {
  // The constant test stands before the store and the answer, so a refused change leaves the
  // variable as it was.
  if (t.var) {
    if (queltRefuseConst(interp, argv[0], t.var->name.c_str(), t.var)) return VORMA_ERROR;
    queltStoreText(t.var, t.text, follow);
  }
  return queltAnswer(interp, t.text);
}

int invalid_sub(vormaInterp* interp, char** argv) {
  return queltError(interp, "%s %s: Invalid argument", argv[0], argv[1]);
}

// Splits TEXT at newlines into elements numbered from 0: "a\n\nb" gives a, an empty element and b,
// and the answer is 3. The name must be free, since an existing variable is refused.
int sub_toarray(vormaInterp* interp, int, char** argv) {
  const char* name = argv[3];
  if (queltGetVar(interp, name, -1)) return queltError(interp, "%s %s: Array '%s' exists", argv[0], argv[1], name);
  std::string_view text = argv[2];
  // code starts as an error, so an empty text, for which the loop does not run, answers 0 with
  // VORMA_ERROR.
  int32_t stored = 0, code = VORMA_ERROR;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    code = queltArraySet(interp, name, std::to_string(stored).c_str(), line.c_str(), 0, 0, 0) ? VORMA_ERROR : VORMA_OK;
    // A failed store ends the loop; the answer then counts the lines stored before it.
    if (code != VORMA_OK) break;
    ++stored;
    // Steps over the newline. When the text ends in one, at reaches the size and no empty element
    // follows: "a\n" stores one element.
    at = end + 1;
  }
  queltAnswerInt(interp, stored);
  return code;
}

int sub_replace(vormaInterp* interp, int argc, char** argv) {
  bool noescape = false;
  for (int i = 0; i < argc; ++i) {
    if (is_word(argv[i], "-glob")) {
      vormaSetErrorMsg(interp, "%s %s: %s not implemented\r\n", argv[0], argv[1], "-glob");
      return VORMA_ERROR;
    }
    if (is_word(argv[i], "-noescape")) noescape = true;
  }
  // Without -noescape both FROM and TO go through unescaping; TEXT is searched as it stands.
  std::string from = noescape ? std::string(argv[3]) : vormaUnescapedCopy(argv[3]);
  std::string to = noescape ? std::string(argv[4]) : vormaUnescapedCopy(argv[4]);
  std::string_view text = vormaWordText(argv, 2);
  // find would match an empty pattern at the same place again and again without moving at, so the
  // loop below would not end.
  if (from.empty()) return queltAnswer(interp, text);
  std::string out;
  size_t at = 0;
  // Resumes after each hit, so inserted text is not searched and hits do not overlap: replacing
  // "aa" by "b" in "aaa" gives "ba".
  for (size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out += to;
    queltCheckTextSize(out.size());
  }
  out.append(text.substr(at));
  return queltAnswer(interp, out);
}

// Both positions count from 0 and both ends are included: 1 to 3 of "abcdef" is "bcd".
int sub_range(vormaInterp* interp, int, char** argv) {
  int64_t first = readint32(argv[3]);
  const char* w = argv[4];
  // The match on three letters makes w[3] readable below: at the least it is the terminating zero.
  bool from_end = strncasecmp(w, "end", 3) == 0;
  // A piece of a long text needs only the bytes up to its last one.
  int64_t last = from_end ? 0 : readint32(w);
  // With a numeric last position the scan stops early: for last 2 at most three bytes are looked
  // at. The whole text is taken when vormaWordValueOf finds something, when "end" needs the true
  // length, or when last is negative and heads for the error below.
  std::string_view text = vormaWordValueOf(argv, 2) || from_end || last < 0
                              ? vormaWordText(argv, 2)
                              : std::string_view(argv[2], strnlen(argv[2], static_cast<size_t>(last) + 1));
  // For a cut text len is at most last + 1, and the clamp and bounds tests below come out as they
  // would with the full length.
  int64_t len = static_cast<int64_t>(text.size());
  if (from_end) {
    last = len - 1;
    if (w[3] == '-') {
      // The number is taken from the length, not from the last index: with five bytes, end-2 is
      // index 3 and end-1 is index 4, the same as end.
      last = len - readint32(w + 4);
      if (last < 0) last = 0;
    }
  }
  if (first < 0) return queltError(interp, "%s: Invalid argument '%s'", argv[0], argv[3]);
  if (last < 0) return queltError(interp, "%s: Invalid argument '%s'", argv[0], w);
  if (last > len - 1) last = len - 1;
  // Must come before substr, which throws for a start beyond the size; it also keeps last - first
  // + 1 positive.
  if (first > last || first >= len) return queltAnswer(interp, "");
  return queltAnswer(interp, text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
}

// Repeats just the first byte of TEXT, with SEP between the copies: count 3 and "," on "xy" give
// "x,x,x". COUNT is 1 when left out; a count below 1 or an empty TEXT answers empty.
int sub_repeat(vormaInterp* interp, int argc, char** argv) {
  int64_t count = argc > 3 ? readint32(argv[3]) : 1;
  std::string_view sep = argc > 4 ? argv[4] : "";
  if (count < 1 || !argv[2][0]) return queltAnswer(interp, "");
  // Tested before reserve asks for the memory. The figure includes one separator more than the
  // output holds.
  queltCheckTextSize(static_cast<uint64_t>(count) * (1 + sep.size()));
  std::string out;
  out.reserve(static_cast<size_t>(count) * (1 + sep.size()));
  for (int64_t i = 0; i < count; ++i) {
    if (i) out += sep;
    out += argv[2][0];
  }
  vormaSetResultStr(interp, std::move(out));
  return VORMA_OK;
}

int sub_tolower(vormaInterp* interp, int argc, char** argv) {
  // -var stands before the name here.
  SubText t{argv[2], nullptr};
  // A name that gives no plain variable is lowered as a text, as in the other subcommands.
  if (argc > 3 && is_word(argv[2], "-var")) {
    vormaVar* v = queltGetVar(interp, argv[3], -1);
    t = queltIsPlain(v) ? SubText{v->value, v} : SubText{argv[3], nullptr};
  }
  lower_all(t.text);
  return sub_result(interp, argv, t, true);
}

int sub_isempty(vormaInterp* interp, int argc, char** argv) {
  return queltAnswer(interp, sub_view(interp, argc, argv, 3).empty() ? "1" : "0");
}

int sub_length(vormaInterp* interp, int argc, char** argv) {
  return queltAnswerInt(interp, static_cast<int64_t>(sub_view(interp, argc, argv, 3).size()));
}

// The class test is a template argument, so that each instance has the plain handler signature the
// table needs. The first byte outside the class decides; an empty text has none and answers 1.
template <bool (*Is)(unsigned char)>
int sub_is_class(vormaInterp* interp, int argc, char** argv) {
  for (unsigned char c : sub_view(interp, argc, argv, 3))
    if (!Is(c)) return queltAnswer(interp, "0");
  return queltAnswer(interp, "1");
}

int sub_toupper(vormaInterp* interp, int argc, char** argv) {
  SubText t = sub_text(interp, argc, argv, 3);
  upper_all(t.text);
  return sub_result(interp, argv, t, true);
}

// trim takes blanks and TABs by default and its new value does not go along
// the variable's links; trimleft and trimright take blanks, and it does.
template <bool Left, bool Right>
int sub_trim_ends(vormaInterp* interp, int argc, char** argv) {
  constexpr bool both = Left && Right;
  SubText t = sub_text(interp, argc, argv, 3);
  // -var is not counted, or string trim NAME -var would take "-var" as the set of characters to
  // remove.
  int words = var_word(argc, argv, 3) ? argc - 1 : argc;
  std::string_view set = words > 3 ? std::string_view(argv[3]) : both ? " \t" : " ";
  t.text = trim_set(t.text, set, Left, Right);
  return sub_result(interp, argv, t, !both);
}

// Lowers the whole text, then raises the first character that is not white space: "  hELLO wORLD"
// becomes "  Hello world".
int sub_totitle(vormaInterp* interp, int argc, char** argv) {
  SubText t = sub_text(interp, argc, argv, 3);
  lower_all(t.text);
  for (char& c : t.text)
    if (!is_white(static_cast<unsigned char>(c))) {
      c = upper(c);
      break;
    }
  return sub_result(interp, argv, t, true);
}

int sub_initcaps(vormaInterp* interp, int argc, char** argv) {
  SubText t = sub_text(interp, argc, argv, 3);
  lower_all(t.text);
  // A character is raised at the start and after a byte that is no ASCII letter or digit, so "it's
  // 2nd" becomes "It'S 2nd". Looking back at characters already raised does no harm, as is_alnum
  // takes both cases.
  for (size_t i = 0; i < t.text.size(); ++i)
    if (i == 0 || !is_alnum(static_cast<unsigned char>(t.text[i - 1]))) t.text[i] = upper(t.text[i]);
  return sub_result(interp, argv, t, true);
}

int sub_reverse(vormaInterp* interp, int argc, char** argv) {
  SubText t = sub_text(interp, argc, argv, 3);
  t.text.assign(t.text.rbegin(), t.text.rend());
  return sub_result(interp, argv, t, true);
}

// With -var as the fifth word the first text comes from the variable; the second is the word
// itself either way.
int sub_equal(vormaInterp* interp, int argc, char** argv) {
  return queltAnswer(interp, sub_view(interp, argc, argv, 4) == vormaWordText(argv, 3) ? "1" : "0");
}

// N counts from 0 and must lie inside the text, so an empty text has no valid index.
int sub_index(vormaInterp* interp, int argc, char** argv) {
  std::string_view text = sub_view(interp, argc, argv, 4);
  int32_t n = readint32(argv[3]);
  if (n < 0 || static_cast<size_t>(n) >= text.size()) return invalid_sub(interp, argv);
  return queltAnswer(interp, text.substr(static_cast<size_t>(n), 1));
}

// A word no subcommand has: the wrong-arguments report below the five words
// of the longest subcommands.
int string_unknown(vormaInterp* interp, int argc, char** argv) {
  if (argc < 5) return vormaWrongArgs(interp, argc, argv);
  return queltError(interp, "%s %s: Unhandled command", argv[0], argv[1]);
}

// Declared ahead because kStringSubs names them as template arguments before their bodies appear.
int left_handler(vormaInterp* interp, int argc, char** argv, void*);
int right_handler(vormaInterp* interp, int argc, char** argv, void*);
int mids_handler(vormaInterp* interp, int argc, char** argv, void*);
int match_handler(vormaInterp* interp, int argc, char** argv, void*);
int slice_handler(vormaInterp* interp, int argc, char** argv, void*);

// Names compared case-blind. The delegates see the subcommand in the place
// of the command word.
const queltSubcommand kStringSubs[] = {
    {"tolower", queltCaseBlind, 0, 0, sub_tolower},
    {"isempty", queltCaseBlind, 0, 0, sub_isempty},
    {"toupper", queltCaseBlind, 0, 0, sub_toupper},
    {"length", queltCaseBlind, 0, 0, sub_length},
    {"trim", queltCaseBlind, 0, 0, sub_trim_ends<true, true>},
    {"trimleft", queltCaseBlind, 0, 0, sub_trim_ends<true, false>},
    {"trimright", queltCaseBlind, 0, 0, sub_trim_ends<false, true>},
    {"totitle", queltCaseBlind, 0, 0, sub_totitle},
    {"initcaps", queltCaseBlind, 0, 0, sub_initcaps},
    {"is_alpha", queltCaseBlind, 0, 0, sub_is_class<is_alpha>},
    {"is_alnum", queltCaseBlind, 0, 0, sub_is_class<is_alnum>},
    {"repeat", queltCaseBlind, 0, 0, sub_repeat},
    {"reverse", queltCaseBlind, 0, 0, sub_reverse},
    {"equal", queltCaseBlind, 4, 0, sub_equal},
    {"to_wchar", queltCaseBlind, 4, 0, queltShifted<vormaStringToWide>},
    {"slice", queltCaseBlind, 4, 0, queltShifted<slice_handler>},
    {"index", queltCaseBlind, 4, 0, sub_index},
    {"left", queltCaseBlind, 4, 0, queltShifted<left_handler>},
    {"mids", queltCaseBlind, 4, 0, queltShifted<mids_handler>},
    {"match", queltCaseBlind, 4, 0, queltShifted<match_handler>},
    {"right", queltCaseBlind, 4, 0, queltShifted<right_handler>},
    {"map", queltCaseBlind, 4, 0, queltShifted<vormaCommandMap>},
    {"toarray", queltCaseBlind, 4, 0, sub_toarray},
    {"replace", queltCaseBlind, 5, 0, sub_replace},
    {"range", queltCaseBlind, 5, 0, sub_range},
};

// Handlers reached through queltShifted get the words from the subcommand on, so their count is
// one less than string's: a row with 4 leaves them at least three.
int string_handler(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kStringSubs, {string_unknown, vormaWrongArgs});
}

// ---- wide text -----------------------------------------------------------

// The 16-bit units before the 16-bit zero, read only within the value's
// bytes; false when the bytes hold no zero unit.
bool wide_units(const std::string& bytes, std::vector<uint16_t>* units) {
  // i + 1 stays inside the value, so an odd last byte is ignored. The low byte comes first: the
  // bytes 0x41 0x01 make the unit 0x0141.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char stop a byte above 127 from being sign-extended and filling the
    // high half with ones.
    uint16_t u = static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (u == 0) return true;
    if (units) units->push_back(u);
  }
  return false;
}

// A variable of the current frame by its exact name, links not followed.
vormaVar* own_var(vormaInterp* interp, const char* name) {
  // Without a call frame there is nothing to search, and a cut link counts as not found.
  vormaVar* v = interp->callframe ? vormaFindVarInFrame(interp->callframe, name) : nullptr;
  return v && !vormaIsCutLink(v) ? v : nullptr;
}

int wchar_to_string_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = own_var(interp, argv[1]);
  if (!v) return queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
  std::vector<uint16_t> units;
  // Two cases end in a bare VORMA_ERROR without a message: no zero unit in the value, or a zero
  // unit right at its start.
  if (!wide_units(v->value, &units) || units.empty()) return VORMA_ERROR;
  std::string text;
  text.reserve(units.size());
  // Units above 255 have no one-byte form and become '?', so the text has one byte for each unit.
  for (uint16_t u : units) text += u > 255 ? '?' : static_cast<char>(u);
  return queltAnswer(interp, text);
}

// Unlike wchar_to_string it finds the variable with queltGetVar, and an empty wide text is no
// error but has length 0.
int wchar_length_handler(vormaInterp* interp, int argc, char** argv, void*) {
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) return queltError(interp, "%s: '%s' not found", argv[0], argv[1]);
  std::vector<uint16_t> units;
  if (!wide_units(v->value, &units)) return VORMA_ERROR;
  return queltAnswerInt(interp, static_cast<int64_t>(units.size()));
}

// ---- left, right, mids, match, slice -------------------------------------

// The text of left and right: TEXT, or with -var as the last of four or more
// words the plain variable TEXT names; false when there is none.
bool edge_text(vormaInterp* interp, int argc, char** argv, std::string_view* text) {
  *text = vormaWordText(argv, 1);
  // Up to three words mean plain TEXT. From the fourth on the last word must be -var; if it is
  // not, or the variable is not plain, false makes left and right answer an empty text.
  if (argc < 4) return true;
  if (!is_word(argv[argc - 1], "-var")) return false;
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!queltIsPlain(v)) return false;
  *text = v->value;
  return true;
}

int left_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string left calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  std::string_view text;
  int64_t n = readint32(argv[2]);
  // A count below 1 ends here, before the cast could turn a negative one into a huge size. A count
  // beyond the text gives the whole text, as substr clamps it.
  if (!edge_text(interp, argc, argv, &text) || n < 1) return queltAnswer(interp, "");
  return queltAnswer(interp, text.substr(0, static_cast<size_t>(n)));
}

int right_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string right calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  std::string_view text;
  int64_t n = readint32(argv[2]);
  if (!edge_text(interp, argc, argv, &text) || n < 1) return queltAnswer(interp, "");
  // Must precede the subtraction, which would wrap for n greater than the size: 5 of "abc" is
  // "abc", 2 is "bc".
  if (static_cast<size_t>(n) >= text.size()) return queltAnswer(interp, text);
  return queltAnswer(interp, text.substr(text.size() - static_cast<size_t>(n)));
}

// START counts from 1: "abcdef" with 3 and 2 gives begin 2, available 4 and the answer "cd".
// Without COUNT the text runs to its end, and a START below 1 begins at the first byte.
int mids_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string mids calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  bool from_var = is_word(argv[argc - 1], "-var");
  // -var is left out of the count so that it is not read as START or COUNT.
  int words = from_var ? argc - 1 : argc;
  std::string_view text = vormaWordText(argv, 1);
  if (from_var) {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    text = queltIsPlain(v) ? std::string_view(v->value) : std::string_view();
  }
  // Comes before the second word count, so a -var name without a plain variable gets this error
  // even when START is absent.
  if (text.empty()) return queltError(interp, "%s %s: Improper argument", argv[0], argv[1]);
  if (words < 3) return vormaWrongArgs(interp, argc, argv);
  int64_t len = static_cast<int64_t>(text.size());
  int64_t start = readint32(argv[2]);
  int64_t begin = start > 0 ? start - 1 : 0;
  int64_t count = words > 3 ? readint32(argv[3]) : len - begin;
  int64_t available = len - start + 1;
  if (count < 0) count = 0;
  if (count > available) count = available;
  // A START past the end makes available, and count with it, zero or negative; returning here
  // keeps that from the cast below and keeps substr from throwing.
  if (begin >= len) return queltAnswer(interp, "");
  return queltAnswer(interp, text.substr(static_cast<size_t>(begin), static_cast<size_t>(count)));
}

int match_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string match calls this handler directly.
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  const char* pattern = nullptr;
  const char* text = nullptr;
  bool nocase = false;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    // The order of the branches matters. Words with a '-' are passed over until the pattern is
    // found, and the very next word is the text whatever it starts with. So -nocase works before
    // the pattern or after the text, but between them it is the text.
    if (!pattern && w[0] != '-') {
      pattern = w;
    } else if (pattern && !text) {
      text = w;
    } else if (is_word(w, "-nocase")) {
      nocase = true;
    }
  }
  if (!text) return vormaWrongArgs(interp, argc, argv);
  return queltAnswer(interp, wildmatch(text, pattern, nocase ? 1 : 0) ? "1" : "0");
}

// Closes a field of slice's list: trailing blanks come off, and a blank or TAB inside puts it in
// braces so that it stays one element. "New York  " is written as {New York}. The buffer is
// emptied for the next field.
void add_field(std::string& out, std::string& field, bool blank_after) {
  while (!field.empty() && field.back() == ' ') field.pop_back();
  if (field.find_first_of(" \t") != std::string::npos) {
    out += '{';
    out += field;
    out += '}';
  } else {
    out += field;
  }
  if (blank_after) out += ' ';
  field.clear();
}

// Cuts each line at columns counted from 1 and answers the fields as a list. "John  Smith" with
// the stops 6 and 11 closes "John  " at column 6 and "Smith" at 11, giving "John Smith".
int slice_handler(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: string slice calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  std::vector<int64_t> stops;
  for (int i = 2; i < argc; ++i) {
    int32_t s = readint32(argv[i]);
    // Stops must not go down, since the scan compares just the next one and would pass a smaller
    // one by.
    if (!stops.empty() && s < stops.back()) return queltError(interp, "%s: stop value %i out of sequence", argv[0], s);
    stops.push_back(s);
  }
  if (stops.empty()) return queltAnswer(interp, argv[1]);
  std::string out, field;
  int64_t column = 0;
  size_t stop = 0;
  for (const char* p = argv[1]; *p; ++p) {
    char c = *p;
    if (c == '\r') {
      ++column;
      continue;
    }
    if (c == '\n') {
      if (!field.empty()) add_field(out, field, true);
      // Each line starts again at the first stop and column 0, so the same stops serve for all
      // lines.
      stop = 0;
      column = 0;
      continue;
    }
    // Leading blanks are dropped, so an empty field means that nothing but blanks came since the
    // last cut.
    if (!field.empty() || (c != ' ' && c != '\t')) field += c;
    // column counts from 0 and stops from 1. A stop reached with an empty field still writes {},
    // which keeps the later fields in their places.
    if (stop < stops.size() && column + 1 == stops[stop]) {
      if (field.empty())
        out += "{} ";
      else
        add_field(out, field, true);
      ++stop;
    }
    ++column;
  }
  // A last line that ends before its final stop still gives the field it had open.
  if (!field.empty() && stop < stops.size()) add_field(out, field, false);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return queltAnswer(interp, out);
}

// ---- replacechar, tolower, toupper, len ----------------------------------

// Replaces, or deletes when to is 0, the characters that match; the count.
int64_t replace_chars(char* text, const char* from, char to, bool mask) {
  int64_t n = 0;
  // w never passes r, as each character read writes at most one, so the rewrite can use the text's
  // own buffer. Deleting '-' from "a-b-c" leaves "abc" and counts 2.
  char* w = text;
  for (char* r = text; *r; ++r) {
    // With mask each character of from is a match; without it just the first one counts.
    bool hit = mask ? std::strchr(from, *r) != nullptr : *r == from[0];
    if (!hit || !from[0]) {
      *w++ = *r;
      continue;
    }
    ++n;
    if (to) *w++ = to;
  }
  *w = 0;
  return n;
}

int replacechar_handler(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  bool mask = argc > 4 && is_word(argv[4], "-mask");
  // An empty word gives 0 here, which replace_chars takes as deletion.
  char to = argv[3][0];
  const char* open = std::strchr(name, '(');
  vormaVar* v = open ? queltArrayFindVar(interp, name) : queltGetVar(interp, name, -1);
  if (!v) return queltError(interp, "%s: '%s' not found", argv[0], name);
  if (v->type != VT_AUTO && v->type != VT_ARRAY)
    return queltError(interp, "%s: Variable '%s' is not a string", argv[0], name);
  if (queltRefuseConst(interp, argv[0], name, v)) return VORMA_ERROR;
  if (!open && v->type == VT_AUTO) {
    // Deleting shortens the value; the bytes after its first zero stay out.
    v->value.resize(std::strlen(v->value.c_str()));
    int64_t n = replace_chars(v->value.mut().data(), argv[2], to, mask);
    // Deleting moved the terminating zero forward, and the value's length has to follow it.
    v->value.resize(std::strlen(v->value.c_str()));
    queltTouched(v, false);
    return queltAnswerInt(interp, n);
  }
  const char* close = open ? std::strrchr(open, ')') : nullptr;
  // The key runs from the first '(' to the last ')', so it may hold parentheses itself; without a
  // closing one it runs to the end of the name.
  std::string key = open ? std::string(open + 1, close && close > open ? close : open + std::strlen(open)) : "";
  // An array named without an element has an empty key and ends in the error below, as does a
  // plain variable named with one.
  hash_node* node = v->type == VT_ARRAY && v->table && !key.empty() ? v->table->getnode(key.c_str()) : nullptr;
  if (!node || !node->value) {
    queltAnswer(interp, "0");
    return queltError(interp, "%s: Error processing array element '%s'", argv[0], name);
  }
  // Works on the node's own buffer: replacing keeps the length and deleting shortens it, so no new
  // memory is needed.
  int64_t n = replace_chars(node->value, argv[2], to, mask);
  v->changed = 1;
  return queltAnswerInt(interp, n);
}

int tolower_handler(vormaInterp* interp, int argc, char** argv, void*) {
  std::string s(vormaWordText(argv, 1));
  lower_all(s);
  return queltAnswer(interp, s);
}

int toupper_handler(vormaInterp* interp, int argc, char** argv, void*) {
  std::string s(vormaWordText(argv, 1));
  upper_all(s);
  return queltAnswer(interp, s);
}

// Counts bytes, so a character coded in several bytes counts more than once.
int len_handler(vormaInterp* interp, int argc, char** argv, void*) {
  return queltAnswerInt(interp, static_cast<int64_t>(vormaWordText(argv, 1).size()));
}

// ---- trimprefix, trimsuffix, trim ----------------------------------------

// The variable an edit command changes: found, plain and not constant.
vormaVar* edit_target(vormaInterp* interp, char** argv, const char* missing) {
  // Each refusal reports itself, so a caller just returns VORMA_ERROR on null. missing is a format
  // that takes the command and the variable name, in that order.
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  if (!v) {
    queltError(interp, missing, argv[0], argv[1]);
    return nullptr;
  }
  if (!queltIsPlain(v)) {
    queltError(interp, "%s: Variable '%s', object type %s not handled", argv[0], argv[1], vormaVarTypeName(v->type));
    return nullptr;
  }
  if (queltRefuseConst(interp, argv[0], argv[1], v)) return nullptr;
  return v;
}

bool same_text(std::string_view a, std::string_view b, bool nocase) {
  // This is also how a value shorter than the prefix or suffix fails to match; the loop below
  // relies on equal sizes.
  if (a.size() != b.size()) return false;
  if (!nocase) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const char kNotFoundBare[] = "%s: %s not found";

// Answers the number of bytes removed, or 0 when the prefix is empty or does not match.
int trimprefix_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  vormaVar* v = edit_target(interp, argv, kNotFoundBare);
  if (!v) return VORMA_ERROR;
  std::string_view prefix = argv[2];
  if (prefix.empty() || !same_text(std::string_view(v->value).substr(0, prefix.size()), prefix, nocase))
    return queltAnswer(interp, "0");
  v->value.erase(0, prefix.size());
  queltTouched(v, true);
  return queltAnswerInt(interp, static_cast<int64_t>(prefix.size()));
}

// Answers the value's new length, not the number of bytes removed: ".txt" off "report.txt" cuts at
// 6 and answers 6. No match answers 0, and so does a suffix equal to the whole value.
int trimsuffix_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  vormaVar* v = edit_target(interp, argv, kNotFoundBare);
  if (!v) return VORMA_ERROR;
  std::string_view suffix = argv[2];
  size_t len = v->value.size();
  if (suffix.empty()) return queltAnswerInt(interp, static_cast<int64_t>(len));
  // A suffix longer than the value would wrap the subtraction; with 0 the whole value goes to
  // same_text, which fails on the sizes.
  size_t at = suffix.size() < len ? len - suffix.size() : 0;
  if (!same_text(std::string_view(v->value).substr(at), suffix, nocase)) return queltAnswer(interp, "0");
  v->value.resize(at);
  queltTouched(v, true);
  return queltAnswerInt(interp, static_cast<int64_t>(at));
}

int trim_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool from_var = queltHasOption(argc, argv, 2, "-var");
  std::string_view set = " \t\r\n";
  // An empty third word, or -var in its place, keeps the default set, so trim NAME -var and trim
  // NAME SET -var both work.
  if (argc > 2 && argv[2][0] && !is_word(argv[2], "-var")) set = argv[2];
  if (!from_var) return queltAnswer(interp, trim_set(argv[1], set, true, true));
  vormaVar* v = edit_target(interp, argv, "%s: Variable '%s' not found");
  if (!v) return VORMA_ERROR;
  // trim_set returns a new string, so the value can be overwritten although the trimmed text was
  // read from it.
  queltStoreText(v, trim_set(v->value, set, true, true), false);
  return queltAnswer(interp, v->value);
}

// left, right, mids, match and slice carry no number, because they count their own words for the
// path through string as well.
const vormaCommandEntry kCommands[] = {
    {"left", queltGuarded<left_handler>},
    {"len", queltGuarded<len_handler>, 2},
    {"match", queltGuarded<match_handler>},
    {"mids", queltGuarded<mids_handler>},
    {"replacechar", queltGuarded<replacechar_handler>, 4},
    {"right", queltGuarded<right_handler>},
    {"slice", queltGuarded<slice_handler>},
    {"string", vormaCommandString, 3},
    {"tolower", queltGuarded<tolower_handler>, 2},
    {"toupper", queltGuarded<toupper_handler>, 2},
    {"trim", queltGuarded<trim_handler>, 2},
    {"trimprefix", queltGuarded<trimprefix_handler>, 3},
    {"trimsuffix", queltGuarded<trimsuffix_handler>, 3},
    {"wchar_length", queltGuarded<wchar_length_handler>, 2},
    {"wchar_to_string", queltGuarded<wchar_to_string_handler>, 2},
};

}  // namespace

int vormaCommandString(vormaInterp* interp, int argc, char** argv, void* data) {
  return queltGuarded<string_handler>(interp, argc, argv, data);
}

int vormaStringToWide(vormaInterp* interp, int, char** argv, void*) {
  vormaVar* source = own_var(interp, argv[1]);
  // SOURCE is a variable of the current frame if one has that name, else the word itself. The text
  // is copied, so DEST may be the same variable.
  std::string text = source ? source->value.str() : std::string(argv[1]);
  const char* dest = argv[2];
  if (text.empty()) return queltError(interp, "%s: %s getting string length", "to_wchar", "Error");
  if (queltRefuseConst(interp, argv[0], dest, queltGetVar(interp, dest, -1))) return VORMA_ERROR;
  // The text goes in first, so that DEST is made (or refused) as any setting is.
  vormaVar* v = vormaSetVar(interp, dest, text.c_str(), -1) == 0 ? queltGetVar(interp, dest, -1) : nullptr;
  if (!v) return queltError(interp, "%s: %s getting string length", "to_wchar", "Error");
  // Two bytes a unit plus the closing zero unit; the zero fill already supplies the high bytes and
  // the terminator. "ab" becomes the six bytes 0x61 0 0x62 0 0 0.
  std::string wide(text.size() * 2 + 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) wide[2 * i] = text[i];
  v->value = std::move(wide);
  v->changed = 1;
  return VORMA_OK;
}

VORMA_STARTUP void vormaRegisterStringCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
