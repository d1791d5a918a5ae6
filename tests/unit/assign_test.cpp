// What scripts cannot reach yet: writes through links made by hand, the
// dictionary-result mark, swap over links and
// indexed frames, typed variables read and refused by set, and the field
// list that new hands to the structure constructor.
#include "core/vars/setvar.h"
#include "commands/lang/assign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "core/vars/dicts.h"
#include "commands/lang/dictcmd.h"
#include "core/eval/eval.h"
#include "commands/lang/links.h"
#include "core/vars/options.h"
#include "commands/lang/procs.h"
#include "core/vars/structs.h"
#include "commands/lang/structcmd.h"
#include "incw/containers.h"
#include "incw/hashtable.h"

namespace {

class Assign : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    vormaVerbose = 0;
    vormaRegisterAssignCommands(ip);
    vormaRegisterDictCommands(ip);
  }
  void TearDown() override {
    InterpTest::TearDown();
  }
  // The lambda returns nothing to captured, so the result code comes back through the variable it
  // holds by reference; the text result stays in ip->result for the test to read.
  int eval(const char* script) {
    int code = 0;
    captured([&] { code = queltEval(ip, script); });
    return code;
  }
  std::string message() { return var("::errorMsg"); }
  vormaVar* make(const char* name, const char* value) {
    vormaSetVar(ip, name, value, -1);
    return queltGetVar(ip, name, -1);
  }
  std::string element(const char* array, const char* key) {
    vormaVar* a = queltGetVar(ip, array, -1);
    char* v = nullptr;
    if (!a || !a->table || !a->table->get(key, &v)) return "<none>";
    return v ? v : "";
  }
};

// ---- writes and reads through links ----

TEST_F(Assign, ElementLinkWritesTheElementAndKeepsTheResult) {
  ASSERT_EQ(eval("set a(k) old"), VORMA_OK);
  vormaVar* arr = queltGetVar(ip, "a", -1);
  push("p");
  vormaVar* link = make("l", "old");
  ASSERT_EQ(vormaLinkVar(link, arr), 0);
  // The link itself points at the whole array; the subscript is what narrows it to one element.
  // Without it the write below would not be aimed at k.
  link->subscript = "k";
  ip->result = "kept";
  EXPECT_EQ(vormaSetVarEx(ip, "l", "new", 1), 0);
  EXPECT_EQ(ip->result, "kept");
  EXPECT_EQ(element("::a", "k"), "new");
  // Empty text is expected to land in an element as a pair of braces, not as an empty string.
  EXPECT_EQ(vormaSetVarEx(ip, "l", "", 1), 0);
  EXPECT_EQ(element("::a", "k"), "{}");
}

TEST_F(Assign, WriteFollowsAChainOfLinks) {
  vormaVar* a = make("a", "1");
  vormaVar* b = make("b", "1");
  vormaVar* c = make("c", "1");
  ASSERT_EQ(vormaLinkVar(b, a), 0);
  ASSERT_EQ(vormaLinkVar(c, b), 0);
  // The write starts two links away from the variable that holds the value: c leads to b and b to
  // a. Reading a and b afterwards shows that the value reached the end and that the middle link
  // agrees.
  EXPECT_EQ(eval("set c 5"), VORMA_OK);
  EXPECT_EQ(ip->result, "5");
  EXPECT_EQ(var("a"), "5");
  EXPECT_EQ(var("b"), "5");
}

TEST_F(Assign, WritersRefuseALinkThatReachesAConstant) {
  ASSERT_EQ(vormaCreateConst(ip, "k", "1", 0, 0), 0);
  vormaVar* mid = make("mid", "1");
  vormaVar* l = make("l", "1");
  // The constant sits behind two links, l to mid to k, so a check of just the first target would
  // let the write through.
  ASSERT_EQ(vormaLinkVar(mid, queltGetVar(ip, "k", -1)), 0);
  ASSERT_EQ(vormaLinkVar(l, mid), 0);
  const char* scripts[] = {"set l 2", "let l = 2", "let l ++", "let l += 1", "set l(1) 2"};
  for (const char* s : scripts) {
    EXPECT_EQ(eval(s), VORMA_ERROR) << s;
    EXPECT_EQ(var("k"), "1") << s;
    EXPECT_NE(message().find("const"), std::string::npos) << s;
  }
}

