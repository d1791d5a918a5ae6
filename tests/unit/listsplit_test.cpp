/*
 * Runs one table of texts through four list splitters and compares the elements, the counts and
 * the places of braced elements with values written out by hand. Small wrappers turn a splitter's
 * heap array into a vector of strings and free it, so the tests compare plain values. Further
 * tests cover refused input, the line end flag, long elements and the debug report. The kept
 * readings are checked against the splitters' answers at run time rather than against fixed lists,
 * so a changed splitter moves both sides there and the table is what pins the splitting rules.
 */
#include "core/parse/listsplit.h"
#include "core/parse/listreading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interp/interp.h"
#include "incw/heapstr.h"
#include "tests/unit/console_capture.h"

namespace {

using List = std::vector<std::string>;

// Takes over the array and frees it. The pointer is passed by value, so the caller's own copy
// still holds the old address afterwards. A null entry becomes an empty string, because building a
// std::string from null is undefined.
List collect(char** a, int32_t n) {
  List out;
  for (int32_t i = 0; i < n; i++) out.push_back(a[i] ? a[i] : "");
  freestrarray(&a, n);
  return out;
}

// The count is taken before the array is read: argument order is unspecified.
List tokenised(const char* text) {
  // Must start null: the splitters return 0 for a pointer that already holds an array.
  char** a = nullptr;
  int32_t n = TclTokenised3(text, &a, 0);
  return collect(a, n);
}
List split(const char* text, uint16_t keepempty) {
  char** a = nullptr;
  // The null is the line end flag, not wanted here, and the 0 asks for the array instead of a bare
  // count. With keepempty 0 the text "a {}" gives one element, with 1 it gives two.
  int32_t n = vormaListSplit(text, &a, nullptr, 0, keepempty);
  return collect(a, n);
}
List quoted(const char* text) {
  char** a = nullptr;
  int32_t n = vormaListSplitQuoted(text, &a, 0);
  return collect(a, n);
}
List bodylines(const char* text) {
  char** a = nullptr;
  int32_t n = vormaSplitBodyLines(text, &a);
  return collect(a, n);
}

// One text, every splitter's answer side by side.
struct Case {
  const char* text;
  // Expected elements in the order TclTokenised3, vormaListSplit with keepempty 0 and then 1,
  // vormaListSplitQuoted, vormaSplitBodyLines. The rows are filled by position and the five
  // columns share a type, so two swapped columns still compile.
  List tcl, split, split_keep, quoted, body;
};

// The rows matter most where the columns differ. In "a\tb" the tab separates for TclTokenised3 and
// vormaListSplitQuoted, vanishes in vormaListSplit to leave "ab", and stays inside a body line.
// With keepempty 0 an empty element survives before a space, as in "a {} b", but is dropped at the
// end of the text or before a line end.
const Case kCases[] = {
    {"a {b c} d", {"a", "b c", "d"}, {"a", "b c", "d"}, {"a", "b c", "d"}, {"a", "b c", "d"},
     {"a", "b c", "d"}},
    {"a {} b", {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b"}, {"a", "b"}, {"a", "b"}},
    {"a {}", {"a", ""}, {"a"}, {"a", ""}, {"a"}, {"a"}},
    {"\"x y\" z", {"x y", "z"}, {"x y", "z"}, {"x y", "z"}, {"x y", "z"}, {"\"x y\" z"}},
    {"\"\" \"\"", {"", ""}, {""}, {"", ""}, {}, {"\"\" \"\""}},
    {"a\\ b c", {"a\\ b", "c"}, {"a\\", "b", "c"}, {"a\\", "b", "c"}, {"a\\", "b", "c"},
     {"a\\ b c"}},
    {"a\\", {"a\\"}, {"a\\"}, {"a\\"}, {"a\\"}, {"a\\"}},
    {"[x y] z", {"{[x y]}", "z"}, {"[x", "y]", "z"}, {"[x", "y]", "z"}, {"[x", "y]", "z"},
     {"[x y] z"}},
    {"[a]b c", {"{[a]}b", "c"}, {"[a]b", "c"}, {"[a]b", "c"}, {"[a]b", "c"}, {"[a]b c"}},
    {"[x y", {"[x", "y"}, {"[x", "y"}, {"[x", "y"}, {"[x", "y"}, {"[x y"}},
    {"x [y]", {"x", "{[y]}"}, {"x", "[y]"}, {"x", "[y]"}, {"x", "[y]"}, {"x [y]"}},
    {"x {y}", {"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y"}},
    // Only a separator after a closing brace is passed over; anything else
    // there begins the next element.
    {"{a}b c", {"a", "b", "c"}, {"ab", "c"}, {"ab", "c"}, {"a", "b", "c"}, {"a", "b c"}},
    {"{a}{b}", {"a", "b"}, {"ab"}, {"ab"}, {"a", "b"}, {"a", "b"}},
    {"{a}\"b c\"", {"a", "b c"}, {"ab c"}, {"ab c"}, {"a", "b c"}, {"a", "\"b c\""}},
    {"{a}\r\nb", {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
    {"{a {b} c}", {"a {b} c"}, {"a {b} c"}, {"a {b} c"}, {"a {b} c"}, {"a {b} c"}},
    {"{open x", {"open x"}, {"open x"}, {"open x"}, {"open x"}, {"open x"}},
    {"\"open x", {"open x"}, {"open x"}, {"open x"}, {"open x"}, {"\"open x"}},
    {"\"q{b}\" r", {"q{b}", "r"}, {"qb", "r"}, {"qb", "r"}, {"q{b}", "r"}, {"\"q", "b", "\" r"}},
    {"a\tb", {"a", "b"}, {"ab"}, {"ab"}, {"a", "b"}, {"a\tb"}},
    {"a \t b", {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a \t b"}},
    {"  lead  trail  ", {"lead", "trail"}, {"lead", "trail"}, {"lead", "trail"},
     {"lead", "trail"}, {"lead  trail"}},
    {"a\r\nb\nc", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"},
     {"a", "b", "c"}},
    {"\"one\r\ntwo\" x", {"one", "two", "x"}, {"one\r\ntwo", "x"}, {"one\r\ntwo", "x"},
     {"one\r\ntwo", "x"}, {"\"one", "two\" x"}},
    {"\"one\ntwo\"", {"onetwo"}, {"one\ntwo"}, {"one\ntwo"}, {"one\ntwo"}, {"\"one", "two\""}},
    {"a {}\nb", {"a", "", "b"}, {"a", "b"}, {"a", "", "b"}, {"a", "b"}, {"a", "b"}},
};

TEST(ListSplit, SharedTable) {
  for (const Case& c : kCases) {
    // PrintToString escapes tabs, CR and LF, so a failing row can be told from its neighbours in
    // the output.
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(tokenised(c.text), c.tcl) << "TclTokenised3";
    EXPECT_EQ(split(c.text, 0), c.split) << "vormaListSplit";
    EXPECT_EQ(split(c.text, 1), c.split_keep) << "vormaListSplit keep empty";
    EXPECT_EQ(quoted(c.text), c.quoted) << "vormaListSplitQuoted";
    EXPECT_EQ(bodylines(c.text), c.body) << "vormaSplitBodyLines";
    // Counting gives the same numbers and needs no array.
    EXPECT_EQ(TclTokenised3(c.text, nullptr, 1), (int32_t)c.tcl.size());
    EXPECT_EQ(vormaListSplit(c.text, nullptr, nullptr, 1, 0), (int32_t)c.split.size());
    // vormaListCount agrees with the split that keeps empty elements: "a {}" counts 2 here, though
    // the line above expects 1.
    EXPECT_EQ(vormaListCount(c.text), (int32_t)c.split_keep.size());
    EXPECT_EQ(vormaListSplitQuoted(c.text, nullptr, 1), (int32_t)c.quoted.size());
  }
}

// The places of braced elements, and the elements left where they lie.
TEST(ListSplit, PlacesOfBracedElements) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::string(c.text)));
    std::vector<vormaListPlace> places;
    char** a = nullptr;
    // No element reaches a length of SIZE_MAX, so all of them are copied into the array and can be
    // compared with the table, while the places are still reported.
    int32_t n = vormaTokenised3Places(c.text, &a, SIZE_MAX, places);
    ASSERT_EQ(places.size(), static_cast<size_t>(n));
    // The second call below fills places again, so the first answer is kept for comparison.
    std::vector<vormaListPlace> all = places;
    EXPECT_EQ(collect(a, n), c.tcl);
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i].at >= 0) {
        // A place gives the offset and length of the text between the braces; at is -1 for an
        // element that was not braced.
        EXPECT_EQ(std::string(c.text + places[i].at, places[i].len), c.tcl[i]);
      }
    // Left where they lie from one byte on: every non-empty braced element.
    a = nullptr;
    n = vormaTokenised3Places(c.text, &a, 1, places);
    ASSERT_EQ(static_cast<size_t>(n), c.tcl.size());
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(places[i].at, all[i].at);
      // With a threshold of 1, an empty {} has length 0 and is still copied, while "{a}" stays in
      // the text and its array entry is null.
      bool left = all[i].at >= 0 && all[i].len >= 1;
      EXPECT_EQ(a[i] == nullptr, left) << i;
      if (!left) {
        EXPECT_EQ(a[i], c.tcl[i]);
      }
    }
    freestrarray(&a, n);
  }
  auto at = [](const char* text) {
    std::vector<vormaListPlace> places;
    char** a = nullptr;
    // Nesting the calls is sound because freestrarray receives the address of a, and reads the
    // pointer after the inner call has filled it.
    freestrarray(&a, vormaTokenised3Places(text, &a, SIZE_MAX, places));
    std::vector<std::pair<int32_t, int32_t>> r;
    for (const vormaListPlace& p : places) r.emplace_back(p.at, p.len);
    return r;
  };
  using P = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(at("a {b c} d"), (P{{-1, 0}, {3, 3}, {-1, 0}}));
  // The last opening brace is byte 7, so its empty content lies at 8 with length 0. In the next
  // text the brace is left open, and the element runs to the end: six bytes from offset 1.
  EXPECT_EQ(at("{a}{b} {}"), (P{{1, 1}, {4, 1}, {8, 0}}));
  EXPECT_EQ(at("{open x"), (P{{1, 6}}));
  // Joined to a bracket section or quoted, an element is not braced.
  EXPECT_EQ(at("[a]{b} \"{c}\""), (P{{-1, 0}, {-1, 0}}));
}

