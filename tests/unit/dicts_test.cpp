// Dictionary variables and the dict command: the path update, deep and large
// inputs, the loops' codes and constants, links and the kept text form.
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <cstdlib>
#include <string>

#include "core/vars/dicts.h"
#include "commands/lang/dictcmd.h"
#include "core/interp/sanitizer.h"
#include "core/parse/listsplit.h"
#include "incw/hashtable.h"
#include "expr_fixture.h"
#include "interp_fixture.h"

namespace {

class Dicts : public ScriptTest {
 protected:
  std::string result() { return ip->result; }
  // The returned text belongs to the caller and is freed here. A null is shown as "<null>", which
  // keeps a dictionary without pairs apart from an empty string.
  std::string text(const char* name) {
    char* t = vormaDictToString(ip, queltGetVar(ip, name, -1));
    std::string s = t ? t : "<null>";
    std::free(t);
    return s;
  }
};

// Passing 1 as the last argument makes the depth counter start afresh, so each call stands alone.
// The result is copied before it is freed.
std::string set_path(const char* text, std::vector<const char*> keys, const char* value) {
  char* t = vormaDictSetPath(text, keys.data(), static_cast<int32_t>(keys.size()), value, 1);
  std::string s = t ? t : "<null>";
  std::free(t);
  return s;
}

TEST(DictSetPath, ReplacesAlongThePathAndDescendsIntoTheLastItem) {
  EXPECT_EQ(set_path("q {r 5} s 7", {"q", "r"}, "6"), "q {r 6} s 7");
  // The last pair of a level is a list too: it is updated in place.
  EXPECT_EQ(set_path("q {r 5}", {"q", "r"}, "6"), "q {r 6}");
  // A value with a space gets braces, so "x y" stays one item in the innermost list.
  EXPECT_EQ(set_path("a {b {c 1}}", {"a", "b", "c"}, "x y"), "a {b {c {x y}}}");
  // A last key on the last item has nothing after it to replace.
  EXPECT_EQ(set_path("q r", {"q", "r"}, "6"), "q r");
  // Two kinds of nothing to do: a path that finds no value to replace returns the text unchanged,
  // while empty text or missing keys return null.
  EXPECT_EQ(set_path("a", {"a"}, "6"), "a");
  EXPECT_EQ(set_path("", {"a"}, "6"), "<null>");
  EXPECT_EQ(set_path("a 1", {}, "6"), "<null>");
  EXPECT_EQ(vormaDictSetPath("a 1", nullptr, 1, "6", 1), nullptr);
}

TEST(DictSetPath, TheDepthCounterBelongsToTheCaller) {
  const char* keys[] = {"a", "b"};
  // The 7 is deliberately wrong: the call starts afresh, ignores it and leaves 1, the index of the
  // last key matched.
  int32_t depth = 7;
  char* t = vormaDictSetPath("a {b 1}", keys, 2, "2", 1, &depth);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "a {b 2}");
  EXPECT_EQ(depth, 1);
  std::free(t);
  // Carried on (start 0) past the last key: nothing to do.
  depth = 2;
  EXPECT_EQ(vormaDictSetPath("a {b 1}", keys, 2, "2", 0, &depth), nullptr);
}

TEST_F(Dicts, ALastNestedPairIsUpdatedInPlace) {
  ASSERT_EQ(eval("dict set d p {q {r 5}}\ndict set d p q r 6"), VORMA_OK);
  EXPECT_EQ(result(), "p {q {r 6}}");
  ASSERT_EQ(eval("dict get $d p q r"), VORMA_OK);
  EXPECT_EQ(result(), "6");
}

TEST_F(Dicts, AValueNestedAHundredThousandLevelsDeep) {
  // The text is 100000 times "a {", then "a 1", then as many closing braces. Code that recursed
  // once per level could exhaust the stack on it.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "a {";
  deep += "a 1";
  deep += std::string(100000, '}');
  ASSERT_EQ(call({"dict", "set", "d", "p", deep}), VORMA_OK);
  // The table pointer is kept across the later sets, which work on this same table; the entry is
  // fetched again after each one, since its value changes.
  hash_table* t = queltGetVar(ip, "d", -1)->table;
  char* entry = nullptr;
  // A path that is nowhere: the update follows the nesting a thousand levels,
  // leaves the rest as it is and the path is added.
  ASSERT_EQ(call({"dict", "set", "d", "p", "x", "y", "2"}), VORMA_OK);
  ASSERT_TRUE(t->get("p", &entry));
  EXPECT_EQ(std::string(entry), deep + " x {y 2}");
  // This path exists, so the value at the third level is replaced together with all the nesting
  // below it, while the x pair added before stays.
  ASSERT_EQ(call({"dict", "set", "d", "p", "a", "a", "a", "2"}), VORMA_OK);
  ASSERT_TRUE(t->get("p", &entry));
  EXPECT_EQ(std::string(entry), "a {a {a 2}} x {y 2}");
  ASSERT_EQ(call({"dict", "get", deep, "a", "a", "a"}), VORMA_OK);
  EXPECT_EQ(result().substr(0, 6), "a {a {");
}

