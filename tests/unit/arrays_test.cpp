// Array elements by name and key: making arrays, constant and case-blind
// arrays, element references and their resolution, arrays reached through
// links across frames (and after the target is gone), and the backslash
// escapes with their round trip.
#include "core/vars/arrays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "quelt/startup.h"
#include "incw/hashtable.h"

namespace {

// Reads are wrapped so that a failure comes back as a marker text, which lets the tables below
// compare success and failure with one string check. The helpers act in the current frame unless a
// name starts with "::".
class Arrays : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    vormaVerbose = 0;
  }
  std::string message() { return var("::errorMsg"); }
  // Tests empty the message before a step that should fail, so that text left by an earlier
  // failure cannot satisfy the check.
  void clear_message() { vormaSetVar(ip, "::errorMsg", "", -1); }
  // The element's text, or "<none>" when the read answers 0.
  std::string element(const char* name, const char* key, uint16_t nocase = 0) {
    const char* v = nullptr;
    if (!queltArrayGet(ip, name, key, &v, nocase)) {
      EXPECT_EQ(v, nullptr);
      return "<none>";
    }
    // Turning the pointer into a std::string copies the text, so the answer stays usable after
    // later writes to the array.
    return v;
  }
  std::string element_ref(const char* ref) {
    const char* v = nullptr;
    return queltArrayGetRef(ip, ref, &v, 0) ? std::string(v) : "<none>";
  }
  std::string resolved(const char* ref) {
    // The resolver hands over an allocated text that the caller must free. A null answer is kept
    // apart from an empty one by the "<null>" marker, and freeing null does nothing.
    char* r = queltResolveArrayRef(ip, ref);
    std::string s = r ? r : "<null>";
    std::free(r);
    return s;
  }
  // A link named name in the current frame to target.
  vormaVar* link(const char* name, vormaVar* target) {
    // The link goes into whichever frame is current, so a test that wants it inside a procedure
    // has to push the frame first.
    vormaVar* l = vormaNewVar(ip->callframe, name, "");
    EXPECT_EQ(vormaLinkVar(l, target), 0);
    return l;
  }
  vormaVar* global(const char* name) { return vormaFindVarInFrame(ip->globalframe, name); }
  // A plain global t, and l(k) = v set through a link l from a procedure's
  // frame; answers the link.
  vormaVar* array_through_link(uint8_t nocase) {
    // The order matters: t is set before the push and so lands in the global frame, while the link
    // is made after it and lands in p. The frame is still pushed on return, so the caller decides
    // when the link goes away.
    vormaSetVar(ip, "t", "old", -1);
    push("p");
    vormaVar* l = link("l", global("t"));
    EXPECT_EQ(queltArraySet(ip, "l", "k", "v", -1, 0, nocase), 0);
    return l;
  }
};

// A table row: a text and what it should give.
struct TextCase {
  const char* in;
  const char* out;
};

// Takes over the allocated text, copies it and frees it, so the escape functions can be called
// inside a comparison without leaking.
std::string taken(char* text) {
  std::string s = text ? text : "<null>";
  std::free(text);
  return s;
}