TEST(ListSplit, RefusesEmptyTextAndFilledArrays) {
  char* item = nullptr;
  char** filled = &item;
  // The cast gives the braced list a single element type; a bare nullptr would keep the loop from
  // compiling.
  for (const char* text : {(const char*)nullptr, "", "a b"}) {
    char** none = nullptr;
    // Null and empty text get an empty array pointer, so the text alone causes the refusal. "a b"
    // gets the filled one, so there the array is the cause.
    char*** out = text && *text ? &filled : &none;
    EXPECT_EQ(TclTokenised3(text, out, 0), 0);
    // A filled array is refused even when just the count is asked for.
    EXPECT_EQ(TclTokenised3(text, out, 1), 0);
    EXPECT_EQ(vormaListSplit(text, out, nullptr, 0, 1), 0);
    EXPECT_EQ(vormaListSplitQuoted(text, out, 0), 0);
    EXPECT_EQ(vormaSplitBodyLines(text, out), 0);
    // A refusal must leave the caller's pointer as it was; overwriting it would lose the array it
    // holds.
    EXPECT_EQ(filled, &item);
    EXPECT_EQ(none, nullptr);
  }
  // Without an array only counting is possible.
  EXPECT_EQ(TclTokenised3("a b", nullptr, 0), 0);
  EXPECT_EQ(vormaSplitBodyLines("a", nullptr), 0);
}

