// The array element paths against the plain ones: element reads and writes
// found through the tables' key index against the walk of the key's chain,
// with word values on and off and no kept readings. Each script must leave
// the same result, code, ::errorMsg and executed-command counter every way.
#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"
#include "core/eval/eval.h"
#include "core/interp/value.h"
#include "commands/lang/arraycmd.h"
#include "core/parse/listreading.h"
#include "core/vars/arrays.h"
#include "incw/hashtable.h"
#include "tests/unit/console_capture.h"

namespace {

class ArrayPaths : public ExprFixture {
 protected:
  // Key index, word values, subscript variables and the many-element
  // writer with array set's own reading of listings on and off, without
  // kept readings; and all on with the listings' kept splits.
  void agree(std::initializer_list<const char*> scripts) {
    auto way = [](int32_t keyindex, int32_t words, int32_t subscripts, int32_t writer, int32_t kept) {
      return [=] {
        hashtable_keyindex = keyindex;
        vormaWordValues = words;
        vormaSubscriptVars = subscripts;
        vormaArrayWriter = vormaListingReads = writer;
        vormaKeptReadings = kept;
        vormaListingSplits = kept;
      };
    };
    expect_ways_agree(scripts,
                      {way(1, 1, 1, 1, 0), way(0, 1, 1, 1, 0), way(1, 0, 1, 1, 0), way(1, 1, 0, 1, 0),
                       way(1, 1, 1, 0, 0), way(1, 1, 1, 1, 1)},
                      [] {
                        hashtable_keyindex = vormaWordValues = vormaSubscriptVars = vormaKeptReadings =
                            vormaArrayWriter = vormaListingSplits = vormaListingReads = 1;
                      });
  }
};

TEST_F(ArrayPaths, ElementsWithOddNames) {
  agree({
      "set a(x\\ y) 1; set \"a(p q)\" 2; list [array names a] $a(x\\ y) [info exists \"a(p q)\"]",
      "set a(\"q\") 1; set a(\"\"r\"\") 2; list [array get a] [info exists a(q)] [info exists a(r)]",
      "set a((1)) one; set a(f(2)) two; list [array get a] $a((1)) [info exists a(f(2))]",
      "set k [format %c 0]; set a(x${k}y) 1; list [array names a] [array size a]",
      "set a(x) 1; set a(X) 2; list [array get a] [info exists a(x)] [info exists a(y)]",
      "set a(1) 5; ++ a(1); -- a(1); -- a(1); incr a(1) 10; list $a(1) [++ a(1)]",
      "set a(1) x; catch {++ a(1)} r; list $r $a(1)",
      "catch {++ nosuch(1)} r; list $r [info exists nosuch]",
      "array set a {1 1} -const; catch {++ a(1)} r; catch {set a(2) 2} s; list $r $s [array get a]",
      "set a(k) 1; set a(k) {}; set a(k) [string repeat x 100]; list [string length $a(k)] [array size a]",
      "set a() 1",
      "set a(x 1",
      "array set a {x 1 y 2 z}",
      "array set a {x 1 {y z} 2 {} 3}; list [array get a] [array size a]",
      "array set a x 1 y 2; array set a {x 3}; list [array get a] [array names a]",
  });
}

// $name(...) words whose subscript is one variable, and the ways around it.
TEST_F(ArrayPaths, ElementWordsWithVariableSubscripts) {
  agree({
      "set a(1) x; set j 1; list $a($j) $a(1) [set a($j)]",
      "set a(1) x; catch {set r $a($nosuch)} m; list $m",
      "set a(1) x; set j {}; catch {set r $a($j)} m; list $m",
      "set a(x\\ y) 1; set j {x y}; catch {set r $a($j)} m; list $m",
      "set a(1) x; set j 1; set r $a( $j ); list $r",
      "set a(1) x; set j 1; set r $a($j$j); list $r",
      "set a(11) x; set j 1; set r $a($j$j); list $r",
      "set \"a(k 1)\" yes; dict set d k 1; list $a($d)",
      "set a(<array>) y; set b(1) 1; set r $a($b); list $r",
      "set a(1) x; set j 1; proc p {} {global a; upvar 1 j k; list $a($k)}; p",
      "set a(1) x; set j 1; set b(x) deep; list $b($a($j))",
      "set a(1) x; set i 1; loop 3 {lappend l $a($i)}; set l",
  });
}

TEST_F(ArrayPaths, LinksToArraysAndElements) {
  agree({
      "set a(1) x; proc p {} {global a; set a(2) y; ++ a(3); list [array get a] [info exists a(1)]}; list [p] "
      "[array get a]",
      "set a(1) 1; proc p {} {upvar 1 a b; set b(2) 2; incr b(1); array get b}; list [p] [array get a]",
      "set a(1) 1; proc p {} {upvar 1 a(1) e; set e 5; ++ e; set e}; list [p] $a(1)",
      "proc p {} {upvar 1 m m; set m(k) v; array size m}; list [p] [array get m]",
      "set g 0; proc p {} {global g; upvar 1 x y; ++ g; set y $g}; set x 0; loop 3 {p}; list $g $x",
      "set a(1) 1; proc p {} {global a; unset a(1); array set a {2 two}; array get a}; list [p] [array get a]",
      "set a(1) 1; proc p {} {upvar 1 a(9) e; set e}; catch {p} r; set r",
      "set a(1) 1; proc p {} {global a; const a; catch {set a(1) 2} r; set r}; p",
  });
}

// Listings follow the bucket layout: through growth, removals, values that
// outgrow their place and walks that lay the table out again.
TEST_F(ArrayPaths, ListingsFollowTheLayoutThroughGrowthAndRemoval) {
  agree({
      "loop i 0 3000 {set a($i) $i}; set n [array names a]; loop i 0 3000 7 {unset a($i)}; "
      "list [md5 $n] [md5 [array get a]] [array size a]",
      "loop i 0 6000 {set a(k$i) [string repeat $i 9]}; set x [array names a]; set y [array get a]; "
      "loop i 0 6000 3 {unset a(k$i)}; loop i 0 500 {set a(n$i) $i}; "
      "list [md5 $x] [md5 $y] [md5 [array get a]] [md5 [array names a]] [array size a]",
      "dim d 3; loop i 0 40 {set d(x$i) $i}; list [array names d] [array get d x1*]",
      "loop i 0 5000 {set a($i) $i}; loop k 0 10 {set w$k [md5 [array get a]]}; loop i 0 5000 2 {set a($i) "
      "[string repeat y 40]}; list $w0 $w1 $w9 [md5 [array get a]] [md5 [array sort a]]",
      "loop i 0 200 {set a($i) $i}; set l {}; array foreach a v k {lappend l $k}; list $l [array list a -names]",
  });
}

// A command holds an element's text while the element changes under it.
TEST_F(ArrayPaths, LongValuesChangedWhileHeld) {
  agree({
      "set a(1) [string repeat abc 150]; set b $a(1); set a(1) x; list [string length $b] $a(1)",
      "set a(1) [string repeat abc 150]; set r [string length [set a(1) [string range $a(1) 0 9]]]; list $r $a(1)",
      "set s [string repeat q 200]; set a(s) $s; append s z; list [string length $a(s)] [string length $s]",
      "set a(1) [string repeat 7 80]; foreach v [list $a(1)] {set a(1) 0}; list [string length $v] $a(1)",
      "set a(1) [string repeat 1 70]; array set a [list 1 $a(1)2 2 $a(1)]; list [string length $a(1)] "
      "[string length $a(2)]",
  });
}

// array set writes its pairs through one look-up of the name once the
// array takes writes; the first pair may make the array, a constant or a
// link to one element refuses every pair.
TEST_F(ArrayPaths, ArraySetOfManyPairs) {
  agree({
      "array set a {x 1 y 2 x 3 {} 4 z {}}; list [array get a] [array size a]",
      "set l [array get nosuch]; array set a {p {q r} \"s t\" u [v w] x\\ y z}; list [array get a] [array names a]",
      "set v 1; array set v {k x}; list [array get v]",
      "array set a {1 1} -const; list [catch {array set a {2 2 3 3}} r] $r [array get a]",
      "set a(1) 1; const a; list [catch {array set a {2 2}} r] $r [array get a]",
      "array set a {q 1} -nocase; array set a {Q 2 r 3}; list [array get a] [array item a R]",
      "array_set b k1 v1 k2 v2; array set b k3 v3; list [array get b] [catch {array set b k4} r] $r",
      "set a(1) 1; proc p {} {upvar 1 a(1) e; array set e {x y}}; list [catch p r] $r [array get a]",
      "proc p {} {global g; array set g {a 1 b 2}; array size g}; list [p] [array get g]",
      "set a(1) 1; proc p {} {upvar 1 a b; array set b {c 3 d 4}}; list [p] [array get a]",
      "loop i 0 2000 {lappend l k$i $i}; array set a $l; array set b $l; array set a $l; "
      "list [md5 [array get a]] [md5 [array names b]] [array size a]",
      "set l {a 1 b}; list [catch {array set x $l} r] $r [info exists x]",
      "list [catch {array set x {}} r] $r [info exists x]",
      // Lists written as a listing writes them, and lists a little off that.
      "array set a [array get nosuch]; array set a {{a b} c {} d e {}}; array get a",
      "array set a {a  b c d}; array get a",
      "array set a {a b c d }; array get a",
      "array set a { a b c d}; array get a",
      "array set a {{a}b c d}; array get a",
      "array set a {a\tb c d}; array get a",
      "array set a {{a\tb} c d {e f g}}; array get a",
      "array set a {a {b c}d e}; list [catch {array get a} r] $r",
      "array set a {a \"b c\" d e}; array get a",
      "array set a {a [b c] d e}; array get a",
      "array set a {a b\\ c d e}; array get a",
      "array set a {{} {} x {}}; list [array get a] [array size a]",
      "set l {}; loop i 0 300 {lappend l k$i [list v $i]}; array set a $l; array set b [array get a]; "
      "list [md5 [array get b]] [array size b]",
  });
}

// A listing's kept split is the one the list splitter makes of its text;
// an item the splitter would read otherwise leaves the text without one.
TEST_F(ArrayPaths, ListingSplitsAreTheSplittersOwn) {
  const char* const scripts[] = {
      "loop i 0 50 {set a($i) v$i}; array get a",
      "set a(x) {}; set a(p\\ q) {r\ts}; set {a(u v)} w; array get a",
      "array set a {1 2 3 4 5 6}; array names a",
      "array set a {1 2 3 4 5 6 10 7}; array get a 1*",
      "set a(q) a\\\\b; set a(s) \\\"t; set a(t) \\[u\\]; array get a",
      "set a(k1) a\\}b; set a(k2) c\\{d; set a(k3) x; array list a",
      "array set a {k1 {a\nb} k2 y}; array list a",
      "set a(k1) a[format %c 13]b; set a(k2) y; array sort a",
      "set a(s) x[format %c 34]y; array get a",
      "set a(s) [format %c 34]y; set a(t) u; array get a",
      "set a(s) {x[y]}; array get a",
      "set a(s) {[y]}; set a(t) u; array get a",
      "array set a {k1 1 k2 2}; array get a -pair",
  };
  for (const char* script : scripts) {
    ASSERT_EQ(fresh_outcome_of(script).code, VORMA_OK) << script;
    const vormaListMain* kept = ip->result.reading<vormaListMain>();
    vormaListMain fresh;
    vormaListReadMain(ip->result.c_str(), fresh);
    bool plain = fresh.copies.empty() && std::string(ip->result.c_str()).find_first_of("\"[]\\\n\r") == std::string::npos;
    if (!plain || !kept) {
      EXPECT_TRUE(!kept) << script;
      continue;
    }
    ASSERT_EQ(kept->size(), fresh.size()) << script;
    for (size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(kept->spans[i].at, fresh.spans[i].at) << script << " item " << i;
      EXPECT_EQ(kept->spans[i].len, fresh.spans[i].len) << script << " item " << i;
    }
    EXPECT_TRUE(kept->copies.empty()) << script;
  }
}

// List commands read a listing through its kept split as through their own.
TEST_F(ArrayPaths, ListingsReadAsLists) {
  agree({
      "proc p {} {loop i 0 300 {set a($i) v$i}; set n 0; foreach {k v} [array get a] {incr n $k}; "
      "array set b [array get a]; list $n [lindex [array names b] 7] [lrange [array get a] 4 9] [array size b]}; p",
      "proc p {} {array set a {x {} {y z} 1 w {a b}}; set l [array get a]; list [llength $l] [lsort $l] "
      "[lindex [array names a] 1]}; p",
      "proc p {} {array set a {x 1 y 2}; set r [array list a]; lappend r q; list $r [llength $r]}; p",
  });
}

TEST_F(ArrayPaths, TracedElementCommands) {
  agree({
      "trace add set; set a(1) x; set a(2) $a(1); trace remove set; array get a",
      "trace add ++; set a(1) 1; ++ a(1); trace remove ++; set a(1)",
  });
}

}  // namespace