TEST_F(Assign, LinkReadFromAnotherLevelShowsAnEmptyTargetAsBraces) {
  vormaVar* t = make("t", "");
  vormaVar* l = make("l", "x");
  ASSERT_EQ(vormaLinkVar(l, t), 0);
  // Setting the level by hand makes the link look as if it came from another frame, without
  // pushing one. That difference is what turns the empty value into braces.
  l->level = 5;
  EXPECT_EQ(vormaSetVarEx(ip, "l", nullptr, 1), 0);
  EXPECT_EQ(ip->result, "{}");
}

TEST_F(Assign, CutLinkIsWrittenAsANewVariable) {
  vormaVar* t = make("t", "1");
  push("p");
  vormaVar* l = make("l", "1");
  ASSERT_EQ(vormaLinkVar(l, t), 0);
  // The target was made before the push, so it has to be removed from the global frame and not
  // from the current one.
  vormaRemoveVar(ip->globalframe, t);
  // A cut link reads as a missing variable, but its name can be written again. The count of 1 at
  // the end proves that the write left a single l in the frame, not the dead link beside a new
  // variable.
  EXPECT_EQ(vormaSetVarEx(ip, "l", nullptr, 0), 1);
  EXPECT_EQ(vormaSetVarEx(ip, "l", "fresh", 1), 0);
  EXPECT_EQ(var("l"), "fresh");
  EXPECT_EQ(ip->callframe->varcount, 1);
}

// ---- the dictionary-result mark ----

TEST_F(Assign, MarkFromTheValueMakesADictionary) {
  ASSERT_EQ(eval("set d [dict create a 1 b 2]"), VORMA_OK);
  vormaVar* d = queltGetVar(ip, "d", -1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, VT_DICT);
  EXPECT_EQ(element("d", "a"), "1");
  EXPECT_EQ(element("d", "b"), "2");
  EXPECT_EQ(ip->dictresult, 0);
}

TEST_F(Assign, MarkOfAnEarlierCommandDoesNotCount) {
  // The mark must belong to the command that produced the value being stored. Here it comes from a
  // finished command, so hello has to stay plain text; taken as a dictionary it would be a list
  // with an odd number of words.
  ASSERT_EQ(eval("dict create a 1\nset x hello"), VORMA_OK);
  vormaVar* x = queltGetVar(ip, "x", -1);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->type, VT_AUTO);
  EXPECT_EQ(x->value, "hello");
  // A read spends the mark too.
  ASSERT_EQ(eval("dict create a 1\nset x\nset y {a 1}"), VORMA_OK);
  EXPECT_EQ(queltGetVar(ip, "y", -1)->type, VT_AUTO);
}

TEST_F(Assign, MarkIsSpentByASetThatDoesNothing) {
  // set - leaves the dictionary text as the result; the next set's equal
  // value is its own, not the dict command's.
  ASSERT_EQ(eval("set - [dict create a 1]\nset y {a 1}"), VORMA_OK);
  ASSERT_NE(queltGetVar(ip, "y", -1), nullptr);
  EXPECT_EQ(queltGetVar(ip, "y", -1)->type, VT_AUTO);
  EXPECT_EQ(ip->dictresult, 0);
}

TEST_F(Assign, EmptyDictionaryAndEmptyingAnExistingOne) {
  ASSERT_EQ(eval("set d [dict create a 1]"), VORMA_OK);
  // The table pointer is kept so that the later comparison can show the same table being emptied
  // and used again, not replaced. Links that share the pointer depend on that.
  hash_table* table = queltGetVar(ip, "d", -1)->table;
  ASSERT_EQ(eval("set d [dict create]"), VORMA_OK);
  vormaVar* d = queltGetVar(ip, "d", -1);
  EXPECT_EQ(d->type, VT_DICT);
  EXPECT_EQ(d->value, "<dict>");
  EXPECT_EQ(d->table, table);
  EXPECT_EQ(element("d", "a"), "<none>");
  ASSERT_EQ(eval("set e [dict create]"), VORMA_OK);
  EXPECT_EQ(queltGetVar(ip, "e", -1)->type, VT_DICT);
}

