// Stack variables through the stack command: ownership, links, frames and
// the loops whose body changes the stack under them.
#include <string>

#include "core/interp/cmdtable.h"
#include "commands/lang/stackvars.h"
#include "incw/containers.h"
#include "interp_fixture.h"

namespace {

// Tests run stack commands as words through call() or as script text through eval(), then check
// the code, ip->result, message() or the variable itself through find().
class Stacks : public ScriptTest {
 protected:
  std::string result() { return ip->result; }
  // Null once the variable is gone. Fetch it again after a command that may unset the name, as the
  // old pointer no longer counts.
  vormaVar* find(const char* name) { return queltGetVar(ip, name, -1); }
};

TEST_F(Stacks, CreateMakesAnOwnedStackOfTheCapacity) {
  EXPECT_EQ(call({"stack", "create", "s", "7"}), 0);
  EXPECT_EQ(result(), "1");
  vormaVar* v = find("s");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, VT_STACK);
  EXPECT_EQ(v->value, "<stack>");
  EXPECT_EQ(v->changed, 1);
  ASSERT_NE(v->stack, nullptr);
  // size() is the capacity, not the number of items: nothing has been pushed yet and it is already
  // 7.
  EXPECT_EQ(v->stack->size(), 7);
  EXPECT_TRUE(v->stack->owns_strings());
  // A negative capacity is raised, not refused: -4 answers code 0 and gives one slot.
  EXPECT_EQ(call({"stack", "create", "neg", "-4"}), 0);
  EXPECT_EQ(find("neg")->stack->size(), 1);
}

TEST_F(Stacks, TwoBillionSlotsAreABoundNotAnAllocation) {
  // With eight-byte pointers two billion slots would take 16 GB, so create must not reserve them
  // up front.
  ASSERT_EQ(call({"stack", "create", "s", "2000000000"}), 0);
  EXPECT_EQ(call({"stack", "size", "s"}), 0);
  EXPECT_EQ(result(), "2000000000");
  EXPECT_EQ(call({"stack", "push", "s", "a", "b", "c"}), 0);
  EXPECT_EQ(result(), "3");
  // Indexes start at 0: of a, b, c, index 1 is b.
  EXPECT_EQ(call({"stack", "item", "s", "1"}), 0);
  EXPECT_EQ(result(), "b");
}

TEST_F(Stacks, AMillionItemsPushAndListInOrder) {
  ASSERT_EQ(call({"stack", "create", "s", "1000000"}), 0);
  Stack* s = find("s")->stack;
  // One call pushes the words 0 to 999, so 1000 rounds fill the million slots exactly.
  std::vector<std::string> words = {"stack", "push", "s"};
  for (int i = 0; i < 1000; ++i) words.push_back(std::to_string(i));
  for (int round = 0; round < 1000; ++round) ASSERT_EQ(call(words), 0);
  EXPECT_EQ(result(), "1000000");
  // The stack is full, so the next push fails; the count below shows that none of its 1000 words
  // stayed.
  EXPECT_EQ(call(words), 1);
  EXPECT_EQ(result(), "Stack overflow");
  EXPECT_EQ(s->count(), 1000000);
  EXPECT_EQ(call({"stack", "listr", "s"}), 0);
  EXPECT_EQ(result().substr(0, 8), "0 1 2 3 ");
  // The numbers 0 to 999 have 10 + 180 + 2700 = 2890 digits; with a blank after each that is 3890
  // bytes a round, less the one blank missing at the very end.
  EXPECT_EQ(result().size(), size_t(1000) * 3890 - 1);
  EXPECT_EQ(call({"stack", "pop", "s"}), 0);
  EXPECT_EQ(result(), "999");
}

// The loop has to notice after the body that its stack is gone: n stays 1 although three items
// were pushed, and the command still answers 0.
TEST_F(Stacks, ABodyThatUnsetsItsStackEndsTheLoop) {
  ASSERT_EQ(eval("stack create s 5; stack push s a b c; set n 0"), 0);
  EXPECT_EQ(call({"stack", "foreach", "s", "v", "set n [+ $n 1]; stack unset s"}), 0);
  EXPECT_EQ(var("n"), "1");
  EXPECT_EQ(find("s"), nullptr);
}

// The name holds a stack again when the body returns, so a test by name alone would carry on into
// x y z. That seen is just "a" shows the loop ends with the stack it began on.
TEST_F(Stacks, ABodyThatReplacesItsStackEndsTheLoop) {
  ASSERT_EQ(eval("stack create s 5; stack push s a b c; set seen {}"), 0);
  EXPECT_EQ(call({"stack", "foreach", "s", "v", "set seen $seen$v; stack unset s; stack create s 9; stack push s x y z"}),
            0);
  EXPECT_EQ(var("seen"), "a");
  EXPECT_EQ(find("s")->stack->size(), 9);
}