TEST(ListSplit, LineEndFlagAfterClosingQuote) {
  struct FlagCase {
    const char* text;
    int32_t flag;
  } cases[] = {{"\"a\"\nb", 1}, {"\"a\"\r\nb", 1}, {"x \"a\"", 0}, {"\"a\" b", 0},
               {"{\"a\"\n}", 0}};
  for (const FlagCase& c : cases) {
    // 7 is neither expected answer, so a flag the splitter left unwritten fails the check, also
    // where 0 is expected.
    int32_t flag = 7;
    vormaListSplit(c.text, nullptr, &flag, 1, 0);
    EXPECT_EQ(flag, c.flag) << c.text;
  }
  int32_t flag = 7;
  EXPECT_EQ(vormaListSplit("", nullptr, &flag, 1, 0), 0);
  // Empty text returns 0 early, yet the flag is still cleared, so a caller does not read a stale
  // value.
  EXPECT_EQ(flag, 0);
}

TEST(ListSplit, LongElementsDoNotChangeLineSplitting) {
  const std::string x(3000, 'x'), y(3000, 'y');
  // A lone line end inside quotes vanishes however long the element is.
  EXPECT_EQ(tokenised(("\"" + x + "\n" + y + "\" z").c_str()), (List{x + y, "z"}));
  // CR LF still ends a long element.
  EXPECT_EQ(tokenised(("\"" + x + "\r\n" + y + "\"").c_str()), (List{x, y}));
  // Braces keep their content whole, the space here and the line end in the next check. The braced
  // element is 3000 + 1 + 3000 = 6001 bytes long.
  EXPECT_EQ(tokenised(("{" + x + " " + y + "} " + x).c_str()), (List{x + " " + y, x}));
  EXPECT_EQ(split(("{" + x + "\n" + y + "} z").c_str(), 0), (List{x + "\n" + y, "z"}));
}