TEST_F(Assign, OddDictionaryValues) {
  // dict itself makes no odd text: a stand-in marks its word.
  vormaRegisterCommand(
      ip, "marked",
      [](vormaInterp* in, int, char** argv, void*) {
        vormaSetResult(in, argv[1], 0);
        in->dictresult = VT_DICT;
        return static_cast<int>(VORMA_OK);
      },
      nullptr, 0);
  // Three words make one full pair and a lone b, hence "3 found, expected 2". A single word that
  // names an existing variable, as v does below, gets a different message.
  EXPECT_EQ(eval("set d [marked {a 1 b}]"), VORMA_ERROR);
  EXPECT_EQ(message(), "set: Mismatched dictionary pairs in 'd' (3 found, expected 2) at level 0 in root\r\n");
  make("v", "1");
  EXPECT_EQ(eval("set d [marked v]"), VORMA_ERROR);
  EXPECT_EQ(message(), "set: Received varname 'v', expected dict list rvalue at level 0 in root\r\n");
}

TEST_F(Assign, PlainWriteDissolvesADictionaryAndItsLinks) {
  ASSERT_EQ(eval("set d [dict create a 1]"), VORMA_OK);
  vormaVar* d = queltGetVar(ip, "d", -1);
  push("p");
  vormaVar* l = make("l", "<dict>");
  ASSERT_EQ(vormaLinkVar(l, d), 0);
  // The link is given the type and the table of its target by hand, so both variables hold the
  // same pointer. A plain write through l has to clear it in both, or one would go on pointing at
  // a table that the other has given up.
  l->type = VT_DICT;
  l->table = d->table;
  ASSERT_EQ(vormaSetVarEx(ip, "l", "plain", 1), 0);
  EXPECT_EQ(d->type, VT_AUTO);
  EXPECT_EQ(d->table, nullptr);
  EXPECT_EQ(l->table, nullptr);
  EXPECT_EQ(d->value, "plain");
  pop();
  ASSERT_EQ(eval("set d [dict create a 1]\nset d text"), VORMA_OK);
  EXPECT_EQ(var("d"), "text");
  EXPECT_EQ(queltGetVar(ip, "d", -1)->table, nullptr);
}

// ---- swap ----

TEST_F(Assign, SwapKeepsAnIndexedFrameRight) {
  // Names found through an index must still lead to the right variable after a swap. Removing v3
  // is the stricter half of the check: with a stale entry, v30 could vanish or v3 could still be
  // found.
  for (int i = 0; i < 40; ++i) make(("v" + std::to_string(i)).c_str(), std::to_string(i).c_str());
  ASSERT_EQ(eval("swap v3 v30"), VORMA_OK);
  EXPECT_EQ(var("v3"), "30");
  EXPECT_EQ(var("v30"), "3");
  vormaRemoveVar(ip->callframe, queltGetVar(ip, "v3", -1));
  EXPECT_EQ(var("v3"), "<none>");
  EXPECT_EQ(var("v30"), "3");
}

TEST_F(Assign, LinksFollowTheSwappedVariable) {
  make("a", "1");
  make("b", "2");
  push("p");
  vormaVar* l = make("l", "1");
  ASSERT_EQ(vormaLinkVar(l, queltGetVar(ip, "::a", -1)), 0);
  // The link goes with the content and not with the name. It stood for ::a holding 1, so after the
  // swap it stands for ::b; the 9 lands there, and ::a keeps the 2 it received.
  ASSERT_EQ(eval("swap ::a ::b"), VORMA_OK);
  ASSERT_EQ(eval("set l 9"), VORMA_OK);
  EXPECT_EQ(var("::b"), "9");
  EXPECT_EQ(var("::a"), "2");
  // Removing what l stands for cuts l: its bookkeeping moved with it.
  vormaRemoveVar(ip->globalframe, queltGetVar(ip, "::b", -1));
  EXPECT_TRUE(vormaIsCutLink(l));
}