// With -r the loop runs from the top down, and each pop removes the item just visited, so nothing
// is lost. In the second part the clear empties the stack in the first round, yet the loop still
// makes its three rounds and hands out empty texts for b and c.
TEST_F(Stacks, ABodyThatPopsSeesEmptyTextsForTheLostSlots) {
  ASSERT_EQ(eval("stack create s 5; stack push s a b c; set seen {}"), 0);
  EXPECT_EQ(call({"stack", "foreach", "s", "v", "set seen \"$seen<$v>\"; stack pop s", "-r"}), 0);
  EXPECT_EQ(var("seen"), "<c><b><a>");
  ASSERT_EQ(eval("stack push s a b c; set seen {}"), 0);
  EXPECT_EQ(call({"stack", "foreach", "s", "v", "set seen \"$seen<$v>\"; stack clear s"}), 0);
  EXPECT_EQ(var("seen"), "<a><><>");
}

// The loop fails at its first assignment, before the body runs: ran stays 0 and k keeps its value.
TEST_F(Stacks, AConstantLoopVariableIsRefused) {
  ASSERT_EQ(eval("stack create s 5; stack push s a b; const k 1; set ran 0"), 0);
  EXPECT_EQ(call({"stack", "foreach", "s", "k", "set ran 1"}), 1);
  EXPECT_EQ(message(), "stack foreach: Failed to set 'k' at level 0 in root\r\n");
  EXPECT_EQ(var("k"), "1");
  EXPECT_EQ(var("ran"), "0");
}

// The push through t lands in s, which then counts 2. Create refuses t because the link already
// takes the name, and unset removes just the link: back in the root frame s still holds the very
// same Stack.
TEST_F(Stacks, ALinkActsOnItsTargetAndFreesNothing) {
  ASSERT_EQ(eval("stack create s 3; stack push s a"), 0);
  Stack* owned = find("s")->stack;
  push("p");
  ASSERT_EQ(eval("upvar s t"), 0);
  EXPECT_EQ(call({"stack", "push", "t", "b"}), 0);
  EXPECT_EQ(call({"stack", "create", "t", "4"}), 1);
  EXPECT_EQ(message(), "stack create: Variable 't' already exists at level 1 in p\r\n");
  EXPECT_EQ(call({"stack", "unset", "t"}), 0);
  EXPECT_EQ(find("t"), nullptr);
  pop();
  vormaVar* s = find("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, VT_STACK);
  EXPECT_EQ(s->stack, owned);
  EXPECT_EQ(owned->count(), 2);
}

TEST_F(Stacks, ALocalStackGoesWithItsFrame) {
  // The sanitizer build sees a Stack or text the frame forgets.
  push("p");
  ASSERT_EQ(eval("stack create l 4; stack push l a b c"), 0);
  pop();
  EXPECT_EQ(find("l"), nullptr);
}

// The type alone does not prove that a Stack is there, so count must test the pointer before it
// uses it. Unset must still work on such a variable, or its name would stay taken.
TEST_F(Stacks, AStackWithoutItsStackIsNotInitialisedUntilUnset) {
  ASSERT_EQ(eval("set half {}"), 0);
  find("half")->type = VT_STACK;  // as a creation that ran out of memory leaves it
  EXPECT_EQ(call({"stack", "count", "half"}), 1);
  EXPECT_EQ(result(), "0");
  EXPECT_EQ(message(), "stack count: Stack 'half' not initialised at level 0 in root\r\n");
  EXPECT_EQ(call({"stack", "unset", "half"}), 0);
  EXPECT_EQ(result(), "1");
  EXPECT_EQ(find("half"), nullptr);
}

TEST_F(Stacks, AStackThatUnsetKeepsStaysAStack) {
  // The catch lets the script go on should static fail at this level; the next line checks that
  // the protection was set all the same.
  ASSERT_EQ(eval("stack create s 3; stack push s a; catch {static s}"), 0);
  ASSERT_TRUE(find("s")->is_protected);
  EXPECT_EQ(call({"stack", "unset", "s"}), 1);
  EXPECT_EQ(result(), "0");
  // The direct call is refused too. The Stack must not be freed before the refusal is known, or
  // the variable would be left with its type and no items.
  EXPECT_EQ(vormaStackUnset(ip, "s"), 0);
  vormaVar* s = find("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, VT_STACK);
  ASSERT_NE(s->stack, nullptr);
  EXPECT_EQ(call({"stack", "list", "s"}), 0);
  EXPECT_EQ(result(), "a");
}

// The interpreter already has the command, so registering the name again must change neither its
// handler nor the size of the table.
TEST_F(Stacks, TheSecondRegistrationAnswers8AndKeepsTheCommand) {
  vormaCommand* before = queltGetCommand(ip, "stack");
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->proc, &vormaCommandStack);
  size_t n = ip->commands.size();
  EXPECT_EQ(vormaRegisterCommand(ip, "stack", vormaCommandStack, nullptr, 0), VORMA_DEFINED);
  EXPECT_EQ(ip->commands.size(), n);
}

}  // namespace
