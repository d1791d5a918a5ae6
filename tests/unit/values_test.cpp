// Values shared by reference with copy on write: no holder sees another's
// change, a sole holder grows its text in place, and a script sees the same
// result, code, ::errorMsg and command count with sharing on and off.
#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"
#include "core/interp/value.h"

namespace {

TEST(Value, ACopySharesTheTextAndAChangeGivesTheChangerItsOwn) {
  const std::string long_text(200, 'a');
  vormaValue a = long_text;
  vormaValue b = a;
  EXPECT_TRUE(a.shares(b));
  b += "b";
  EXPECT_FALSE(a.shares(b));
  EXPECT_EQ(a, long_text);
  EXPECT_EQ(b, long_text + "b");
  vormaValue c = a;
  a.mut()[0] = 'z';
  EXPECT_EQ(c, long_text);
  EXPECT_EQ(a[0], 'z');
  // Clearing a shared value lets the text go; the other keeps it.
  vormaValue d = c;
  d.clear();
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(c, long_text);
  // A copy of a short text is a copy.
  vormaValue s = "short";
  vormaValue t = s;
  EXPECT_FALSE(s.shares(t));
  EXPECT_EQ(t, "short");
}

TEST(Value, RawBytesKeepTheirLengthAndTheClosingNul) {
  std::string raw("a\0b", 3);
  raw.append(100, 'x');
  vormaValue v = raw;
  vormaValue w = v;
  EXPECT_EQ(w.size(), raw.size());
  EXPECT_EQ(w.str(), raw);
  EXPECT_EQ(w.c_str()[w.size()], '\0');
  EXPECT_EQ(w.take(), raw);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(v.str(), raw);  // the other holder keeps the text
}

TEST(Value, ASoleHolderAppendsInPlace) {
  vormaValue a = std::string(100, 'a');
  vormaValue b = a;  // into a block, shared
  b.clear();         // a holds it alone again
  a.reserve(1000);
  const char* at = a.data();
  a += "more";
  EXPECT_EQ(a.data(), at);
  EXPECT_EQ(a.size(), 104u);
}

class Values : public ExprFixture {
 protected:
  ScriptOutcome with(bool shared, const std::string& script) {
    vormaSharedValues = shared;
    // Short values too, which the scripts here are made of.
    vormaValueShareFrom = 0;
    ScriptOutcome o = fresh_outcome_of(script);
    vormaSharedValues = 1;
    vormaValueShareFrom = 64;
    return o;
  }
  void agree(const std::string& script) {
    ScriptOutcome on, off;
    captured([&] {
      on = with(true, script);
      off = with(false, script);
    });
    expect_same(on, off, script);
  }
};

TEST_F(Values, ScriptsSeeTheSameWithSharingOnAndOff) {
  const char* const scripts[] = {
      // Answers that share the variable's text, then changes of either.
      "set l {}; loop i 0 5 {if {1} {lappend l $i}}; set r [lappend l x]; lappend l y; list $r $l",
      "set a abc; set b [set a]; append a d; list $a $b",
      "set a abc; set b [append a d -return]; append a e; list $a $b",
      "set s {}; loop i 0 4 {append s $i; set t [set s]}; list $s $t",
      "set l {a b c}; set r [lset l 1 x]; lappend l y; list $r $l",
      "set l {}; lappend l a; lappend l b; set l",
      "proc p {} {set l {}; lappend l a b; return $l}; set r [p]; lappend r c",
      // Links share their target's text; a change through either reaches both.
      "set g abc; proc p {} {upvar g x; append x d; lappend x e; set y $x; append y f; list $x $y}; list [p] $g",
      "set g {}; proc p {} {global g; lappend g 1; lappend g 2; set g}; list [p] $g",
      "set g 1; proc p {} {upvar g x; set r [set x]; set x 2; list $r $x}; list [p] $g",
      // Unset and overwrite while the result still holds the text.
      "set a abcdef; set a; unset a; info exists a",
      "set a abcdef; set b [set a]; unset a; set b",
      "set a abcdef; set a [string range $a 1 end]; set a",
      "set a xyz; set a $a$a; set a",
      // Arrays, dictionaries and errors keep their own answers.
      "set a(1) x; lappend a(1) y; set a(1)",
      "dict set d k v; set e [set d]; dict set d k w; list $e $d",
      "const c abc; catch {lappend c d} r; list $r $c",
      "const c abc; catch {append c d} r; list $r $c",
      "set l {a b}; catch {lset l 5 x} r; list $r $l",
      "set s abc; string length [set s]",
      // Changes in place of a text the result or a link shares.
      "set g {  abc}; proc p {} {upvar g x; set r [set x]; chomp x; list $r $x}; list [p] $g",
      "set a abcabc; set a; list [replacechar a b x] $a",
  };
  for (const char* s : scripts) agree(s);
}

// The answer of lappend is the variable's own text, not a copy, so a list
// built by appends grows in place wherever the appends stand.
TEST_F(Values, LappendAndAppendAnswerTheVariablesText) {
  eval("set l {}; loop i 0 50 {if {1} {lappend l $i}; set z 1}; lappend l end");
  vormaVar* l = queltGetVar(ip, "l", -1);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(ip->result.shares(l->value));
  l->value.reserve(l->value.size() + 100);
  const char* at = l->value.data();
  eval("lappend l more");
  EXPECT_EQ(l->value.data(), at);
  EXPECT_TRUE(ip->result.shares(l->value));
  eval("set s [string repeat x 100]; append s y -return");
  vormaVar* s = queltGetVar(ip, "s", -1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(ip->result.shares(s->value));
  eval("set t $s; set t");
  EXPECT_EQ(ip->result.str(), std::string(100, 'x') + "y");
}

}  // namespace