TEST_F(Assign, SwapOfALinkWithItsTarget) {
  vormaVar* a = make("a", "1");
  vormaVar* b = make("b", "1");
  ASSERT_EQ(vormaLinkVar(a, b), 0);
  ASSERT_EQ(eval("swap a b"), VORMA_OK);
  // b now is the link and a its target.
  ASSERT_EQ(eval("set b 7"), VORMA_OK);
  EXPECT_EQ(var("a"), "7");
  // A link is recorded at both ends: parent in the link and linkers in the target. After the swap
  // both must have changed sides, with one entry in the list, otherwise a later removal would cut
  // the wrong variable.
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(a->parent, nullptr);
  ASSERT_EQ(a->linkers.size(), 1u);
  EXPECT_EQ(a->linkers[0], b);
}

TEST_F(Assign, SwapRefusesProtectedAndStructureVariables) {
  make("a", "1");
  // The type and protection flags are put on ordinary variables, since swap is expected to refuse
  // by these marks alone. The cases place the refused variable on either side, and the message
  // must name that one.
  make("s", "1")->type = VT_STRUCT;
  make("s.x", "1")->type = VT_FIELD;
  make("st", "1")->is_protected = 1;
  EXPECT_EQ(eval("swap a s"), VORMA_ERROR);
  EXPECT_EQ(message(), "swap: Can't swap struct or struct member 's' at level 0 in 'root'\r\n");
  EXPECT_EQ(eval("swap s.x a"), VORMA_ERROR);
  EXPECT_EQ(message(), "swap: Can't swap struct or struct member 's.x' at level 0 in 'root'\r\n");
  EXPECT_EQ(eval("swap a st"), VORMA_ERROR);
  EXPECT_EQ(message(), "swap: Can't swap protected variable 'st' at level 0 in 'root'\r\n");
  EXPECT_EQ(var("a"), "1");
}

// ---- typed variables ----

void make_struct(vormaInterp* ip, const char* name, int32_t total, std::vector<std::string> fields) {
  // The words are pointers into the strings of fields, which is taken by value so that they are
  // writable and live until the call returns. Changing fields after this loop would leave the
  // pointers dangling.
  std::vector<char*> words;
  for (std::string& f : fields) words.push_back(f.data());
  ASSERT_NE(queltStructCreate(ip, name, total, static_cast<int32_t>(words.size()), words.data(), nullptr), 0u);
}

TEST_F(Assign, TypedVariablesReadAsTheirKind) {
  make_struct(ip, "s", 8, {"x 4", "y 4"});
  vormaRegisterStructCommands(ip);
  ASSERT_EQ(call({"=>", "s.x", "ab"}), VORMA_OK);
  // A variable marked as a pointer reads successfully but with an empty result, so its 99 is not
  // shown. Writing to it is refused, although its type is still the plain 'auto' named in the
  // message.
  make("p", "99")->is_pointer = 1;
  EXPECT_EQ(vormaSetVarEx(ip, "s", nullptr, 1), 0);
  EXPECT_EQ(ip->result, "<struct>");
  EXPECT_EQ(vormaSetVarEx(ip, "p", nullptr, 1), 0);
  EXPECT_EQ(ip->result, "");
  EXPECT_EQ(vormaSetVarEx(ip, "s.x", nullptr, 1), 0);
  EXPECT_EQ(ip->result, "ab");
  EXPECT_EQ(vormaSetVarEx(ip, "p", "1", 1), 1);
  EXPECT_EQ(message(), "set: Variable 'p', object type 'auto' not handled at level 0 in root\r\n");
  EXPECT_EQ(vormaSetVarEx(ip, "s", "1", 1), 1);
  EXPECT_EQ(message(), "set: Variable 's', object type 'struct' not handled at level 0 in root\r\n");
  EXPECT_EQ(vormaSetVarEx(ip, "s(1)", "1", 1), 1);
  EXPECT_EQ(message(), "set: Variable 's' can't store an array at level 0 in root\r\n");
}