TEST_F(Dicts, ForEndsOnAnErrorAndAContinueNeverLeaksOut) {
  // The error comes in the first round, so n stops at 1. With continue, below, both rounds run and
  // the loop still returns VORMA_OK.
  EXPECT_EQ(eval("set n 0\ndict for {k v} {a 1 b 2 c 3} {++ n; if {== $k a} {error boom}}"), VORMA_ERROR);
  EXPECT_EQ(var("n"), "1");
  EXPECT_EQ(eval("set n 0\ndict for {k v} {a 1 b 2} {++ n; continue}"), VORMA_OK);
  EXPECT_EQ(var("n"), "2");
  EXPECT_EQ(result(), "");
  // With no pairs the body never runs, so its error is not raised.
  EXPECT_EQ(call({"dict", "for", "k v", "", "error x"}), VORMA_OK);
  EXPECT_EQ(eval("dict for {k v} {a 1 b 2} {goto nowhere}"), VORMA_GOTO);
}

TEST_F(Dicts, LoopVariablesNeverOverwriteConstants) {
  ASSERT_EQ(eval("const c keep"), VORMA_OK);
  EXPECT_EQ(call({"dict", "for", "k c", "a 1", "set x 1"}), VORMA_ERROR);
  EXPECT_EQ(var("c"), "keep");
  EXPECT_EQ(message(), "dict for: Failed to set valueVariable 'c' at level 0 in root\r\n");
  EXPECT_EQ(call({"dict", "map", "c v", "a 1", "set x 1"}), VORMA_ERROR);
  EXPECT_EQ(var("c"), "keep");
  // dict with names its variables after the keys, so a key c collides with the constant.
  ASSERT_EQ(eval("set d {c 9}"), VORMA_OK);
  EXPECT_EQ(call({"dict", "with", "d", "set x 1"}), VORMA_ERROR);
  EXPECT_EQ(var("c"), "keep");
}

TEST_F(Dicts, SetMakesADictionaryThatWithAndForRead) {
  ASSERT_EQ(eval("set d [dict create a 1 b 2]"), VORMA_OK);
  vormaVar* d = queltGetVar(ip, "d", -1);
  ASSERT_EQ(d->type, VT_DICT);
  EXPECT_EQ(d->value, "<dict>");
  // Pairs come in the table's order, not in the order they were given; the "ba" collected by dict
  // for depends on the same order.
  EXPECT_EQ(text("d"), "b 2 a 1");
  ASSERT_EQ(eval("dict with d {set r \"$a$b\"}"), VORMA_OK);
  EXPECT_EQ(var("r"), "12");
  ASSERT_EQ(eval("set s {}\ndict for {k v} $d {set s \"$s$k\"}"), VORMA_OK);
  EXPECT_EQ(var("s"), "ba");
  ASSERT_EQ(eval("set d [dict create]"), VORMA_OK);
  EXPECT_EQ(queltGetVar(ip, "d", -1)->type, VT_DICT);
  EXPECT_EQ(text("d"), "<null>");
  EXPECT_EQ(vormaDictClear(ip, ""), 0);
  EXPECT_EQ(vormaDictClear(ip, "nothing"), 0);
}

TEST_F(Dicts, TheTextFormFollowsEveryChange) {
  ASSERT_EQ(eval("dict set d a 1"), VORMA_OK);
  EXPECT_EQ(text("d"), "a 1");
  // Asked twice without a change in between, so the second answer may come from the kept text.
  // Each change that follows must make that text outdated.
  EXPECT_EQ(text("d"), "a 1");
  ASSERT_EQ(eval("dict set d a {x y}"), VORMA_OK);
  EXPECT_EQ(text("d"), "a {x y}");
  ASSERT_EQ(eval("dict unset d a"), VORMA_OK);
  EXPECT_EQ(text("d"), "<null>");
  // t is set before the clear and keeps "b 2", so the copied text does not follow the dictionary.
  ASSERT_EQ(eval("dict set d b 2\nset t $d\ndict clear d\nset u \"<$d>\""), VORMA_OK);
  EXPECT_EQ(var("t"), "b 2");
  EXPECT_EQ(var("u"), "<>");
}