TEST(ListSplit, BracketSectionIsReportedOnlyWhileDebugging) {
  auto run = [](int32_t debug) {
    vormaDebugOn = debug;
    List got;
    std::string printed = captured([&] { got = tokenised("a [b c] d"); });
    // The debug switch is global, so it is put back before the checks; left on, it would add
    // output to later tests.
    vormaDebugOn = 0;
    EXPECT_EQ(got, (List{"a", "{[b c]}", "d"}));
    return printed;
  };
  EXPECT_EQ(run(0), "");
  EXPECT_EQ(run(1), "TclTokenised3() added square bracket sect '[b c]'\r\n");
}

TEST(ListSplit, StructBodyGivesOneItemPerMember) {
  // Blanks around a line are trimmed and blank lines give no item, but the spaces within a member
  // stay.
  EXPECT_EQ(bodylines("int a\n  char name 10 \r\n\tdouble c\n\n"),
            (List{"int a", "char name 10", "double c"}));
  // A braced part is an item of its own: the outer braces go, the inner pair stays.
  EXPECT_EQ(bodylines("a {x {y} z} b\n"), (List{"a", "x {y} z", "b"}));
}

// Kept list readings against the splitters they stand for, and lappend's
// extension of a kept split against a fresh split.
List elements(const vormaListReading& r, const char* text) {
  // A reading refers to runs of the text where it can, so at() needs that text again. After an
  // append, pass the grown text.
  List out;
  for (size_t i = 0; i < r.size(); ++i) out.emplace_back(r.at(text, i));
  return out;
}