TEST_F(Arrays, SettingMakesAnArray) {
  struct Case {
    const char* name;
    const char* before;  // a plain value first, or null for a new name
    const char* value;
    const char* stored;
  };
  const Case cases[] = {
      {"fresh", nullptr, "v", "v"},
      {"plain", "old text", "v", "v"},  // the old value is lost
      {"empty", nullptr, "", ""},
      {"nullvalue", "xyz", nullptr, ""},
  };
  for (const Case& c : cases) {
    // The count of 3 cuts "old text" to "old" and leaves a size on the variable. Once it is an
    // array that size must read 0, as checked below.
    if (c.before) vormaSetVarBytes(ip, c.name, c.before, 3);  // a byte count that must not outlive it
    ASSERT_EQ(queltArraySet(ip, c.name, "k", c.value, -1, 0, 0), 0) << c.name;
    vormaVar* v = queltGetVar(ip, c.name, -1);
    ASSERT_NE(v, nullptr);
    // The variable's own text becomes a fixed placeholder, while the elements live in the table.
    EXPECT_EQ(v->value, "<array>") << c.name;
    EXPECT_EQ(v->type, VT_ARRAY) << c.name;
    EXPECT_EQ(v->size, 0) << c.name;
    EXPECT_EQ(v->changed, 1) << c.name;
    EXPECT_EQ(element(c.name, "k"), c.stored) << c.name;
    EXPECT_EQ(element(c.name, "other"), "<none>") << c.name;
  }
  // Further elements and a replaced one go into the same table.
  hash_table* table = queltGetVar(ip, "fresh", -1)->table;
  EXPECT_EQ(queltArraySet(ip, "fresh", "k2", "w", -1, 0, 0), 0);
  EXPECT_EQ(queltArraySet(ip, "fresh", "k", "v2", -1, 0, 0), 0);
  EXPECT_EQ(queltGetVar(ip, "fresh", -1)->table, table);
  EXPECT_EQ(table->count(), 2);
  EXPECT_EQ(element("fresh", "k"), "v2");

  // Flags come with the making call; "::" makes the global array from a procedure.
  push("p");
  // The last two arguments are the protected flag and the case-blind flag, in that order. Both are
  // set here, so the read with "K" below finds the key "k".
  ASSERT_EQ(queltArraySet(ip, "::g", "k", "v", -1, 1, 1), 0);
  EXPECT_EQ(vormaFindVarInFrame(ip->callframe, "g"), nullptr);
  ASSERT_NE(global("g"), nullptr);
  EXPECT_EQ(global("g")->is_protected, 1);
  EXPECT_EQ(global("g")->ignore_case, 1);
  EXPECT_EQ(element("::g", "K"), "v");
  EXPECT_EQ(element("$::g", "k"), "v");

  // A name or key that is null or empty is refused with 1, and so is "::" with no name behind it.
  for (auto [name, key] : {std::pair<const char*, const char*>{"", "k"}, {"a", ""}, {nullptr, "k"}, {"a", nullptr},
                           {"::", "k"}})
    EXPECT_EQ(queltArraySet(ip, name, key, "v", -1, 0, 0), 1);
  // Two of the refused calls used the name a with a bad key. The refusal has to come before the
  // variable is made, or an empty array would be left behind.
  EXPECT_EQ(vormaVarExists(ip, "a"), 0);
}

TEST_F(Arrays, TypedVariablesWithoutATableRefuse) {
  vormaVar* s = vormaNewVar(ip->callframe, "s", "1234");
  // The type is set by hand on a variable that has no table. The write must refuse instead of
  // turning it into an array, and the old text must survive.
  s->type = VT_STRUCT;
  EXPECT_EQ(queltArraySet(ip, "s", "k", "v", -1, 0, 0), 1);
  EXPECT_EQ(s->value, "1234");
  EXPECT_EQ(s->table, nullptr);
  EXPECT_EQ(element("s", "k"), "<none>");
}

TEST_F(Arrays, ValueMayLiveInTheVariableItRewrites) {
  vormaSetVar(ip, "x", "keep me", -1);
  // The value argument points into the text of x, which this same call replaces with "<array>".
  // The text has to be saved before the variable is changed, or the element would get the
  // placeholder or freed memory.
  ASSERT_EQ(queltArraySet(ip, "x", "k", queltGetVar(ip, "x", -1)->value.c_str(), -1, 0, 0), 0);
  EXPECT_EQ(element("x", "k"), "keep me");
  const char* inside = nullptr;
  ASSERT_TRUE(queltArrayGet(ip, "x", "k", &inside, 0));
  // The same hazard one level down: the new value is the stored element itself, so freeing the old
  // one before copying would lose it.
  ASSERT_EQ(queltArraySet(ip, "x", "k", inside, -1, 0, 0), 0);
  EXPECT_EQ(element("x", "k"), "keep me");
}

