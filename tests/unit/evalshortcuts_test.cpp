// The planned evaluation's shortcuts against the plain path: answers that
// share the variable's value (loops full of appends), and variable words
// handed to handlers as references to the variable's text. Each script must leave the same result, code,
// ::errorMsg and executed-command counter with every shortcut on and with
// each one off.
#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"
#include "core/eval/eval.h"

namespace {

class EvalShortcuts : public ExprFixture {
 protected:
  ScriptOutcome with(int32_t values, int32_t words, const std::string& script) {
    vormaSharedValues = values;
    vormaWordValues = words;
    // Short values too, which the scripts here are made of.
    vormaValueShareFrom = 0;
    ScriptOutcome o = fresh_outcome_of(script);
    vormaSharedValues = vormaWordValues = 1;
    vormaValueShareFrom = 64;
    return o;
  }
  void agree(const std::string& script) {
    ScriptOutcome on, values_off, words_off;
    captured([&] {
      on = with(1, 1, script);
      values_off = with(0, 1, script);
      words_off = with(1, 0, script);
    });
    expect_same(on, values_off, script);
    expect_same(on, words_off, script);
  }
};

TEST_F(EvalShortcuts, LoopsAndScriptsKeepEveryAnswerTheyGiveBack) {
  const char* const scripts[] = {
      // The last command of a script, of a bracket and of a loop whose answer
      // is the body's are read.
      "set l {}; lappend l a b",
      "set l {}; set r [lappend l a; lappend l b]; list $r $l",
      "set l {}; set r [loop i 0 3 {lappend l $i}]; list $r $l",
      "set l {}; set r [loop 3 {lappend l x}]; list $r $l",
      "set l {}; set r [foreach x {a b c} {lappend l $x}]; list $r $l",
      "set l {}; foreach x {a b c} {lappend l $x}",
      "set l {}; loop i 0 4 {lappend l $i}",
      // for: a step overwrites the body's answer; an empty one does not.
      "set l {}; set r [for {set n 0} {< $n 3} {++ n} {lappend l $n}]; list $r $l",
      "set l {}; set n 0; set r [for {} {< $n 3} {} {++ n; lappend l $n}]; list $r $l",
      "set l {}; set n 0; for {} {< $n 3} {} {++ n; lappend l $n}",
      "set l {}; set n 0; set r [while {< $n 3} {++ n; lappend l $n}]; list $r $l",
      // A body that switches the loop to expression conditions sees its answer kept.
      "set l {}; set n 0; set r [while {< $n 3} {++ n; if {== $n 2} {option expression on}; lappend l $n}]; "
      "option expression off; list $r $l",
      "set l {}; set n 0; while {< $n 2} {++ n; option expression on; lappend l $n}",
      // Answers of commands that are not last, in bodies and brackets.
      "set l {}; set w {}; foreach x {1 2 3} {lappend l $x; lappend w [lappend l -]}; list $l $w",
      "set l {}; loop i 0 3 {lappend l $i; set t [lappend l +]}; list $l $t",
      // Breaks, continues and failures leave their own answers.
      "set l {}; set r [foreach x {1 2 3} {lappend l $x; if {== $x 2} {break}}]; list $r $l",
      "set l {}; set r [foreach x {1 2 3} {if {== $x 2} {continue}; lappend l $x}]; list $r $l",
      "set l {}; const o 1; catch {foreach x {1 2} {lappend l $x; lappend o $x}} r; list $r $l",
      "set l {}; foreach x {1 2} {lappend l $x; lappend}",
      "set l {}; proc p {} {set l {}; foreach x {a b} {lappend l $x}}; list [p] [p]",
      "set l {}; proc p {} {set l {}; for {set i 0} {< $i 2} {++ i} {lappend l $i}; set l}; p",
      // foreach shows a pass's answer when the next setting fails.
      "set l {}; catch {foreach x {1 2 3} {unset x; dict set x a 1; lappend l $x}} r; list $r $l",
      "set l {}; foreach x {1 2 3} {unset x; dict set x a 1; lappend l $x}",
      "set l {}; foreach x {1 2 3} {if {== $x 2} {unset x; const x 7}; lappend l $x}",
      "set l {}; foreach x {1 2 3} {unset x; lappend l a}",
      "set l {}; set x 0; proc p {} {foreach x {1 2} {unset x; global x; lappend l $x}; set l}; p",
      "set l {}; foreach {x y} {1 2 3 4} {lappend l $x$y}",
      "set l {}; foreach x {1 2} y {3 4} {lappend l $x$y}",
      "set l {}; set w {}; foreach x {1 2 3} {foreach y {a b} {lappend w $y}; lappend l $x}; list $l $w",
      "set l {}; set w {}; foreach x {1 2 3} {lappend l $x; foreach y {a b} {lappend w $y}}; list $l $w",
      // A loop handed on by eval and uplevel.
      "set l {}; set r [eval {foreach x {a b} {lappend l $x}}]; list $r $l",
      "set l {}; proc p {} {uplevel 1 {loop i 0 2 {lappend l $i}}}; list [p] $l",
  };
  for (const char* s : scripts) agree(s);
}

TEST_F(EvalShortcuts, WordValuesReadTheValueTheCommandWasGiven) {
  const char* const scripts[] = {
      "set l {a {b c} d}; list [lindex $l 1] [llength $l] [lrange $l 1 2] [lindex $l end]",
      "set l {a {b c} d}; lindex $l 1 1",
      "set l {{a b}}; lindex $l 0 0",
      "set l {a b c}; lindex $l 7",
      "set l {a b c}; lindex $l x",
      "set l {a b c}; lindex $l -1",
      // A bracket after the word may change the variable: the word is the value before it.
      "set l {a b c}; lindex $l [set l {x y z}; K 0]",
      "set l {a b c}; list [llength $l] [lrange $l 0 [set l {}; K 1]] $l",
      "set t hello; string range $t 1 [set t {}; K 3]",
      // Brackets of readers cannot change the word before them; others can.
      "set t abcdefghij; set i 2; list [string range $t $i [+ $i 3]] [lindex {a b c} [- [llength $t] 1]]",
      "set l {a b c}; lindex $l [- [llength $l] 1]",
      "set t hello; string range $t 0 [string length [set t {}]]",
      "set l {a b c}; proc llength {v} {set ::l {}; return 1}; set r [lindex $l [llength $l]]; rename llength {}; "
      "list $r $l",
      "set l {a b c}; list [lindex $l [< 1 2]] [lindex $l [eq a b]] [lindex $l [+ 1 x]]",
      // Handlers that change the variable while they read the word: a copy.
      "set c {set c {}; K 1}; list [eval $c] $c",
      "set c {set c {x y z}; K 1}; catch {eval $c}; set c",
      "set l {a b c}; lset l 1 $l; set l",
      // Handlers replaced by procedures that change the variable.
      "set l {a b c}; proc lindex {v i} {set ::l {}; return $v}; set r [lindex $l 1]; rename lindex {}; list $r $l",
      "set l {a b c}; rename llength oldlength; set r [oldlength $l]; rename oldlength llength; set r",
      // string: reading subcommands, and -var writing the variable named.
      "set t abc; list [string length $t] [string toupper $t] [string range $t 0 1] [string index $t 2]",
      "set t abc; string equal $t abc",
      "set x x; string toupper $x -var; set x",
      "set x x; set o -var; string toupper $x $o; set x",
      "set x x; set o -var; list [string length $x $o] $x",
      "set t {  a  }; list [string trim $t] [string isempty $t] [string is_alpha $t]",
      // A bracket's result handed over as a value: later brackets and the
      // handler change the result, never the word.
      "set t [string repeat {ab } 40]; list [llength [string range $t 0 end]] [string length [set u $t]]",
      "list [string repeat x 70] [set r [string repeat y 70]] [string length $r]",
      "set l {}; list [lappend l [string repeat z 80]] [lappend l q] [llength $l]",
      "proc p {} {return [string repeat w 90]}; string length [p][p]",
      "set a [string repeat k 100]; list [string length [set a]] [set a {}] [string length [set a]]",
      "catch {list [string repeat e 100] [error boom]} m; set m",
      // Typed and missing variables keep the plain path.
      "dict set d a 1; list [llength $d] [lindex $d 0]",
      "lindex $nosuch 0",
      "set l {a b}; proc p {} {upvar 1 l k; global l; list [lindex $k 0] [llength $l]}; p",
  };
  for (const char* s : scripts) agree(s);
}

}  // namespace