TEST_F(Dicts, ALinkActsOnItsTargetAndFreesNothing) {
  // The link l reaches the caller's d: one pair is added and one removed, leaving size 1. d must
  // still be usable once the procedure and its link are gone.
  ASSERT_EQ(eval("dict set d a 1\nproc p {} {upvar 1 d l; dict set l b 2; dict unset l a; dict size l}"), VORMA_OK);
  ASSERT_EQ(eval("p"), VORMA_OK);
  EXPECT_EQ(result(), "1");
  EXPECT_EQ(text("d"), "b 2");
}

TEST_F(Dicts, AMillionPairsAndAMegabyteValue) {
  if (vormaAddressSanitizer) GTEST_SKIP() << "minutes under the sanitizer";
  std::string big(1 << 20, 'x');
  ASSERT_EQ(call({"dict", "set", "d", "big", big}), VORMA_OK);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(eval("loop i 0 100000 {dict set d k$i $i}\nset n 0\nloop i 0 100000 {if {[dict exists d k$i]} {++ n}}"),
            VORMA_OK);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(var("n"), "100000");
  EXPECT_LT(seconds, 1.0);
  ASSERT_EQ(call({"dict", "size", "d"}), VORMA_OK);
  EXPECT_EQ(result(), "100001");
  ASSERT_EQ(eval("loop i 100000 1000000 {dict set d k$i $i}\ndict size d"), VORMA_OK);
  EXPECT_EQ(result(), "1000001");
  ASSERT_EQ(eval("dict get $d big"), VORMA_OK);
  EXPECT_EQ(result(), big);
  // The text is made once and its key index kept on it: each get is one look-up.
  start = std::chrono::steady_clock::now();
  ASSERT_EQ(eval("set s 0; loop i 0 20000 {+= s [dict get $d k$i]; dict item $d k$i}; set s"), VORMA_OK);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result(), "199990000");
  EXPECT_LT(seconds, 2.0);
}

// The key index of a table with long chains answers as the chains do.
TEST(HashTableIndex, AnswersAsTheChainWalk) {
  // 5000 keys in a table made with 100 come to about 50 a chain, long enough for the index to
  // matter.
  hash_table t(100);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(t.set(("k" + std::to_string(i)).c_str(), std::to_string(i).c_str()), 1);
  char* v = nullptr;
  ASSERT_EQ(t.get("k4321", &v), 1);
  EXPECT_STREQ(v, "4321");
  EXPECT_EQ(t.get("nope", &v), 0);
  EXPECT_EQ(t.remove("k4321"), 1);
  EXPECT_EQ(t.remove("k4321"), 0);
  EXPECT_EQ(t.get("k4321", &v), 0);
  EXPECT_EQ(t.set("k1", "new"), 1);
  ASSERT_EQ(t.get("k1", &v), 1);
  EXPECT_STREQ(v, "new");
  // Setting k1 again replaced its value without adding a pair, so only the removal counts: 5000 -
  // 1.
  EXPECT_EQ(t.count(), 4999);
  uint64_t stamp = t.stamp();
  t.clear();
  // The stamp has to differ after a clear, so that a holder of the old one can tell that the
  // contents changed.
  EXPECT_NE(t.stamp(), stamp);
  EXPECT_EQ(t.get("k2", &v), 0);
  EXPECT_EQ(t.set("k2", "again"), 1);
  EXPECT_EQ(t.get("k2", &v), 1);
}

// The key index of a text reads its items as TclTokenised3 splits them and
// finds each key at its first even place, on texts of every shape.
TEST(DictIndex, ItemsAndPlacesAreThoseOfTheSplitAndTheLinearSearch) {
  const char alphabet[] = {'a', 'b', ' ', ' ', '\t', '\r', '\n', '{', '}', '[', ']', '"', '\\', 'a', 'b', 'c'};
  std::mt19937 rng(48);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t n = rng() % 24; n > 0; --n) text += alphabet[rng() % sizeof alphabet];
    char** a = nullptr;
    int32_t n = TclTokenised3(text.c_str(), &a, 0);
    std::vector<std::string> items(a, a + n);
    freestrarray(&a, n);
    vormaDictIndex index(text.c_str());
    ASSERT_EQ(index.size(text.c_str()), items.size()) << text;
    for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(index.item(text.c_str(), i), items[i]) << text;
    std::vector<std::string> keys = {"", "a", "b", "ab", "{a", "\"a", "zz"};
    for (size_t i = 0; i < items.size(); i += 2) keys.push_back(items[i]);
    for (const std::string& k : keys) {
      size_t first = items.size();
      for (size_t i = 0; i < items.size() && first == items.size(); i += 2)
        if (items[i] == k) first = i;
      ASSERT_EQ(index.place(text.c_str(), k), first) << text << " key " << k;
    }
  }
}