TEST_F(Arrays, ReadsAnswerZeroForWhatIsNoElement) {
  queltArraySet(ip, "a", "k", "v", -1, 0, 0);
  queltArraySet(ip, "a", "b(c)", "nested", -1, 0, 0);
  vormaSetVar(ip, "p", "plain", -1);
  // Parentheses nest, so a(b(c)) has the key b(c), and text after the closing one is ignored. A
  // missing name, an empty key or an unclosed parenthesis gives no element.
  const TextCase cases[] = {
      {"a(k)", "v"},        {"$a(k)", "v"},       {"a(k)tail", "v"},   {"a(b(c))", "nested"},
      {"a(K)", "<none>"},   {"a()", "<none>"},    {"(k)", "<none>"},   {"a(k", "<none>"},
      {"a", "<none>"},      {"p(k)", "<none>"},   {"nosuch(k)", "<none>"}, {"", "<none>"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(element_ref(c.in), c.out) << c.in;
  EXPECT_EQ(element("p", "k"), "<none>");
  EXPECT_EQ(element("nosuch", "k"), "<none>");
  EXPECT_EQ(element("a", ""), "<none>");
  // The pointer starts out non-null to show that a failed read resets it, so callers never see an
  // old value.
  const char* v = "stale";
  EXPECT_EQ(queltArrayGetRef(ip, nullptr, &v, 0), 0);
  EXPECT_EQ(v, nullptr);
  // Only the current frame counts without "::".
  push("p");
  EXPECT_EQ(element("a", "k"), "<none>");
  EXPECT_EQ(element("::a", "k"), "v");
}

TEST_F(Arrays, ElementReferenceShapes) {
  struct Case {
    const char* ref;
    int32_t rc;
    const char* name;  // where the value went
    const char* key;
  };
  // Writing follows the same shapes as reading: for r(n(1))x the key is n(1) and the trailing x is
  // dropped. Malformed references return 1 and leave a message.
  const Case cases[] = {
      {"r(k)", 0, "r", "k"},
      {"$r(two words)", 0, "r", "two words"},
      {"r(n(1))x", 0, "r", "n(1)"},
      {"(k)", 1, nullptr, nullptr},
      {"r", 1, nullptr, nullptr},
      {"r()", 1, nullptr, nullptr},
      {"r(k", 1, nullptr, nullptr},
      {"", 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    clear_message();
    EXPECT_EQ(queltArraySetRef(ip, c.ref, "val", -1, 0, 0), c.rc) << c.ref;
    if (c.rc) {
      EXPECT_EQ(message(), "array: Error in set array at level 0 in root\r\n") << c.ref;
    } else {
      EXPECT_EQ(element(c.name, c.key), "val") << c.ref;
    }
  }
  // Finding the variable needs just the name in front of the parenthesis, so r(unclosed still
  // finds r, although reading or writing such a reference fails.
  const TextCase finds[] = {{"r(k)", "r"}, {"$r(k)", "r"}, {"r(unclosed", "r"}, {"(k)", nullptr},
                        {"r", nullptr}, {"nosuch(k)", nullptr}};
  for (const TextCase& f : finds) {
    vormaVar* v = queltArrayFindVar(ip, f.in);
    if (f.out) {
      ASSERT_NE(v, nullptr) << f.in;
      EXPECT_EQ(v->name, f.out);
    } else {
      EXPECT_EQ(v, nullptr) << f.in;
    }
  }
}

TEST_F(Arrays, ConstantArraysRefuseWrites) {
  queltArraySet(ip, "c", "k", "1", -1, 0, 0);
  ASSERT_EQ(vormaSetConst(ip, "c"), 0);
  vormaVar* c = queltGetVar(ip, "c", -1);
  push("worker");
  // The link is made after the array became constant and carries no constant flag of its own, so a
  // refusal through it has to come from the target.
  link("l", c);
  struct Case {
    const char* how;
    std::function<int32_t()> write;
    const char* msg;
  };
  // The message shows the name as the caller wrote it, ::c or l, with the caller's level and frame
  // and not those of the array.
  const std::vector<Case> cases = {
      {"global name", [&] { return queltArraySet(ip, "::c", "k", "2", -1, 0, 0); },
       "Can't assign to const array '::c' at level 1 in worker\r\n"},
      {"new key", [&] { return queltArraySet(ip, "::c", "new", "2", -1, 0, 0); },
       "Can't assign to const array '::c' at level 1 in worker\r\n"},
      {"reference", [&] { return queltArraySetRef(ip, "::c(k)", "2", -1, 0, 0); },
       "Can't assign to const array '::c' at level 1 in worker\r\n"},
      {"link", [&] { return queltArraySet(ip, "l", "k", "2", -1, 0, 0); },
       "Can't assign to const array 'l' at level 1 in worker\r\n"},
  };
  auto refused_all = [&](const char* when) {
    for (const Case& k : cases) {
      clear_message();
      EXPECT_EQ(k.write(), 1) << when << ": " << k.how;
      EXPECT_EQ(message(), k.msg) << when << ": " << k.how;
    }
    EXPECT_EQ(element("::c", "k"), "1") << when;
    // The count proves that the refused write of the key "new" did not slip an entry into the
    // table before failing.
    EXPECT_EQ(c->table->count(), 1) << when;
  };
  refused_all("constant");
  // Clearing the link's flags does not lift the array's.
  EXPECT_EQ(vormaClearConst(ip, "l"), 0);
  refused_all("link cleared");
  EXPECT_EQ(vormaClearConst(ip, "::c"), 0);
  EXPECT_EQ(queltArraySet(ip, "l", "k", "3", -1, 0, 0), 0);
  EXPECT_EQ(element("::c", "k"), "3");
  // A constant flag on the link alone refuses writes through it.
  EXPECT_EQ(vormaSetConst(ip, "l"), 0);
  EXPECT_EQ(queltArraySet(ip, "l", "k", "4", -1, 0, 0), 1);
  // The flag on the link does not spread to the array, so the same element can still be written by
  // its global name.
  EXPECT_EQ(queltArraySet(ip, "::c", "k", "5", -1, 0, 0), 0);

  for (const char* name : {"", "nosuch"}) {
    EXPECT_EQ(vormaSetConst(ip, name), 1) << name;
    EXPECT_EQ(vormaClearConst(ip, name), 1) << name;
  }
  EXPECT_EQ(vormaSetConst(ip, nullptr), 1);
}

TEST_F(Arrays, StartUpArraysAreConstantAndCaseBlind) {
  // The environment is read during vormaSetStartupVars, so the variable must be set before that
  // call. It is removed right after, and the array must still hold its text.
  setenv("QUELT_ARRAYS_TEST", "a$b", 1);
  std::string prog = "x", script = "script.q", arg = "C:\\dir";
  char* texts[] = {prog.data(), script.data(), arg.data()};
  // The first text is the program and is left out, so argv(0) is the script and argv(1) its first
  // argument.
  vormaSetStartupVars(ip, 3, texts);
  unsetenv("QUELT_ARRAYS_TEST");
  // Values are stored escaped: a$b is kept as a\$b, and the single backslash in C:\dir is doubled.
  EXPECT_EQ(element("env", "QUELT_ARRAYS_TEST"), "a\\$b");
  EXPECT_EQ(element("env", "quelt_arrays_test"), "a\\$b");
  EXPECT_EQ(element("env", "Quelt_Arrays_Test"), "a\\$b");
  const char* upper = nullptr;
  const char* lower = nullptr;
  ASSERT_TRUE(queltArrayGet(ip, "env", "PATH", &upper, 0));
  ASSERT_TRUE(queltArrayGet(ip, "env", "path", &lower, 0));
  // Equal pointers mean that both spellings reach one stored entry, not two copies with the same
  // text.
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(element("argv", "0"), "script.q");
  EXPECT_EQ(element("argv", "1"), "C:\\\\dir");
  for (const char* name : {"env", "argv"}) {
    vormaVar* v = queltGetVar(ip, name, -1);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->is_constant, 1) << name;
    EXPECT_EQ(v->is_protected, 1) << name;
    EXPECT_EQ(v->ignore_case, 1) << name;
    clear_message();
    EXPECT_EQ(queltArraySet(ip, name, "PATH", "x", -1, 0, 0), 1) << name;
    EXPECT_EQ(message(), std::string("Can't assign to const array '") + name + "' at level 0 in root\r\n");
  }
  EXPECT_EQ(element("env", "QUELT_ARRAYS_TEST"), "a\\$b");
}

TEST_F(Arrays, CaseBlindArrays) {
  queltArraySet(ip, "blind", "Key", "1", -1, 0, 1);
  queltArraySet(ip, "exact", "Key", "2", -1, 0, 0);
  struct Case {
    const char* name;
    const char* key;
    uint16_t nocase;
    const char* value;
  };
  // An array made case-blind stays so even when the read passes 0. For an exact array the flag of
  // the read decides, so kEY finds Key just with 1.
  const Case cases[] = {
      {"blind", "Key", 0, "1"}, {"blind", "KEY", 0, "1"}, {"blind", "key", 1, "1"}, {"blind", "kez", 0, "<none>"},
      {"exact", "Key", 0, "2"}, {"exact", "KEY", 0, "<none>"}, {"exact", "kEY", 1, "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(element(c.name, c.key, c.nocase), c.value) << c.name << " " << c.key;
  EXPECT_EQ(resolved("$blind(KEY)"), "1");

  // The switch must also cover elements stored earlier: Key went in while the array was exact, and
  // KEY has to find it afterwards.
  EXPECT_EQ(queltArraySetNocase(ip, "exact"), 0);
  EXPECT_EQ(queltGetVar(ip, "exact", -1)->ignore_case, 1);
  EXPECT_EQ(element("exact", "KEY"), "2");
  vormaSetVar(ip, "p", "plain", -1);
  for (const char* name : {"p", "nosuch", ""}) EXPECT_EQ(queltArraySetNocase(ip, name), 1) << name;
  EXPECT_EQ(queltGetVar(ip, "p", -1)->ignore_case, 0);
}

TEST_F(Arrays, ResolvesReferences) {
  queltArraySet(ip, "a", "3", "three", -1, 0, 0);
  queltArraySet(ip, "a", "k", "kv", -1, 0, 0);
  queltArraySet(ip, "a", "e", "", -1, 0, 0);
  queltArraySet(ip, "b", "1", "3", -1, 0, 0);
  vormaSetVar(ip, "i", "3", -1);
  vormaSetVar(ip, "n", "a", -1);
  vormaSetVar(ip, "p", "pv", -1);
  vormaSetVar(ip, "blank", "", -1);
  // The index is resolved first and then used as the key. In $a($b(1)) the inner part gives 3, and
  // a(3) gives three. Blanks and quotes around an index are dropped, and ${n} supplies the array's
  // name from the value of n. An element holding empty text answers null, like a missing one, and
  // a bare $a gives the array's name and not its placeholder.
  const TextCase cases[] = {
      {"$a($i)", "three"},
      {"$a(3)", "three"},
      {"$a( 3\t)", "three"},
      {"$a(\"3\")", "three"},
      {"$a($b(1))", "three"},
      {"$a(${i})", "three"},
      {"${n}(3)", "three"},
      {"${n}(${i})", "three"},
      {"$a(3)ignored", "three"},
      {"${}(3)", "<null>"},
      {"${nosuch}(3)", "<null>"},
      {"${blank}(3)", "<null>"},
      {"${n(3)", "<null>"},
      {"$a()", "<null>"},
      {"$a(3", "<null>"},
      {"$a(zz)", "<null>"},
      {"$a(e)", "<null>"},
      {"$a($b(9))", "<null>"},
      {"a(3)", "<null>"},
      {"", "<null>"},
      {"$p", "pv"},
      {"$a", "a"},
      {"${n}", "a"},
      {"${p}", "pv"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(resolved(c.in), c.out) << c.in;
  EXPECT_EQ(queltResolveArrayRef(ip, nullptr), nullptr);

  clear_message();
  // An unknown plain name comes back as its own text, yet a message is still left.
  EXPECT_EQ(resolved("$missing"), "missing");
  EXPECT_EQ(message(), "array: 'missing' not found in the current scope at level 0 in root\r\n");
  push("p");
  clear_message();
  // From inside p neither a nor i is visible without "::". The message names i, the variable in
  // the index.
  EXPECT_EQ(resolved("$a($i)"), "<null>");
  EXPECT_EQ(message(), "array: 'i' not found in the current scope at level 1 in p\r\n");
}

TEST_F(Arrays, DeepReferenceNestingGivesNothing) {
  queltArraySet(ip, "x", "1", "1", -1, 0, 0);
  auto nested = [](int depth) {
    std::string r = "1";
    // Each step wraps the text once more, so depth 2 gives $x($x(1)). As x(1) holds 1, every level
    // yields the index for the next, and any depth within the limit ends in 1.
    for (int d = 0; d < depth; ++d) r = "$x(" + r + ")";
    return r;
  };
  EXPECT_EQ(resolved(nested(50).c_str()), "1");
  // Resolution recurses once per level, so past a depth limit it gives up with null instead of
  // using up the stack.
  EXPECT_EQ(resolved(nested(2000).c_str()), "<null>");
  EXPECT_EQ(resolved(nested(3).c_str()), "1");  // the depth count is back to zero
}

TEST_F(Arrays, ArrayMadeThroughALinkLivesInTheTarget) {
  vormaVar* l = array_through_link(1);
  vormaVar* t = global("t");
  EXPECT_EQ(t->type, VT_ARRAY);
  EXPECT_EQ(t->value, "<array>");
  EXPECT_EQ(t->ignore_case, 1);
  ASSERT_NE(t->table, nullptr);
  EXPECT_EQ(l->table, nullptr);  // the link holds no table of its own
  // The link takes on the array type but keeps its parent, so each access still goes through the
  // target's table.
  EXPECT_EQ(l->type, VT_ARRAY);
  EXPECT_EQ(l->parent, t);
  const char* via_link = nullptr;
  const char* via_target = nullptr;
  ASSERT_TRUE(queltArrayGet(ip, "l", "k", &via_link, 0));
  ASSERT_TRUE(queltArrayGet(ip, "::t", "K", &via_target, 0));
  // The pointers match because both names reach the same stored text. The capital K works since
  // the case-blind flag was set on the target.
  EXPECT_EQ(via_link, via_target);
  EXPECT_STREQ(via_link, "v");
  EXPECT_EQ(element_ref("$l(k)"), "v");
  EXPECT_EQ(resolved("$l(k)"), "v");
  // The lookup answers the link itself, not the variable it stands for, so a caller must follow
  // the parent to get at the table.
  EXPECT_EQ(queltArrayFindVar(ip, "l(k)"), l);
  EXPECT_EQ(queltArraySetNocase(ip, "l"), 0);

  EXPECT_EQ(queltArraySet(ip, "l", "k2", "w", -1, 0, 0), 0);
  EXPECT_EQ(t->table->count(), 2);
  pop();  // the link goes; the target's table stays whole
  EXPECT_EQ(element("t", "k"), "v");
  EXPECT_EQ(element("t", "k2"), "w");

  // An empty value set while a link makes the array stands as "{}".
  vormaSetVar(ip, "u", "", -1);
  push("q");
  link("m", global("u"));
  // Set directly on a variable, as in the "empty" row of the first test, the same empty value is
  // stored as an empty text.
  ASSERT_EQ(queltArraySet(ip, "m", "k", "", -1, 0, 0), 0);
  EXPECT_EQ(element("::u", "k"), "{}");
}

TEST_F(Arrays, LinkToAnExistingArrayUsesItsTable) {
  queltArraySet(ip, "t", "a", "1", -1, 0, 0);
  vormaVar* t = global("t");
  hash_table* table = t->table;
  push("p1");
  vormaVar* l1 = link("l1", t);  // made before: still a plain link
  // The link does not carry the array type, so the write has to look at the end of the chain to
  // learn that a table exists. Otherwise it would start a second one.
  ASSERT_EQ(l1->type, VT_AUTO);
  ASSERT_EQ(queltArraySet(ip, "l1", "b", "2", -1, 0, 0), 0);
  push("p2");
  vormaVar* l2 = link("l2", l1);
  ASSERT_EQ(queltArraySet(ip, "l2", "c", "3", -1, 0, 0), 0);
  EXPECT_EQ(t->table, table);
  EXPECT_EQ(l1->table, nullptr);
  EXPECT_EQ(l2->table, nullptr);
  // The three keys a, b and c were written by the global name, through one link and through two
  // links, and all ended up in one table.
  EXPECT_EQ(table->count(), 3);
  EXPECT_EQ(element("l2", "a"), "1");
  EXPECT_EQ(element("::t", "c"), "3");
  pop();
  EXPECT_EQ(element("l1", "c"), "3");
  pop();
  EXPECT_EQ(element("t", "b"), "2");

  // Through a chain onto a plain variable: the end of the chain becomes the array.
  vormaSetVar(ip, "plain", "x", -1);
  push("p1");
  vormaVar* m1 = link("m1", global("plain"));
  push("p2");
  link("m2", m1);
  ASSERT_EQ(queltArraySet(ip, "m2", "k", "v", -1, 0, 0), 0);
  EXPECT_EQ(global("plain")->type, VT_ARRAY);
  ASSERT_NE(global("plain")->table, nullptr);
  EXPECT_EQ(m1->table, nullptr);
  EXPECT_EQ(element("m2", "k"), "v");
  EXPECT_EQ(element("::plain", "k"), "v");
}

TEST_F(Arrays, RemovedTargetLeavesTheLinkFindingNothing) {
  vormaVar* l = array_through_link(0);
  // Removing the target must cut the link, since its parent pointer would otherwise lead to freed
  // memory. The reads below then find nothing.
  vormaRemoveVar(ip->globalframe, global("t"));
  EXPECT_EQ(element("l", "k"), "<none>");
  EXPECT_EQ(element_ref("l(k)"), "<none>");
  EXPECT_EQ(resolved("$l(k)"), "<null>");
  EXPECT_EQ(queltArrayFindVar(ip, "l(k)"), nullptr);
  EXPECT_EQ(queltArraySetNocase(ip, "l"), 1);
  // Written again, the name makes an array of its own in this frame.
  ASSERT_EQ(queltArraySet(ip, "l", "k", "new", -1, 0, 0), 0);
  // The old link variable is reused: it stops being a link, takes the level of its frame and gets
  // its own table. The removed global is not brought back.
  EXPECT_EQ(l->is_link, 0);
  EXPECT_EQ(l->level, 1);
  ASSERT_NE(l->table, nullptr);
  EXPECT_EQ(element("l", "k"), "new");
  EXPECT_EQ(element("::t", "k"), "<none>");
}

TEST_F(Arrays, ElementLinkIsNoArray) {
  queltArraySet(ip, "t", "k", "v", -1, 0, 0);
  vormaVar* t = global("t");
  push("p");
  vormaVar* e = link("e", t);
  // With a subscript the link stands for the single element t(k), not for t. Using it as an array
  // must fail and must not touch t's table or flags.
  e->subscript = "k";
  EXPECT_EQ(element("e", "k"), "<none>");
  EXPECT_EQ(queltArraySet(ip, "e", "x", "1", -1, 0, 0), 1);
  EXPECT_EQ(queltArraySetNocase(ip, "e"), 1);
  EXPECT_EQ(t->table->count(), 1);
  EXPECT_EQ(element("::t", "k"), "v");
  EXPECT_EQ(t->ignore_case, 0);
}

TEST_F(Arrays, Escapes) {
  const TextCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"C:\\a\\b", "C:\\\\a\\\\b"},
      {"a[1]", "a\\[1\\]"},
      {"${x} $y", "\\$\\{x\\} \\$y"},
      {"\\n", "\\\\n"},
      {"end\\", "end\\\\"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(taken(vormaEscapeSpecials(c.in)), c.out) << c.in;
    EXPECT_EQ(taken(vormaEscapeListElement(c.in)), c.out) << c.in;
    // Unescaping works in place and returns the same pointer. It needs no extra room because
    // dropping backslashes can just shorten the text.
    std::string back = c.out;
    EXPECT_EQ(vormaUnescapeInPlace(back.data()), back.data());
    EXPECT_STREQ(back.c_str(), c.in);
  }
  // Null is escaped to an allocated empty text, so the caller can free the result in the same way
  // as any other.
  EXPECT_EQ(taken(vormaEscapeSpecials(nullptr)), "");
  EXPECT_EQ(taken(vormaEscapeListElement(nullptr)), "");

  // A backslash before r, n or t gives the control character, before another character it just
  // vanishes, and at the end of the text it stays. Pairs are consumed from the left, so two
  // backslashes and an n become one backslash and an n, not a line break.
  const TextCase unescapes[] = {
      {"a\\rb\\nc\\td", "a\rb\nc\td"},
      {"trailing\\", "trailing\\"},
      {"\\q", "q"},
      {"\\\\", "\\"},
      {"\\\\n", "\\n"},
      {"\\$\\[\\{", "$[{"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const TextCase& c : unescapes) {
    std::string t = c.in;
    vormaUnescapeInPlace(t.data());
    EXPECT_STREQ(t.c_str(), c.out) << c.in;
  }
  EXPECT_EQ(vormaUnescapeInPlace(nullptr), nullptr);
}

TEST(ArrayEscapes, RoundTripForTextsWithoutNul) {
  // The fixed seed makes every run use the same texts, so a failing round number can be
  // reproduced.
  std::mt19937 gen(20240517);
  // The letters r, n and t are included because after a backslash they would turn into control
  // characters. That makes them the likeliest to break the round trip.
  const std::string specials = "\\$[]{}rnt \t\r\n";
  // Bytes start at 1 because a zero would end the C string early. Two of the three pick values
  // choose from the specials, so about two thirds of the characters need care.
  std::uniform_int_distribution<int> len(0, 40), byte(1, 255), pick(0, 2);
  std::uniform_int_distribution<size_t> special(0, specials.size() - 1);
  for (int round = 0; round < 5000; ++round) {
    std::string t;
    for (int n = len(gen); n > 0; --n)
      t += pick(gen) ? specials[special(gen)] : static_cast<char>(byte(gen));
    std::string e = taken(vormaEscapeSpecials(t.c_str()));
    vormaUnescapeInPlace(e.data());
    ASSERT_STREQ(e.c_str(), t.c_str()) << "round " << round;
  }
}

}  // namespace
