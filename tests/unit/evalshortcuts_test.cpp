// The planned evaluation's shortcuts against the plain path: answers that
// share the variable's value (loops full of appends), and variable words
// handed to handlers as references to the variable's text. Each script must leave the same result, code,
// ::errorMsg and executed-command counter with every shortcut on and with
// each one off (kept readings too).
#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"
#include "core/eval/eval.h"
#include "core/vars/vars.h"
#include "commands/lang/flow.h"

namespace {

class EvalShortcuts : public ExprFixture {
 protected:
  ScriptOutcome with(int32_t values, int32_t words, int32_t readings, const std::string& script) {
    vormaSharedValues = values;
    vormaWordValues = words;
    vormaKeptReadings = readings;
    // Short values too, which the scripts here are made of.
    vormaValueShareFrom = 0;
    ScriptOutcome o = fresh_outcome_of(script);
    vormaSharedValues = vormaWordValues = vormaKeptReadings = 1;
    vormaValueShareFrom = 64;
    return o;
  }
  void agree(const std::string& script) {
    ScriptOutcome on, values_off, words_off, readings_off;
    captured([&] {
      on = with(1, 1, 1, script);
      values_off = with(0, 1, 1, script);
      words_off = with(1, 0, 1, script);
      readings_off = with(1, 1, 0, script);
    });
    expect_same(on, values_off, script);
    expect_same(on, words_off, script);
    expect_same(on, readings_off, script);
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

// The list readers on kept readings, lappend's extended split and its
// in-place append through links, lset's in-place change.
TEST_F(EvalShortcuts, ListReadersAgreeWithAndWithoutKeptReadings) {
  const char* const scripts[] = {
      // Braces, quotes before a line end, backslashes, empty elements.
      "set l {a {b c} {} \"d e\" f\\ g}; list [llength $l] [lindex $l 1] [lindex $l 2] [lindex $l end] "
      "[lindex $l end-1] [lindex $l end-9] [lrange $l 1 end] [lsearch $l {b c}] [lsearch -exact $l f\\ g]",
      "set l \"\\\"a\\\"\\r\\nb c\"; list [llength $l] [lindex $l 0]",
      "set l \"\\\"a\\\"\\r\\nb c\"; lindex $l end",
      "set l \"a\\n\\nb \\r\\n\"; list [llength $l] [lindex $l 1] [lsearch $l {}] [lsort $l]",
      "set l {a\\{ b\\\\ [c d] \"\"}; list [llength $l] [lrange $l 0 end] [lindex $l 2] [lreverse $l]",
      "set l \"x [format %c 0] y\"; list [llength $l] [lindex $l 1]",
      "set l [string repeat \"x \" 3]\\x00y; list [llength $l] [lindex $l end] [lrange $l 0 end]",
      // Nested paths, through one value twice.
      "set l {{a {b c}} {d e}}; list [lindex $l 0 1 1] [lindex $l {0 1} 0] [lindex $l 1 0] [lindex $l 0 5]",
      "set l {{a b} c}; list [lindex $l 0 0] [lindex $l 0 0] [lindex $l {} 1]",
      "set l {a b c}; set e {}; set o {{x y}}; list [lindex $l 007] [lindex $l 3] [lindex $l 0] [lindex $e 0] "
      "[lindex $o 0] [lindex $l 9999999999] [lindex $l { 1}]",
      // The list changes while a reader runs.
      "set l {a b c}; foreach x $l {lappend l $x; lset l 0 z}; set l",
      "set l {a b c}; set r {}; foreach x $l {set l {}; lappend r $x [lindex $l 0]}; set r",
      "set l {a b c d}; set r {}; foreach {x y} $l {lappend r [lrange $l 0 1] $x$y}; set r",
      "set l {a {b c} {}}; lmap {x {set ::l {}; lappend ::r [llength $x]; string length $x}} $l",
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
      // A link to a link: every variable on the chain sees the change.
      "set l {x b}; proc r {} {upvar 1 k m; lappend m y; lset m 0 z; set m}; "
      "proc q {} {upvar 1 l k; list [r] $k [lindex $k 2]}; list [q] $l",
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
      // Changes of other lengths back and forth over one list.
      "set l {}; loop i 0 30 {lappend l $i}; foreach i {29 3 17 2 25 0 29 11 12 28 1} "
      "{lset l $i z[string repeat z $i]}; lset l 4 {a b}; lset l 5 y; list $l [lindex $l 29] [llength $l]",
      "set l {}; loop i 0 30 {lappend l $i}; proc p {} {global l; foreach i {5 4 3 20 21 2 1 0} "
      "{lset l $i ab$i}}; p; set l",
  };
  for (const char* s : scripts) agree(s);
}

TEST_F(EvalShortcuts, DictionaryTextsAndTheirKeyIndexAnswerAsTheLinearSearch) {
  const char* const scripts[] = {
      // Duplicate keys: the first place wins, for get and item alike.
      "set l {a 1 b 2 a 3}; list [dict get $l a] [dict item $l a] [dict get $l b] [dict filter $l a]",
      "set l {a 1 a 2}; dict set d x $l; list [dict get $d x a] [dict item $l a x]",
      // Keys with braces, blanks, quotes, backslashes and line ends.
      "set o [format %c 123]; set q [format %c 34]; dict set d {a b} 1; dict set d x${o}y 2; dict set d $q$o 3; "
      "dict set d {} 4; dict set d t\\\\ 5; dict set d ${o}z 6; list $d [catch {dict get $d {a b}} r] $r "
      "[dict item $d {a b}] [dict item $d {}] [dict item $d $q$o] [catch {dict get $d ${o}z} r] $r [catch {dict get $d {}} r] $r",
      "set l \"a\\r\\n1 {b c} {2 3} \\\"d e\\\" 4 \\[x y\\] 5\"; list [dict get $l a] [dict get $l {b c}] "
      "[catch {dict get $l {d e}} r] $r [dict keys $l] [dict values $l] [dict item $l {[x y]}]",
      "set l \"a 1 b[format %c 0] 2\"; list [catch {dict get $l b} r] $r [dict item $l a]",
      // Nested paths, and the errors on the way.
      "dict set d a {b {c 1} e 2}; list [dict get $d a b c] [dict get $d a e] [dict get $d a b] [dict filter $d a e]",
      "dict set d a {b {c 1}}; list [catch {dict get $d a x} r] $r [catch {dict get $d a b c d} r] $r",
      "dict set d a {b c d}; list [catch {dict get $d a b} r] $r [catch {dict filter $d a b} r] $r",
      "set l {a 1 b}; list [catch {dict get $l a} r] $r [dict item $l b] [dict item $l B -nocase] [dict item $l q z]",
      "set l {}; list [catch {dict get $l a} r] $r [catch {dict get l a} r] $r [dict item $l a none]",
      "set l x; list [catch {dict get $l x} r] $r",
      // -nocase and -glob scan the keys in order.
      "dict set d Abc 1; dict set d abd 2; dict set d ab* 3; list [dict item $d ABC -nocase] [dict item $d ab* -glob] "
      "[dict item $d AB* -glob -nocase] [dict item $d ab*] [dict item $d zz none]",
      // Dictionaries read as lists, and lists read as dictionaries, in turn.
      "dict set d a 1; dict set d b {x y}; list [llength $d] [dict get $d b] [lindex $d 3] [dict get $d a] "
      "[lrange $d 0 1] [dict item $d b]",
      "set l {a 1 b 2}; list [lindex $l 1] [dict get $l b] [llength $l] [dict get $l a] [dict keys $l] "
      "[dict values $l b*] [lappend l c 3] [dict get $l c]",
      "dict set d a 1; dict set d b 2; list [dict keys $d] [dict values $d] [dict remove $d a] [dict replace $d a 9] "
      "[dict merge $d {c 3} $d] [dict size $d] [dict size d]",
      // The variable changed while a command holds its text.
      "dict set d a 1; list [dict get $d [dict set d a 2; K a]] [dict get $d a]",
      "dict set d a 1; dict set d b 2; set n 0; dict for {k v} $d {dict set d $k x$v; dict set d z 9; ++ n}; "
      "list $n $d",
      "dict set d a 1; set x $d; dict set d b 2; dict unset d a; list $x $d [dict get $x a] [dict get $d b]",
      "dict set d a 1; list [dict lappend d a x y] [dict append d a z] [dict unset d zz] [dict unset d a] $d",
      "dict set d a 1; dict unset d a; list [catch {dict get $d a} r] $r [string length $d] [dict item $d a none]",
      // Links to dictionary variables read and change the target.
      "dict set d a 1; proc p {} {upvar 1 d e; dict set e b 2; list [dict get $e a] [dict get $e b] $e}; "
      "list [p] [dict get $d b] $d",
      "dict set ::g a 1; proc q {} {global g; dict set g c 3; list [dict get $g c] [dict item $g a]}; list [q] $g",
      // Listing order after the table grows, and after keys go.
      "loop i 0 3000 {dict set d k$i $i}; list [dict size d] [lrange $d 0 9] [lrange $d end-9 end] "
      "[dict get $d k2999] [string length $d]",
      "loop i 0 2000 {dict set d k$i $i}; loop i 0 2000 2 {dict unset d k$i}; dict set d new 1; "
      "list [dict size d] [lrange $d 0 7] [dict get $d k1999] [catch {dict get $d k10} r] [dict keys $d k19*]",
  };
  for (const char* s : scripts) agree(s);
}

}  // namespace

// Shortcuts with a switch of their own, each script run with it on and off.
class OneSwitch : public ExprFixture {
 protected:
  template <size_t N>
  void agree_with_off(int32_t& shortcut, const char* const (&scripts)[N]) {
    captured([&] {
      for (const char* s : scripts) {
        vormaValueShareFrom = 0;  // short values too, which the scripts are made of
        ScriptOutcome on = fresh_outcome_of(s);
        shortcut = 0;
        ScriptOutcome off = fresh_outcome_of(s);
        shortcut = 1;
        vormaValueShareFrom = 64;
        expect_same(on, off, s);
      }
    });
  }
};

// set with a literal name finds its variable through the word's own cache;
// off, every set searches the frame.
TEST_F(OneSwitch, SetFindsTheVariableTheSearchFinds) {
  const char* const scripts[] = {
      "set a 1; loop i 0 3 {set a $i; set b [set a]}; list $a $b",
      "set a 1; unset a; catch {set a} r; set a 2; list $r $a",
      "loop i 0 3 {set a $i; if {== $i 1} {unset a}}; set a",
      // The same literal name in frames of other calls, recursive ones too.
      "proc p {n} {set v $n; if {> $n 0} {p [- $n 1]}; set v}; list [p 3] [p 0]",
      "proc p {n} {set v x; global g; set g $n; set v}; set g 0; list [p 4] $g",
      "proc p {} {upvar 1 t t; set t in; set t}; set t out; list [p] $t",
      "proc p {k} {if {$k} {global t}; set t $k}; set t g; list [p 0] $t [p 1] $t",
      // Kinds the plain rule leaves to the search: constants, arrays, dictionaries, elements.
      "const c 5; catch {set c 6} r; list $r $c",
      "set a(1) x; catch {set a 2} r; list $r $a(1)",
      "set d [dict create k v]; set d; set e $d",
      "set a(k) 1; set a(k) 2; set a(k)",
      "set - 5; set x\\y 3; set xy",
      "set ::g 1; set ::g 2; set g",
      // A long text shared with the variable it came from, and one cut at a NUL.
      "set a [string repeat ab 50]; set b $a; append a c; list [string length $a] [string length $b]",
      "set z [format %c 0]; set a x${z}y; set b $a; string length $b",
  };
  agree_with_off(vormaLiteralNames, scripts);
}

// A frame a procedure has just bound its formals in finds them by place;
// off, every first look-up in a call searches the frame.
TEST_F(OneSwitch, FormalsAreFoundAsTheSearchFindsThem) {
  const char* const scripts[] = {
      "proc f {n} {if {< $n 2} {return $n}; + [f [- $n 1]] [f [- $n 2]]}; f 12",
      "proc t {x y z} {if {>= $y $x} {return $z}; t [t [- $x 1] $y $z] [t [- $y 1] $z $x] [t [- $z 1] $x $y]}; "
      "t 8 4 2",
      // The same body text under other formals, and procedures sharing pooled frames.
      "proc a {x y} {list $x $y}; proc b {y x} {list $x $y}; list [a 1 2] [b 1 2] [a 3 4] [b 3 4]",
      "proc a {x} {b $x; set x}; proc b {y} {set y}; list [a 1] [a 2]",
      // Formals removed, added to, linked or made anew while the call runs.
      "proc p {x} {unset x; catch {set x} r; set r}; list [p 1] [p 2]",
      "proc p {x} {set w 1; list $x $w}; list [p 1] [p 2]",
      "set g G; proc p {x} {upvar 0 ::g x; set x}; list [p 1] [p 2]",
      "set g G; proc p {g} {global g; set g}; list [p 1] [p 2]",
      "proc p {x {y d}} {list $x $y}; list [p 1] [p 1 2] [p]",
      "proc p {x args} {list $x $args}; list [p 1] [p 1 2 3]",
      "proc p {x} {uplevel 1 {set x}}; set x top; list [p 1] [p 2]",
      "proc p {x} {return $x}; set r [p 1]; proc p {y} {catch {set x} e; list $y $e}; list $r [p 2]",
      "proc p {x} {foreach x {a b} {}; set x}; list [p 1] [p 2]",
      // A frame keeps the list of its last call for the next call of the same
      // procedure: others see none of it, changed formals are not kept.
      "proc a {x y} {list $x $y}; proc b {} {list [info exists x] [info exists y]}; list [a 1 2] [b] [a 3 4] [b]",
      "proc a {x} {set x}; proc d {x x} {set x}; list [a 1] [d 2 3] [a 4]",
      "proc a {x} {if {== $x 1} {set x(k) v; return [array names x]}; set x}; list [a 1] [a 2] [a 1]",
      "proc a {x} {if {== $x 1} {const x 9 -nocomplain}; set x}; list [catch {a 1}] [a 2] [a 3]",
      "set g 0; proc a {x} {if {== $x 1} {upvar 1 g x}; set x}; list [a 1] [a 2] $g",
      "proc a {x} {if {> $x 0} {a [- $x 1]}; info level}; list [a 3] [a 0]",
      "proc a {x args} {list $x $args}; list [a 1 2 3] [a 4] [a 5 6]",
      // Plain formals bound straight over the kept list: all words given,
      // more words than formals, then fewer, and defaults given or not.
      "proc p {a b c} {list $c $b $a}; list [p 1 2 3] [p 4 5 6 7] [p 8 9] [p x y z]",
      "proc p {x {y d}} {list $x $y}; list [p 1 2] [p 3 4] [p 5] [p 6 7 8] [p 9 10]",
      "proc p {x} {set x [string repeat $x 300]; string length $x}; list [p ab] [p c] [p de]",
      "proc p {x y} {if {> $x 0} {p [- $x 1] $x$y}; list $x $y}; list [p 3 a] [p 2 b]",
      // Formals past the first few are found by a walk of the list.
      "proc p {a b c d e f} {list $f $e $d $c $b $a}; list [p 1 2 3 4 5 6] [p 7 8 9 10 11 12] [p 1 2]",
      "proc p {a b c d e} {unset c; list [info exists c] $e $a}; list [p 1 2 3 4 5] [p 6 7 8 9 10]",
  };
  agree_with_off(vormaShapeStamps, scripts);
}

// loop writes a plain counter variable directly and reads it back by its
// text, foreach its variables; off, by the checked rules on every pass.
TEST_F(OneSwitch, LoopCountersAsTheCheckedWrite) {
  const char* const scripts[] = {
      "set l {}; loop i 0 5 {lappend l $i}; list $l $i",
      "set l {}; loop i 10 0 -3 {lappend l $i}; list $l $i",
      // The body changes, removes or remakes the counter.
      "set l {}; loop i 0 10 {lappend l $i; set i [+ $i 2]}; list $l $i",
      "set l {}; loop i 0 10 {lappend l $i; if {== $i 0} {set i 007}}; list $l $i",
      "set l {}; loop i 0 4 {lappend l $i; unset i}; list $l [info exists i]",
      "set l {}; loop i 0 4 {lappend l $i; set i {}}; list $l $i",
      "set l {}; catch {loop i 0 4 {lappend l $i; unset i; const i 9}} r; list $l $r $i",
      "set l {}; catch {loop i 0 4 {lappend l $i; unset i; set i(1) x}} r; list $l $r",
      // Counters that are links, global names or constants to begin with.
      "proc p {} {global g; loop g 0 3 {}; set g}; set g x; list [p] $g",
      "proc p {} {upvar 1 c c; loop c 0 3 {}}; set c x; p; set c",
      "loop ::h 0 3 {}; set h",
      "const k 1; catch {loop k 0 3 {}} r; list $r $k",
      "loop 3 {lappend z x}; set z",
      // foreach writes its variables the same way.
      "set l {}; foreach x {a {b c} {}} {lappend l <$x>}; list $l $x",
      "set l {}; foreach {x y} {1 2 3} {lappend l $x/$y}; list $l $x $y",
      "set l {}; foreach x {1 2 3} {lappend l $x; unset x}; list $l [info exists x]",
      "proc p {} {global g; foreach g {a b} {}; set g}; set g x; list [p] $g",
      "const k 1; catch {foreach k {a b} {}} r; list $r $k",
      "set z [format %c 0]; set l [list a${z}b c]; foreach x $l {lappend r [string length $x]}; set r",
      "foreach ::h {1 2} {}; set h",
  };
  agree_with_off(vormaLoopCounters, scripts);
}

// ++ and the other increments find a literal name's plain variable the same way.
TEST_F(OneSwitch, IncrementsFindTheVariableTheSearchFinds) {
  const char* const scripts[] = {
      "set n 0; loop i 0 5 {++ n; -- n; ++ n}; list $n [incr n] [decr n]",
      "set n 0x10; ++ n; set n",
      "set n 007; list [++ n] $n",
      "set n &q; catch {++ n} r; list $r $n",
      "set n abc; list [++ n] $n",
      "set n {}; list [++ n] $n",
      "set n 9223372036854775807; ++ n",
      "catch {++ m} r; set r",
      "const c 1; catch {++ c} r; list $r $c",
      "set a(1) 5; ++ a(1); set a(1)",
      "proc p {} {global g; ++ g; ++ g}; set g 1; list [p] $g",
      "proc p {k} {++ k; ++ k}; list [p 1] [p 5]",
      "set n 1; ++ n 5; ++ n -unsigned; set n",
  };
  agree_with_off(vormaLiteralNames, scripts);
}

// Loops hold their body's and condition's plan for the whole loop; off, each
// run finds it again.
TEST_F(OneSwitch, LoopsHoldingTheirScriptsAnswerAsEveryRunFindingThem) {
  const char* const scripts[] = {
      "set l {}; set n 0; while {< $n 4} {++ n; lappend l $n}; set l",
      "set l {}; for {set i 0} {< $i 4} {++ i} {lappend l $i}; set l",
      "set l {}; do {lappend l x} while {< [llength $l] 3}; set l",
      "set l {}; loop i 0 4 {lappend l $i}; loop 2 {lappend l r}; floop f 0 1 0.5 {lappend l $f}; set l",
      "set l {}; foreach {a b} {1 2 3 4} {lappend l $b$a}; set l",
      "set a(x) 1; set a(y) 2; set l {}; array foreach a v k {lappend l $k$v}; lsort $l",
      // Bodies that redefine what they call, fail, break, or cannot be planned.
      "proc f {} {return 1}; set l {}; loop i 0 3 {lappend l [f]; proc f {} {return 2}}; set l",
      "set l {}; loop i 0 5 {if {== $i 3} {break}; if {== $i 1} {continue}; lappend l $i}; set l",
      "set l {}; catch {loop i 0 5 {lappend l $i; if {== $i 2} {error no}}} r; list $l $r",
      "set l {}; set w {a b}; loop i 0 2 {lappend l {*}$w}; set l",
      "set l {}; set body {lappend l $i}; loop i 0 3 $body; set l",
      "set l {}; loop i 0 3 {loop j 0 2 {lappend l $i$j}}; set l",
      "proc p {} {set l {}; loop i 0 3 {lappend l $i}; set l}; list [p] [p]",
      "proc p {} {uplevel 1 {loop i 0 2 {lappend l $i}}}; set l {}; p; set l",
      "set l {}; set n 0; while {< $n 3} {++ n; option expression on; lappend l $n; option expression off}; set l",
  };
  agree_with_off(vormaHeldScripts, scripts);
}

// return shares a long word's value with the result; with word values off
// it copies the word.
TEST_F(OneSwitch, ReturnAnswersTheWordItWasGiven) {
  const char* const scripts[] = {
      "proc p {} {set l [string repeat {a b } 200]; return $l}; string length [p]",
      "proc p {} {set l [string repeat x 100]; return -code ok $l}; string length [p]",
      "proc p {} {set l [string repeat x 100]; return $l -code error}; catch {p} r; list [string length $r]",
      "proc p {} {set l [string repeat x 100]; return -code ok}; list [p]",
      "proc p {} {set z [format %c 0]; set l [string repeat x 80]$z[string repeat y 10]; return $l}; "
      "string length [p]",
      "proc p {} {return [string repeat ab 200]}; set r [p]; append r c; string length $r",
  };
  agree_with_off(vormaWordValues, scripts);
}

// The commands that look a literal name up once per run find what the
// search finds: +=, lappend, lassign, info exists.
TEST_F(OneSwitch, NamedVariablesAreTheOnesTheSearchFinds) {
  const char* const scripts[] = {
      "set n 1; loop i 0 3 {+= n 2; *= n 3}; set n",
      "+= m 5; set r [catch {set m} e]; list $r $e",
      "const c 1; catch {+= c 1} r; list $r $c",
      "set l {}; loop i 0 3 {lappend l $i}; lappend q a; list $l $q",
      "proc p {} {global g; lappend g x; lappend g y}; set g {}; list [p] $g",
      "const k {a}; catch {lappend k b} r; list $r $k",
      "set r [lassign {1 2 3 4} a b]; list $r $a $b",
      "lassign {1} a b; list $a $b",
      "proc p {} {upvar 1 u u; lassign {x y} u v; list $u $v}; set u 0; list [p] $u",
      "const k 1; catch {lassign {5 6} k j} r; list $r $k",
      "set x 1; list [info exists x] [info exists nope] [is_set x] [info exists -nocase x]",
      "proc p {} {list [info exists a] [set a 1] [info exists a]}; list [p] [p]",
      "set a(1) 2; list [info exists a(1)] [info exists a(2)] [info exists a]",
  };
  agree_with_off(vormaLiteralNames, scripts);
}

// A planned word's short text goes to the handler as a fixed copy; off, as a
// string's copy. Texts around the copy's size, NULs, and words whose
// variable changes while the command holds them.
TEST_F(OneSwitch, ShortWordsAreTheTextsTheVariablesHeld) {
  const char* const scripts[] = {
      "set e {}; set a x; set b 123456789012345; set c 1234567890123456; set d 12345678901234567890; "
      "list $e $a $b $c $d [string length $b] [string length $c] [string length $e]",
      "set z [format %c 0]; set a x${z}y; list [string length $a] [string length [K $a]] [K $a]",
      "set a abc; list $a [set a {}] $a [set a 0123456789abcdef] $a",
      "set a 1; list [+ $a [set a 5]] $a",
      "proc p {x} {upvar 1 a b; set b changed; list $x [info level 0]}; set a orig; list [p $a] $a",
      "proc p {x y} {list $y $x}; list [p [K a] [K bb]] [p [string repeat c 15] [string repeat d 16]]",
      "proc f {n} {if {< $n 2} {return $n}; + [f [- $n 1]] [f [- $n 2]]}; f 10",
      "set a 5; set b [+ $a 1]; set c [K $b$a]; list $a $b $c",
      "catch {list $nosuch} r; set r",
  };
  agree_with_off(vormaShortWords, scripts);
}

// `set name [cmd]` of a plain variable writes the bracket's answer from the
// result; off, set gets it as its word. Names and variables of other kinds,
// long and dictionary answers, brackets that end the script, and set under
// another name or replaced. (Loop bodies and procedures: a text runs planned
// from its second run.)
TEST_F(OneSwitch, SetFromABracketWritesWhatSetWrites) {
  const char* const scripts[] = {
      "set a 1; set b 2; loop i 0 3 {set a [+ $a $i]; set b [K $a$b]}; list $a $b",
      "set a 1; set l {}; loop i 0 2 {lappend l [set a [string repeat x 70]] [info cmdcount]}; list $l $a",
      "set n 0; set r [while {< $n 3} {++ n; set v [* $n 2]}]; list $r $v",
      "set b [string repeat x 80]y; set a 1; loop i 0 2 {set a [set b]; append b z}; list [string length $a] $a",
      "set l {}; loop i 0 2 {set d 1; set d [dict create k $i]; catch {lappend d q} r; lappend l $r $d}; set l",
      "set l {}; loop i 0 2 {catch {set q$i [K 1]} r; lappend l $r}; list $l $q0 $q1",
      "set a(1) 1; set l {}; loop i 0 2 {catch {set a [K 2]} r; lappend l $r [set a(1) [K $i]]}; list $l $a(1)",
      "const c 5; set l {}; loop i 0 2 {catch {set c [K 6]} r; lappend l $r}; list $l $c",
      "proc p {} {global g; set g [K in]; upvar 1 u w; set w [K up]}; set g 0; set u 0; p; p; list $g $u",
      "set - 1; set x\\y 1; loop i 0 2 {set - [K 2]; set x\\y [K 3]}; list ${-} [set x\\y]",
      "set a 1; variable v 1; loop i 0 2 {= a [K 2]; variable v [K 3]}; list $a $v",
      "set a 1; set l {}; loop i 0 2 {catch {set a [error no$i]} r; lappend l $r}; list $l $a",
      "proc p {} {set a 1; set a [return x]; set a 2}; list [p] [p]",
      "set a 0; loop i 0 3 {set a [break]}; list $a $i",
      "set a 0; set l {}; loop i 0 4 {lappend l [set a [K $i]]; if {== $i 2} {rename set put; proc set {n v} {return p$v}}}; "
      "list $l [put a]",
      "rename set put; put a 0; put b 0; loop i 0 4 {put b [put a [K $i]]}; list $a $b",
      "set a 0; set b 0; loop i 0 2 {set a [set b [K $i]]}; list $a $b",
      "set a 0; loop i 0 2 {trace on; set a [K $i]; trace off}; set a",
  };
  agree_with_off(vormaSetFromBracket, scripts);
}