// Every key of a large text with repeated keys is found at its first place.
TEST(DictIndex, ALargeTextWithRepeatedKeys) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "k" + std::to_string(i % 20000) + " {v " + std::to_string(i) + "} ";
  vormaDictIndex index(text.c_str());
  ASSERT_EQ(index.size(text.c_str()), 60000u);
  for (int i = 0; i < 20000; ++i) {
    size_t at = index.place(text.c_str(), "k" + std::to_string(i));
    ASSERT_EQ(at, static_cast<size_t>(i) * 2);
    EXPECT_EQ(index.item(text.c_str(), at + 1), "v " + std::to_string(i));
  }
  EXPECT_EQ(index.place(text.c_str(), "k20000"), index.size(text.c_str()));
}

// The table's key index answers as a map through sets and removals in any
// order (a removal shifts the slots after it back), and the walk order is
// that of the chains.
TEST(HashTableIndex, AnswersAsAMapThroughRemovals) {
  hash_table t(100);
  std::map<std::string, std::string> m;
  std::mt19937 rng(7);
  for (int step = 0; step < 200000; ++step) {
    std::string k = "k" + std::to_string(rng() % 5000);
    if (rng() % 3 == 0) {
      ASSERT_EQ(t.remove(k.c_str()), m.erase(k) ? 1 : 0);
    } else {
      std::string v = std::to_string(step);
      ASSERT_EQ(t.set(k.c_str(), v.c_str()), 1);
      m[k] = v;
    }
    if (step % 1000 == 0) {
      for (int i = 0; i < 5000; ++i) {
        std::string q = "k" + std::to_string(i);
        char* v = nullptr;
        auto it = m.find(q);
        ASSERT_EQ(t.get(q.c_str(), &v), it != m.end() ? 1 : 0) << q;
        if (v) {
          ASSERT_STREQ(v, it->second.c_str());
        }
      }
    }
  }
  EXPECT_EQ(t.count(), static_cast<int32_t>(m.size()));
  int32_t walked = 0;
  for (int32_t b = 0; b < t.tablesize(); ++b)
    for (hash_node* n = t.table()[b]; n; n = n->next, ++walked) ASSERT_EQ(hashindex(n->key, 100), (uint32_t)b);
  EXPECT_EQ(walked, t.count());
}

// A table's text said to be faithful splits into the table's pairs again,
// whatever bytes its keys and values hold.
TEST(DictIndex, AFaithfulTextSplitsIntoTheTablesPairs) {
  const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '{', '}', '[', ']', '"', '\\', 'c'};
  std::mt19937 rng(4);
  int faithful_ones = 0;
  for (int round = 0; round < 5000; ++round) {
    hash_table t(100);
    for (int pairs = 1 + rng() % 4; pairs > 0; --pairs) {
      std::string k, v;
      for (size_t n = rng() % 4; n > 0; --n) k += alphabet[rng() % sizeof alphabet];
      for (size_t n = rng() % 4; n > 0; --n) v += alphabet[rng() % sizeof alphabet];
      t.set(k.c_str(), v.c_str());
    }
    std::string text;
    bool faithful = false;
    vormaDictTableText(&t, text, &faithful);
    if (!faithful) continue;
    ++faithful_ones;
    std::vector<std::string> pairs;
    for (int32_t b = 0; b < t.tablesize(); ++b)
      for (hash_node* n = t.table()[b]; n; n = n->next) {
        pairs.push_back(n->key);
        pairs.push_back(n->value);
      }
    char** a = nullptr;
    int32_t n = TclTokenised3(text.c_str(), &a, 0);
    std::vector<std::string> items(a, a + n);
    freestrarray(&a, n);
    ASSERT_EQ(items, pairs) << text;
  }
  EXPECT_GT(faithful_ones, 300);  // the check ran on many texts
}