TEST_F(Assign, MemberOfAStructureFoundThroughItsRoot) {
  // A link to a structure has no field variables of its own: its members
  // are found through the shared member list.
  vormaRegisterStructCommands(ip);
  vormaRegisterProcCommands(ip);
  vormaRegisterLinkCommands(ip);
  ASSERT_EQ(eval("struct s {m 4}; => s.m hi; proc f {} {upvar s t; set t.m}"), VORMA_OK);
  ASSERT_EQ(eval("f"), VORMA_OK);
  EXPECT_EQ(ip->result, "hi");
  // There is no structure q, so the search through the root has nothing to find and the read
  // fails.
  EXPECT_EQ(vormaSetVarEx(ip, "q.m", nullptr, 1), 1);
}

TEST_F(Assign, QuietFailuresReportNothing) {
  // The old text proves that a quiet failure still empties the result; quiet concerns the message,
  // so ::errorMsg must not even come into being.
  ip->result = "x";
  EXPECT_EQ(vormaSetVarEx(ip, "nope", nullptr, 0), 1);
  EXPECT_EQ(vormaSetVarEx(ip, "a()", "1", 0), 1);
  EXPECT_EQ(var("::errorMsg"), "<none>");
  EXPECT_EQ(ip->result, "");
  EXPECT_EQ(vormaSetVarEx(ip, nullptr, nullptr, 0), 1);
}

TEST_F(Assign, EvaluatorReadsAsSetReads) {
  ASSERT_EQ(eval("set a(\"k k\") v"), VORMA_OK);
  // Quotes in the write and a backslash in the read are two spellings of the same key, "k k", and
  // both must come out alike.
  EXPECT_STREQ(vormaResolveVarRef(ip, "a(k\\ k)"), "v");
  EXPECT_EQ(vormaResolveVarRef(ip, "nope"), nullptr);
  EXPECT_EQ(var("::errorMsg"), "<none>");
}

TEST_F(Assign, FailingExpressionLeavesTheTargets) {
  // The switch is global, so its value is put back at the end. The checks between are EXPECT and
  // not ASSERT, because an early return would skip the restore.
  int32_t autoexec = vormaAutoexec;
  vormaAutoexec = 0;  // a missing command is an error, not a program to run
  make("x", "5");
  EXPECT_NE(eval("let x = {[nosuchcommand]}"), VORMA_OK);
  EXPECT_EQ(var("x"), "5");
  EXPECT_NE(eval("let x += {[nosuchcommand]}"), VORMA_OK);
  EXPECT_EQ(var("x"), "5");
  vormaAutoexec = autoexec;
}

// ---- new ----

TEST_F(Assign, NewBuildsTheFieldListOfTheTemplate) {
  // The total of 16 is larger than the 12 bytes that the two fields take, so the size of n shows
  // that the total was copied and not summed up from the fields.
  make_struct(ip, "t", 16, {"x 4", "y 8"});
  ASSERT_EQ(eval("new t n"), VORMA_OK);
  vormaVar* n = queltGetVar(ip, "n", -1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->type, VT_STRUCT);
  EXPECT_EQ(n->size, 16);
  std::vector<vormaVar*> members;
  ASSERT_TRUE(queltStructMembers(n, members));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]->name, "n.x");
  EXPECT_EQ(members[1]->name, "n.y");
  EXPECT_EQ(members[1]->size, 8);
  // The fields follow each other inside the new block.
  EXPECT_EQ(std::stoll(members[1]->value) - std::stoll(members[0]->value), 4);
  // This variable has the structure type but no members behind it, so new must check more than the
  // type before it uses the source.
  vormaVar* bad = make("b", "1234");
  bad->type = VT_STRUCT;
  EXPECT_EQ(eval("new b m"), VORMA_ERROR);
  EXPECT_EQ(message(), "new: Invalid source struct at level 0 in root\r\n");
}

}  // namespace