// Texts that reach every turn of both splitters.
const char* const kTexts[] = {
    "", " ", "a", "a b c", "  a   b  ", "a\tb", "\ta\t b", "a\r\nb", "a\nb\n", "a \n b",
    "{a b} c", "{a {b c} d} e", "{}", "a {} b", "{} {}", "{a", "a}", "{a b", "a {b} c}", "{a}b c",
    "\"a b\" c", "\"a\"\r\nb", "\"a\"\nb", "\"a\" b", "\"\"", "a \"\" b", "\"{a}\" b", "a\"b\" c", "\"a",
    "a\\ b c", "a\\{ b", "\\", "a \\", "[a b] c", "x[a b]y z", "[a", "a \r\n\r\n b", "a  \n  b \r\n",
    "\"a\" \"b\"\r\n", "a{b c}d", "{a}\"b\"", "1 2 3 4 5 6 7 8 9 10",
};

TEST(ListReading, ReadingsGiveTheSplittersList) {
  for (const char* t : kTexts) {
    vormaListIndexed indexed;
    vormaListReadIndexed(t, indexed);
    // The indexed reading stands for vormaListSplit with empty elements kept, the main reading for
    // TclTokenised3. The empty text is among the inputs, so both readings must come out empty for
    // it.
    EXPECT_EQ(elements(indexed, t), split(t, 1)) << t;
    int32_t lineend = 0;
    char** none = nullptr;
    vormaListSplit(t, &none, &lineend, 1, 1);
    EXPECT_EQ(indexed.lineend, lineend != 0) << t;
    vormaListMain main;
    vormaListReadMain(t, main);
    EXPECT_EQ(elements(main, t), tokenised(t)) << t;
  }
}

TEST(ListReading, ListThatAreRunsOfTheTextAreNotCopied) {
  const char* t = "12 {a b} \"c d\" e\\ f";
  vormaListIndexed r;
  vormaListReadIndexed(t, r);
  // Braced and quoted content and a word with a backslash all lie unbroken in the text, so the
  // reading can point at them.
  EXPECT_TRUE(r.copies.empty());
  vormaListMain m;
  vormaListReadMain("a [b c]d", m);
  ASSERT_EQ(m.copies.size(), 1u);  // the bracket section gains braces
  EXPECT_EQ(m.copies[0], "{[b c]}d");
}

// An append keeps the split only as the new text's own split.
TEST(ListReading, AnAppendExtendsTheSplitOnlyAsSplittingGivesIt) {
  const char* const added[] = {" x", " {a b}", " \"q\"", " {}", " a\\ b", " ", "  y", " \"x\"\r\nz", " {a",
                               " b}", " \t c", "\r\n d", "x", " \"\"", " [a b]"};
  int32_t kept = 0;
  for (const char* t : kTexts) {
    for (const char* a : added) {
      vormaValue v = std::string(t);
      // Makes the split and keeps it on the value; without this step the append would have no
      // reading to extend.
      vormaList::of<vormaListIndexed>(v.c_str(), &v);
      vormaListAppend(v, a);
      const vormaListIndexed* r = v.reading<vormaListIndexed>();
      // Dropping the reading is an allowed answer, so such pairs are skipped. The count checked
      // after the loops keeps the test from passing with no pair compared.
      if (!r) continue;
      ++kept;
      std::string both = std::string(t) + a;
      vormaListIndexed fresh;
      vormaListReadIndexed(both.c_str(), fresh);
      EXPECT_EQ(elements(*r, v.c_str()), elements(fresh, both.c_str())) << both;
      EXPECT_EQ(r->lineend, fresh.lineend) << both;
      EXPECT_EQ(r->clean_end, fresh.clean_end) << both;
    }
  }
  EXPECT_GT(kept, 0);
  // A list of plain words grows with its split.
  vormaValue v = std::string("1 2");
  vormaList::of<vormaListIndexed>(v.c_str(), &v);
  // Adds 3 to 99 to the two words already there, which gives 99 elements with "99" at index 98.
  // Here the reading has to survive every append.
  for (int i = 3; i < 100; ++i) vormaListAppend(v, " " + std::to_string(i));
  const vormaListIndexed* r = v.reading<vormaListIndexed>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->size(), 99u);
  EXPECT_EQ(r->at(v.c_str(), 98), "99");
}

}  // namespace
