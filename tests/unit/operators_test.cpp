// Operator commands called as the evaluator calls them: word-count refusals,
// the refusal of constants and typed variables, writes through links, frame
// levels in the messages, and errors that leave the result and the variable.
#include "core/expr/operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp_fixture.h"
#include "core/vars/arrays.h"

namespace {

// Fixture with an interpreter that knows the operator commands; run calls one with its words, and
// make prepares the variables it works on.
class Operators : public InterpTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines after it already use ip.
    InterpTest::SetUp();
    vormaVerbose = 0;
    vormaRegisterOperators(ip);
  }
  int run(std::vector<std::string> words) { return call(std::move(words)); }
  // Sets the variable and returns the interpreter's own record of it, which the tests need for
  // linking and for reading its changed mark.
  vormaVar* make(const char* name, const char* value) {
    vormaSetVar(ip, name, value, -1);
    return queltGetVar(ip, name, -1);
  }
};

TEST_F(Operators, RegistersAllNames) {
  const char* names[] = {"+",   "-",   "*",   "/",   "**",  ">>",  "<<",  "%",   "&",   "|",   "^",   "&&",
                         "||",  ">",   ">=",  "<",   "<=",  "==",  "!=",  "*=",  "+=",  "-=",  "/=",  "&=",
                         "|=",  "^=",  "eq",  "ne",  "lt",  "gt",  "le",  "ge",  "eqi", "nei", "lti", "gti",
                         "lei", "gei", "eqn", "nen", "~",   "!",   "++",  "+++", "--",  "decr", "incr"};
  for (const char* n : names) EXPECT_NE(queltGetCommand(ip, n), nullptr) << n;
  // The exact count means that a newly registered operator must also be added to the list above.
  EXPECT_EQ(ip->commands.size(), std::size(names));
}

TEST_F(Operators, WrongWordCounts) {
  // The first word is the command itself, so {"+", "1"} has one operand. The comparison rows also
  // show that "-nocase" does not excuse a wrong count.
  const std::vector<std::vector<std::string>> cases = {
      {"+", "1"},          {"<<", "1"},         {">", "1"},          {"eq", "a"},
      {"eq", "a", "b", "c"}, {"eqi", "A", "a", "-nocase"}, {"eqn", "a", "b"}, {"nen", "a", "b", "-nocase"},
      {"!"},               {"!", "1", "2"},     {"~", "1", "-nocase"}, {"+=", "x"},
      {"incr"},            {"+++"},
  };
  for (const auto& words : cases) {
    ip->result = "kept";
    // A wrong word count is answered with VORMA_STOP, not with the VORMA_ERROR that failed
    // operations give, and the earlier result must survive it.
    EXPECT_EQ(run(words), VORMA_STOP) << words[0] << " with " << words.size() << " words";
    EXPECT_EQ(ip->result, "kept") << words[0];
  }
}

TEST_F(Operators, EmptyTextWordsAreNotChanged) {
  std::vector<std::string> words = {"eq", "{}", "\"\""};
  // The handler gets pointers into the strings of words, so that vector must stay unchanged while
  // argv is in use. The closing null is not part of the count of 3.
  std::vector<char*> argv = {words[0].data(), words[1].data(), words[2].data(), nullptr};
  EXPECT_EQ(vormaCommandStrCompare(ip, 3, argv.data(), nullptr), VORMA_OK);
  // Both spellings of empty text compare as equal, yet the caller's words must still hold their
  // braces and quotes afterwards.
  EXPECT_EQ(ip->result, "1");
  EXPECT_STREQ(argv[1], "{}");
  EXPECT_STREQ(argv[2], "\"\"");
}

TEST_F(Operators, RefusesConstantsAndTypedVariables) {
  vormaCreateConst(ip, "c", "5", 0, 0);
  queltArraySet(ip, "arr", "k", "1", -1, 0, 0);
  struct Typed {
    const char* name;
    int32_t type;
    const char* type_name;
  };
  const Typed typed[] = {{"d", VT_DICT, "dictionary"}, {"s", VT_STACK, "stack"},
                         {"st", VT_STRUCT, "struct"},  {"f", VT_FIELD, "field"}};
  for (const Typed& t : typed) {
    make(t.name, "7");
    // Only the type mark changes; the value "7" stays, so a command that ignored the type could
    // count it up to 8.
    vormaSetVarType(ip, t.name, t.type);
  }
  struct Refused {
    const char* name;
    const char* value;
    const char* shown;
  };
  std::vector<Refused> refused = {{"c", "5", "const"}, {"arr", "<array>", "array"}};
  for (const Typed& t : typed) refused.push_back({t.name, "7", t.type_name});
  for (const char* command : {"+=", "|=", "incr", "--", "+++"}) {
    for (const Refused& r : refused) {
      std::vector<std::string> words = {command, r.name};
      // The second character picks out += and |=, which need a right-hand operand. The other three
      // run with the name alone, so that no row fails on its word count.
      if (command[1] == '=') words.push_back("2");
      ip->result = "kept";
      EXPECT_EQ(run(words), VORMA_ERROR) << command << " " << r.name;
      EXPECT_EQ(var(r.name), r.value) << command << " " << r.name;
      EXPECT_EQ(ip->result, "kept");
      // The increments count a structure member in its storage, which this
      // one, with no block behind it, lacks.
      std::string word = command;
      // Only incr and -- take this way for a field; +++ is an increment too but gives the general
      // message below.
      if (std::string(r.shown) == "field" && (word == "incr" || word == "--")) {
        EXPECT_EQ(message(), word + ": Bad rvalue\r\n");
        continue;
      }
      EXPECT_EQ(message(), word + ": Variable '" + r.name + "', object type '" + r.shown +
                               "' not handled at level 0 in root\r\n");
    }
  }
}

