// The store command's process-wide entries: delivery into variables, long
// texts past their stage and the sharing between interpreters.
#include <string>

#include "commands/lang/store.h"
#include "interp_fixture.h"

namespace {

// The entries belong to the process and outlive a test's interpreter, so the store is cleared on
// both sides of each test; otherwise the exact texts expected from list would depend on what ran
// before.
class Store : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    call({"store", "clear"});
  }
  // The clear goes through the interpreter, so it comes before the base class takes that down.
  void TearDown() override {
    call({"store", "clear"});
    ScriptTest::TearDown();
  }
  std::string result() { return ip->result; }
};

// A get that succeeds takes the entry out. Here A is an array and cannot receive the text, so the
// entry, the array and the earlier result must all survive the failure; the plain get at the end
// proves that the entry did.
TEST_F(Store, GetIntoAnArrayKeepsTheEntryAndTheArray) {
  ASSERT_EQ(eval("set A(k) 1; store add n keep; setresult before"), 0);
  EXPECT_EQ(call({"store", "get", "n", "-var", "A"}), 1);
  EXPECT_EQ(message(), "store: Can't store into variable 'A' at level 0 in root\r\n");
  EXPECT_EQ(result(), "before");
  EXPECT_EQ(eval("set A(k)"), 0);
  EXPECT_EQ(result(), "1");
  EXPECT_EQ(call({"store", "get", "n"}), 0);
  EXPECT_EQ(result(), "keep");
}

TEST_F(Store, GetIntoAStackOrThroughALinkToAConstant) {
  ASSERT_EQ(eval("stack create s 2; const c 1; store add n keep"), 0);
  EXPECT_EQ(call({"store", "peek", "n", "-var", "s"}), 1);
  push("p");
  ASSERT_EQ(eval("upvar c l"), 0);
  // The constant is found behind the link, while the message names the link and its own level.
  EXPECT_EQ(call({"store", "get", "n", "-var", "l"}), 1);
  EXPECT_EQ(message(), "store: Can't store into variable 'l' at level 1 in p\r\n");
  pop();
  EXPECT_EQ(var("c"), "1");
  EXPECT_EQ(call({"store", "exists", "n"}), 0);
  EXPECT_EQ(result(), "1");
}

TEST_F(Store, GetIntoALinkWritesItsTarget) {
  ASSERT_EQ(eval("set g old; store add n new"), 0);
  push("p");
  ASSERT_EQ(eval("upvar g l"), 0);
  EXPECT_EQ(call({"store", "get", "n", "-var", "l"}), 0);
  pop();
  EXPECT_EQ(var("g"), "new");
}

TEST_F(Store, AnEntryPastItsStageAnswersItsWholeText) {
  std::string text(1500, 'y');
  // The entry grows in two steps, 700 bytes and then 800, past the size asked for at its first
  // add. Length, peek and list leave it in place, so the final get still finds all 1500.
  ASSERT_EQ(call({"store", "add", "n", text.substr(0, 700), "-size", "10"}), 0);
  ASSERT_EQ(call({"store", "add", "n", text.substr(700)}), 0);
  EXPECT_EQ(call({"store", "length", "n"}), 0);
  EXPECT_EQ(result(), "1500");
  EXPECT_EQ(call({"store", "peek", "n"}), 0);
  EXPECT_EQ(result(), text);
  EXPECT_EQ(call({"store", "list"}), 0);
  EXPECT_EQ(result(), "n 1500");
  EXPECT_EQ(call({"store", "get", "n"}), 0);
  EXPECT_EQ(result(), text);
}

// The boundary case: 1024 bytes in a single add, with neither the last byte lost nor an empty
// answer.
TEST_F(Store, ExactlyOneStageFullIsStillTheWholeText) {
  std::string text(1024, 'z');
  ASSERT_EQ(call({"store", "add", "n", text, "-size", "1"}), 0);
  EXPECT_EQ(call({"store", "length", "n"}), 0);
  EXPECT_EQ(result(), "1024");
  EXPECT_EQ(call({"store", "peek", "n"}), 0);
  EXPECT_EQ(result(), text);
}

TEST_F(Store, AHundredThousandLinesBuildAndComeOutWhole) {
  // Straight to the handler: the console capture of call() would dominate.
  vormaCommandProcType store = queltGetCommand(ip, "store")->proc;
  // The expected text is built alongside: 100000 lines of six fixed bytes each plus 488890 digits
  // make 1088890 bytes.
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    want += line;
    ASSERT_EQ(call_handler(store, {"store", "add", "report", line, "-size", "1024"}), 0);
  }
  EXPECT_EQ(call({"store", "length", "report"}), 0);
  EXPECT_EQ(result(), std::to_string(want.size()));
  EXPECT_EQ(call({"store", "get", "report"}), 0);
  EXPECT_EQ(result(), want);
  // The get above took the entry out, so it no longer exists.
  EXPECT_EQ(call({"store", "exists", "report"}), 0);
  EXPECT_EQ(result(), "0");
}

TEST_F(Store, HugeStageSizesAreClamped) {
  // A stage of gigabytes per entry would be reserved for its whole life.
  for (const char* size : {"99999999999", "2147483647", "-1"}) {
    EXPECT_EQ(call({"store", "add", size, "x", "-size", size}), 0) << size;
  }
  // Each entry is named by its size text and holds one byte, so the list shows that all three
  // sizes were accepted, in the order of the adds.
  EXPECT_EQ(call({"store", "list"}), 0);
  EXPECT_EQ(result(), "99999999999 1 2147483647 1 -1 1");
}

TEST_F(Store, TheStoreIsSharedByEveryInterpreter) {
  ASSERT_EQ(call({"store", "add", "n", "from the first"}), 0);
  vormaInterp* first = ip;
  // Kept so that the global can be put back once the child, which may have replaced it, is gone.
  vormaInterp* saved = _pglobal_interp;
  char name[] = "child";
  char* texts[] = {name};
  vormaInterp* child = queltNewInterp(1, texts);
  vormaAutoexec = 0;
  // call() and result() work on ip, so pointing it at the child sends the next commands there. It
  // has to point back at the first interpreter before the fixture's tear-down.
  ip = child;
  EXPECT_EQ(call({"store", "get", "n"}), 0);
  EXPECT_EQ(result(), "from the first");
  EXPECT_EQ(call({"store", "add", "m", "from the child"}), 0);
  // Frees what the interpreter holds; the object itself came from queltNewInterp and is deleted
  // separately.
  vormaFreeInterp(child);
  delete child;
  ip = first;
  _pglobal_interp = saved;
  EXPECT_EQ(call({"store", "list"}), 0);
  // The child's get took n away for everyone, while the entry it added outlives it: "from the
  // child" is 14 bytes.
  EXPECT_EQ(result(), "m 14");
}

}  // namespace
