// The text commands reading their words' lengths from the words' values
// against the plain path (words copied as text), against values that keep
// no reading and join's walk over plain runs against the list tokeniser:
// the same result, code, ::errorMsg and command counter.
// The texts hold NUL bytes (read as C strings the words end there, while a
// value's size counts past them), are empty, or are long enough for the
// length to be kept beside them.
#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"
#include "commands/values/lists.h"
#include "core/eval/eval.h"

namespace {

// z: 300 "a", 100 NUL, 200 "b" (C length 300); y: "ab", two NUL, "cd";
// u: 400 "x"; e: empty; q: blanks, TABs and separators.
const char kTexts[] =
    "makestr 600 NUL z; setl z [string repeat a 300]; setr z [string repeat b 200]; "
    "makestr 6 NUL y; setl y ab; setr y cd; set u [string repeat x 400]; set e {}; "
    "set q {a b,,c\td,}; ";

class WordText : public ExprFixture {
 protected:
  ScriptOutcome with(int32_t words, int32_t readings, int32_t runs, const std::string& script) {
    vormaWordValues = words;
    vormaKeptReadings = readings;
    vormaJoinPlainRuns = runs;
    vormaValueShareFrom = 0;
    ScriptOutcome o = fresh_outcome_of(kTexts + script);
    vormaWordValues = vormaKeptReadings = vormaJoinPlainRuns = 1;
    vormaValueShareFrom = 64;
    return o;
  }
  void agree(const std::string& script) {
    ScriptOutcome on, words_off, readings_off, runs_off;
    captured([&] {
      on = with(1, 1, 1, script);
      words_off = with(0, 1, 1, script);
      readings_off = with(1, 0, 1, script);
      runs_off = with(1, 1, 0, script);
    });
    expect_same(on, words_off, script);
    expect_same(on, readings_off, script);
    expect_same(on, runs_off, script);
  }
};

TEST_F(WordText, StringSubcommandsReadWordsAsTheirTexts) {
  const char* const scripts[] = {
      // Twice: the second reads the kept length.
      "list [string length $z] [string length $z] [string length z -var] [string length $y] [string length $e] "
      "[string length $u]",
      "list [string index $z 0] [string index $z 299] [string index $u 399] [string index y 3 -var] "
      "[string index z 599 -var]",
      "string index $z 300",
      "string index $u 400",
      "string index $z -1",
      "string index $e 0",
      "string index z 600 -var",
      "list [string range $z 0 end] [string range $z 297 end] [string range $z 295 end-2] [string range $z 298 301]",
      "list [string range $u 0 end-399] [string range $u 0 end-400] [string range $u 0 end-401] [string range $u 399 399]",
      "list [string range $y 0 end] [string range $y 1 5] [string range $e 0 end] [string range $u 400 end]",
      "string range $z -1 3",
      "list [string equal $z [string repeat a 300]] [string equal z [string repeat a 300] -var] [string equal $y ab] "
      "[string equal $u $u] [string equal $e {}]",
      "list [string isempty $e] [string isempty $z] [string is_alpha $z] [string is_alpha z -var] "
      "[string is_alnum $y] [string isempty y -var]",
      "list [string toupper $z] [string tolower $y] [string trim $y] [string reverse $y] [string totitle $z]",
      "list [string replace $z a c] [string replace $y b X] [string replace $u xx y]",
      "string toupper z -var; list [string length z -var] [string index z 0 -var]",
  };
  for (const char* s : scripts) agree(s);
}

TEST_F(WordText, EdgeAndSearchCommandsReadWordsAsTheirTexts) {
  const char* const scripts[] = {
      "list [left $z 5] [left $z 400] [left z 400 -var] [left $e 3] [left $y 0]",
      "list [right $z 3] [right z 3 -var] [right $y 10] [right $u 2] [right $e 1]",
      "list [mids $z 299 5] [mids z 299 5 -var] [mids $y 2] [mids $u 400 3]",
      "mids $e 1",
      "list [len $z] [len $y] [len $e] [lastchar $z] [lastchar $y] [lastchar $e]",
      "list [index $z 299] [index $z 300] [index z 300 -var] [index $y 1] [index $e 0]",
      "list [instr $z b] [instr $u x 400] [instr $u x 401] [strstr $z b] [rinstr $z a] [strchr $y c]",
      "set s aab; list [strstr z s -var] [strstrr z s -var]",
      "list [cmp $z aaa] [cmp z aaa 1 3] [cmp $y abc] [cmp $u xx 399]",
      "list [extract $z a] [extract z a -var] [extract $y ab -offset 1]",
      "list [stripto a $z -remove] [striptor a $y] [strto $z b] [strtor $y a] [strto $u x -right]",
      "set t $y; append t $y $z $e; list [string length $t] [append t $u -return]",
  };
  for (const char* s : scripts) agree(s);
}

TEST_F(WordText, ComparisonsReadWordsAsTheirTexts) {
  const char* const scripts[] = {
      "list [eq $z $z] [eq $z [string repeat a 300]] [eq [string repeat a 300] $z] [ne $z $u] [eq $y ab] [ne $y ab]",
      "list [lt $z $u] [gt $u $z] [le $z [string repeat a 299]] [ge $z [string repeat a 301]] [lt $z a] [gt a $z]",
      "list [eqi $u [string repeat X 400]] [nei $y AB] [lti $u [string repeat X 401]] [gei $z [string repeat A 300]]",
      "list [eqn $z $u 0] [eqn $z [string repeat a 10] 10] [eqn $z [string repeat a 10] 11] [nen $y abc 2] "
      "[eqn $u [string repeat x 500] 400] [eqn $z $z -1]",
      "list [eq $e {}] [eq {} $e] [eq $u \"\"] [eq \"\" $z] [eq $e $e] [lt $e $y] [eq {} {}]",
      "list [eq $u -nocase] [eq -nocase $u [string repeat X 400]] [eqn $u $u 3 -nocase]",
      "eq $u $u 3",
      // The relational operators compare texts that are not numbers.
      "list [== $z [string repeat a 300]] [!= $z $u] [< $z $u] [>= $y ab] [<= $u $z] [== $e {}] [== {} $e] [> $y $e]",
      "set n 12; list [== $n 12] [< $n 9] [== $z 0] [< $u 1e3]",
  };
  for (const char* s : scripts) agree(s);
}

TEST_F(WordText, SplitAndJoinCutAndGlueAsTheWordsRead) {
  const char* const scripts[] = {
      "list [split $z a] [split $y b] [split $u x] [split $q ,] [split $q {, }] [split $e ,]",
      // Repeated, leading and trailing separators.
      "list [split {a,,b,} ,] [split {,a,,b,,} ,] [split {,,,} ,] [split , ,] [split abc ,] [split $u y]",
      "list [split {a::b::::c::} :: -literal] [split :: :: -literal] [split {::a} :: -literal] [split $u xxx -literal] "
      "[split $q {,,} -literal] [split $z aa -literal]",
      // Empty separators and none.
      "list [split $y {}] [split $q {}] [split {a\"b$c d} {}] [split $z] [split $e] [split $u]",
      "list [split $q , -array A] [array get A]",
      "list [split $y {} -array B] [array get B]",
      "list [split $z b -literal -array C] [array size C]",
      "split $q , -array q",
      "list [join {a {b c} {{d e}} f} ,] [join $q -] [join $e ,] [join {a b} {}] [join $z] [join {{{x y}} z} ::]",
      // Plain runs between blanks and TABs, and lists the tokeniser reads otherwise.
      "list [join {  a  b\t\tc  } ,] [join \"\ta b\t\" ::] [join $u ,] [join [list $u $u] -] [join { } ,] [join {a} ,]",
      "set qt [chr 34]; list [join \"a ${qt}b c$qt d\" ,] [join {a\\ b c} ,] [join {a [b c] d} ,] [join \"a}b c\" ,] "
      "[join \"x${qt}y z\" ,]",
      "list [join \"a\r\nb\nc\r d\" ,] [join \"\n a b\" ,] [join {{} {}} ,] [join \"a\\\\\" ,]",
  };
  for (const char* s : scripts) agree(s);
}

}  // namespace
