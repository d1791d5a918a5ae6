// Kept list readings against the splitters they stand for, the extension of
// a kept split by lappend against a fresh split, and scripts that read and
// change lists run with readings on, with readings off and with word values
// off: each must leave the same result, code, ::errorMsg and command count.
#include "core/parse/listreading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eval/eval.h"
#include "core/parse/listsplit.h"
#include "expr_fixture.h"
#include "incw/heapstr.h"

namespace {

using Elements = std::vector<std::string>;

Elements collect(char** a, int32_t n) {
  Elements out;
  for (int32_t i = 0; i < n; i++) out.push_back(a[i] ? a[i] : "");
  freestrarray(&a, n);
  return out;
}
Elements split(const char* text, uint16_t keepempty) {
  char** a = nullptr;
  int32_t n = vormaListSplit(text, &a, nullptr, 0, keepempty);
  return collect(a, n);
}
Elements tokenised(const char* text) {
  char** a = nullptr;
  int32_t n = TclTokenised3(text, &a, 0);
  return collect(a, n);
}
Elements elements(const vormaListReading& r, const char* text) {
  Elements out;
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

TEST(ListReading, ReadingsGiveTheSplittersElements) {
  for (const char* t : kTexts) {
    vormaListIndexed indexed;
    vormaListReadIndexed(t, indexed);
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

TEST(ListReading, ElementsThatAreRunsOfTheTextAreNotCopied) {
  const char* t = "12 {a b} \"c d\" e\\ f";
  vormaListIndexed r;
  vormaListReadIndexed(t, r);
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
      vormaList::of<vormaListIndexed>(v.c_str(), &v);
      vormaListAppend(v, a);
      const vormaListIndexed* r = v.reading<vormaListIndexed>();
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
  for (int i = 3; i < 100; ++i) vormaListAppend(v, " " + std::to_string(i));
  const vormaListIndexed* r = v.reading<vormaListIndexed>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->size(), 99u);
  EXPECT_EQ(r->at(v.c_str(), 98), "99");
}

class ListReadingScripts : public ExprFixture {
 protected:
  ScriptOutcome with(int32_t readings, int32_t words, const std::string& script) {
    vormaKeptReadings = readings;
    vormaWordValues = words;
    vormaValueShareFrom = 0;  // short values are shared too, as long ones are
    ScriptOutcome o = fresh_outcome_of(script);
    vormaKeptReadings = vormaWordValues = 1;
    vormaValueShareFrom = 64;
    return o;
  }
  void agree(const std::string& script) {
    ScriptOutcome on, readings_off, words_off;
    captured([&] {
      on = with(1, 1, script);
      readings_off = with(0, 1, script);
      words_off = with(1, 0, script);
    });
    expect_same(on, readings_off, script);
    expect_same(on, words_off, script);
  }
};

TEST_F(ListReadingScripts, ListReadersAgreeWithAndWithoutKeptReadings) {
  const char* const scripts[] = {
      // Braces, quotes before a line end, backslashes, empty elements.
      "set l {a {b c} {} \"d e\" f\\ g}; list [llength $l] [lindex $l 1] [lindex $l 2] [lindex $l end] "
      "[lindex $l end-1] [lindex $l end-9] [lrange $l 1 end] [lsearch $l {b c}] [lsearch -exact $l f\\ g]",
      "set l \"\\\"a\\\"\\r\\nb c\"; list [llength $l] [lindex $l 0]",
      "set l \"\\\"a\\\"\\r\\nb c\"; lindex $l end",
      "set l \"a\\n\\nb \\r\\n\"; list [llength $l] [lindex $l 1] [lsearch $l {}] [lsort $l]",
      "set l {a\\{ b\\\\ [c d] \"\"}; list [llength $l] [lrange $l 0 end] [lindex $l 2]",
      "set l \"x [format %c 0] y\"; list [llength $l] [lindex $l 1]",
      "set l [string repeat \"x \" 3]\\x00y; list [llength $l] [lindex $l end] [lrange $l 0 end]",
      // Nested paths, through one value twice.
      "set l {{a {b c}} {d e}}; list [lindex $l 0 1 1] [lindex $l {0 1} 0] [lindex $l 1 0] [lindex $l 0 5]",
      "set l {{a b} c}; list [lindex $l 0 0] [lindex $l 0 0] [lindex $l {} 1]",
      // The list changes while a reader runs.
      "set l {a b c}; foreach x $l {lappend l $x; lset l 0 z}; set l",
      "set l {a b c}; set r {}; foreach x $l {set l {}; lappend r $x [lindex $l 0]}; set r",
      "set l {a b c d}; set r {}; foreach {x y} $l {lappend r [lrange $l 0 1] $x$y}; set r",
      "set l {a b c}; list [lassign $l x] $x [lassign $l l y z w] $l $y $z $w",
      "set l {a}; list [lrand $l] [lrand $l -norepeat]",
      // lappend then lindex in a loop, on a plain, a global and an upvar'd list.
      "set l {}; loop i 0 20 {lappend l $i {a b} {}; lindex $l end}; list [llength $l] [lindex $l 31] $l",
      "set l \"x\\\"\"; lindex $l 0; lappend l y; list [lindex $l 1] [llength $l]",
      "set l {a {b}; lindex $l 0; lappend l c; list [llength $l] [lindex $l end] $l",
      "set l {a b\\t}; lindex $l 0; lappend l c; list [llength $l] $l",
      "set l {}; proc p {} {global l; loop i 0 5 {lappend l $i; lindex $l end}}; p; list $l [llength $l]",
      "set l x; proc p {} {upvar 1 l k; lappend k y {z w}; lindex $k end}; list [p] $l",
      "set l x; proc q {} {upvar 1 l k; proc r {} {upvar 2 l m; lappend m deep}; r; lappend k q}; q; set l",
      "set l x; set c $l; proc p {} {global l; lappend l y}; p; list $l $c",
      "set a(k) x; proc p {} {upvar 1 a(k) e; lappend e y}; p; set a(k)",
      "set l {}; proc p {} {upvar 1 l k; set k {}; lappend k a}; p; set l",
      "const l {a b}; catch {lappend l c} r; list $r $l",
      // lset: in place, through links, on shared values, on texts not as lset writes them.
      "set l {a b c}; set m $l; lset l 1 x; list $l $m",
      "set l {a b c}; lindex $l 1; lset l 1 xyz; list $l [lindex $l 1] [llength $l]",
      "set l {aa b cc}; lset l 0 x; lset l end yyy; lset l end-1 q; lset l 5 z",
      "set l {a  b {c d}}; lset l 0 x; lset l 2 y; set l",
      "set l {a b}; lset l 0 {x y}; lset l 1 {}; lset l 0 1 z; set l",
      "set l {a b c}; proc p {} {global l; lset l 1 x; lset l 2 y}; p; set l",
      "set l {a b c}; proc p {} {upvar 1 l k; lset k 0 x; lset k 3 y}; catch p r; list $r $l",
      "set l {{a b} c}; set r [lset l 1 z]; list $r $l",
      "set l \"a b\\x00c\"; lset l 0 z; string length $l",
  };
  for (const char* s : scripts) agree(s);
}

}  // namespace