TEST_F(Operators, RefusesALinkToAConstant) {
  vormaCreateConst(ip, "c", "5", 0, 0);
  vormaVar* link = make("l", "");
  ASSERT_EQ(vormaLinkVar(link, queltGetVar(ip, "c", -1)), 0);
  EXPECT_EQ(run({"incr", "l"}), VORMA_ERROR);
  EXPECT_EQ(var("c"), "5");
  // The message names the link as it was written, 'l', but the type comes from its target.
  EXPECT_EQ(message(), "incr: Variable 'l', object type 'const' not handled at level 0 in root\r\n");
}

TEST_F(Operators, WritesAlongLinks) {
  // A link carries a copy of its target's value, as upvar makes it.
  vormaVar* target = make("x", "5");
  vormaVar* link = make("y", "5");
  ASSERT_EQ(vormaLinkVar(link, target), 0);
  // Cleared so that the check after the command proves that a write through the link marks the
  // target as changed.
  target->changed = 0;
  EXPECT_EQ(run({"+=", "y", "2"}), VORMA_OK);
  EXPECT_EQ(ip->result, "7");
  EXPECT_EQ(var("x"), "7");
  EXPECT_EQ(target->changed, 1);
  // The steps build on each other: 5 + 2 = 7, then + 3 = 10, then + 1 = 11, each seen in the
  // target.
  EXPECT_EQ(run({"incr", "y", "3"}), VORMA_OK);
  EXPECT_EQ(var("x"), "10");
  EXPECT_EQ(run({"+++", "y"}), VORMA_OK);
  EXPECT_EQ(var("x"), "11");
  EXPECT_EQ(var("y"), "11");
}

TEST_F(Operators, WritesALinkedArrayElement) {
  queltArraySet(ip, "a", "k", "41", -1, 0, 0);
  vormaVar* link = make("e", "41");
  ASSERT_EQ(vormaLinkVar(link, queltGetVar(ip, "a", -1)), 0);
  // The link points at the whole array; the subscript selects the element that is read and written
  // through it.
  link->subscript = "k";
  EXPECT_EQ(run({"incr", "e"}), VORMA_OK);
  const char* element = nullptr;
  ASSERT_TRUE(queltArrayGet(ip, "a", "k", &element, 0));
  EXPECT_STREQ(element, "42");
}

TEST_F(Operators, ConstantArrayElementIsNotStored) {
  queltArraySet(ip, "a", "k", "1", -1, 0, 0);
  vormaSetConst(ip, "a");
  ip->result = "kept";
  EXPECT_EQ(run({"incr", "a(k)"}), VORMA_ERROR);
  // Unlike the refusals of whole variables, which keep the earlier result, a failed store into an
  // element leaves the result empty.
  EXPECT_EQ(ip->result, "");
  const char* element = nullptr;
  ASSERT_TRUE(queltArrayGet(ip, "a", "k", &element, 0));
  EXPECT_STREQ(element, "1");
}

TEST_F(Operators, CurrentFrameAndMessageLevel) {
  make("x", "1");
  push("worker");
  // The x made before push belongs to the root frame, so the plain name finds nothing at level 1,
  // while ::x reaches it.
  EXPECT_EQ(run({"incr", "x"}), VORMA_ERROR);
  EXPECT_EQ(message(), "incr: 'x' is neither scalar or number at level 1 in worker\r\n");
  EXPECT_EQ(run({"incr", "::x"}), VORMA_OK);
  EXPECT_EQ(var("::x"), "2");
  EXPECT_EQ(run({"+=", "x", "4"}), VORMA_OK);  // the word itself: no local appears
  // The root's x is 2 by now, so a sum using it would be 6; the 4 shows that it was not consulted.
  EXPECT_EQ(ip->result, "4");
  EXPECT_EQ(vormaFindVarInFrame(ip->callframe, "x"), nullptr);
  EXPECT_EQ(run({"/", "1", "0"}), VORMA_ERROR);
  EXPECT_EQ(message(), "Integer division by zero (1 / 0) at level 1 in worker\r\n");
}

TEST_F(Operators, FailedAssignmentsLeaveTheVariable) {
  struct Case {
    const char* value;
    std::vector<std::string> words;
    const char* msg;
  };
  const Case cases[] = {
      {"5", {"/=", "x", "0"}, "/=: Division by zero at level 0 in root\r\n"},
      {"5", {"/=", "x", "0.0"}, "/=: Division by zero at level 0 in root\r\n"},
      {"1.5", {"^=", "x", "1"}, "^=: Unhandled float operator at level 0 in root\r\n"},
      {"&z", {"++", "x"}, "++: Unknown type &z at level 0 in root\r\n"},
      {"&z", {"+++", "x"}, "+++: Unknown type &z at level 0 in root\r\n"},
  };
  for (const Case& c : cases) {
    // Sets x anew for each row, since all rows share one interpreter and need their own start
    // value.
    make("x", c.value);
    ip->result = "kept";
    EXPECT_EQ(run(c.words), VORMA_ERROR) << c.words[0];
    // The variable must keep its old text after the failure, so the check for an impossible
    // operation has to come before the store.
    EXPECT_EQ(var("x"), c.value) << c.words[0];
    EXPECT_EQ(ip->result, "kept") << c.words[0];
    EXPECT_EQ(message(), c.msg);
  }
}

}  // namespace