// The text written in place is the pairs in walk order as the item writer
// writes them, after what the string held, for items of every shape and
// lengths that make the room grow many times over.
TEST(DictText, EachPairAsTheItemWriterWritesIt) {
  const char alphabet[] = {'a', 'b', ' ', '\t', '\n', '{', '}', '"', '\\', 'c'};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    hash_table t(100);
    for (int pairs = rng() % 40; pairs > 0; --pairs) {
      std::string k, v;
      for (size_t n = rng() % 5; n > 0; --n) k += alphabet[rng() % sizeof alphabet];
      for (size_t n = rng() % 3 == 0 ? rng() % 300 : rng() % 5; n > 0; --n) v += alphabet[rng() % sizeof alphabet];
      t.set(k.c_str(), v.c_str());
    }
    std::string want = round % 2 ? "held " : "";
    bool first = true;
    for (int32_t b = 0; b < t.tablesize(); ++b)
      for (hash_node* n = t.table()[b]; n; n = n->next) {
        if (!first) want += ' ';
        first = false;
        vormaDictPutItem(want, n->key);
        want += ' ';
        vormaDictPutItem(want, n->value);
      }
    std::string text = round % 2 ? "held " : "";
    vormaDictTableText(&t, text);
    ASSERT_EQ(text, want);
  }
  std::string text = "x";
  vormaDictTableText(nullptr, text);
  EXPECT_EQ(text, "x");
}

// Walked again and again, a large table is laid out anew in memory between
// the walks: each text is still the chains' pairs, through changes too.
TEST(DictText, ALargeTableReadAgainAndAgain) {
  hash_table t(100);
  for (int i = 0; i < 6000; ++i) t.set(("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
  auto chains = [&] {
    std::string want;
    for (int32_t b = 0; b < t.tablesize(); ++b)
      for (hash_node* n = t.table()[b]; n; n = n->next) {
        if (!want.empty()) want += ' ';
        vormaDictPutItem(want, n->key);
        want += ' ';
        vormaDictPutItem(want, n->value);
      }
    return want;
  };
  for (int round = 0; round < 6; ++round) {
    if (round == 3) t.set("k17", "a value longer than the place it had");
    if (round == 4) t.remove("k4000");
    if (round == 5) t.set("new", "1");
    std::string text;
    vormaDictTableText(&t, text);
    ASSERT_EQ(text, chains()) << round;
  }
  char* v = nullptr;
  ASSERT_EQ(t.get("k17", &v), 1);
  EXPECT_STREQ(v, "a value longer than the place it had");
  EXPECT_EQ(t.get("k4000", &v), 0);
}

// A word that is a copy of the text form made last (as the first pass of a
// script hands variables over) reads as any other text.
class DictTextCopies : public ExprFixture {};

TEST_F(DictTextCopies, ReadAsOtherTexts) {
  const char* fill = "loop i 0 40 {dict set d key$i val$i}; ";
  auto with_fill = [&](const char* rest) { return std::string(fill) + rest; };
  const std::string scripts[] = {
      with_fill("dict get $d key7"),
      with_fill("list [catch {dict get $d none} r] $r"),
      with_fill("list [dict item $d key3] [dict item $d none dflt] [dict item $d KEY3 -nocase]"),
      with_fill("list [dict keys $d key1*] [dict values $d]"),
      with_fill("list [dict remove $d key1 key2] [dict replace $d key1 x new y]"),
      with_fill("list [dict merge $d $d {key1 z}] [dict filter $d key5]"),
      // The copy outlives a change of the table, and the table a change of the copy.
      with_fill("set t $d; dict set d key1 changed; list [dict get $t key1] [dict get $d key1] [dict get $t key2]"),
      with_fill("set t $d; dict unset d key1; list [dict get $t key1] [catch {dict get $d key1}]"),
      with_fill("set t $d; append t { key1 last}; list [dict get $t key1] [dict get $d key1]"),
      with_fill("dict clear d; catch {dict get $d key1} r; set r"),
      // Texts that do not read back as their pairs, and nested ones.
      "loop i 0 40 {dict set d key$i {a\\b}}; dict get $d key3",
      "loop i 0 40 {dict set d {key $i} {v $i}}; list [dict get $d {key 3}] [dict keys $d]",
      "dict set d a {b {c 1}}; loop i 0 40 {dict set d key$i $i}; dict get $d a b c",
      with_fill("proc p {t} {dict get $t key9}; list [p $d] [p $d]"),
  };
  for (const std::string& script : scripts)
    expect_ways_agree({script.c_str()}, {[] {}, [] { vormaDictTextCopies = 0; }}, [] { vormaDictTextCopies = 1; });
}

}  // namespace
