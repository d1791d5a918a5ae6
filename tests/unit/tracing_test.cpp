// trace and watch: the names they keep, the trace log file (in a fresh
// temporary folder) and the halt of watch trace.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>

#include "interp_fixture.h"
#include "temp_folder.h"

namespace {

// Gives each test a new temporary folder on top of the base fixture, and clears the global log
// switch afterwards so that one test's logging stays out of the next.
class Tracing : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    folder_ = std::make_unique<TempFolder>("quelt-trace");
  }
  void TearDown() override {
    vormaTraceToFile = 0;
    folder_.reset();
    ScriptTest::TearDown();
  }
  std::unique_ptr<TempFolder> folder_;
};

TEST_F(Tracing, AddKeepsOneNameGlobAppendsEveryMatchRemoveStarSwitchesOff) {
  EXPECT_EQ(call({"trace", "list"}), 0);
  EXPECT_EQ(out, "No traces registered\r\n");
  EXPECT_EQ(call({"trace", "add", "set"}), 0);
  EXPECT_EQ(call({"trace", "ADD", "set"}), 0);
  EXPECT_EQ(ip->tracenames, std::vector<std::string>{"set"});
  // The pattern ignores case, and the glob form does not look for duplicates: both spellings add
  // setresult, which makes two entries. An empty pattern adds nothing.
  EXPECT_EQ(call({"trace", "add", "SETRE*", "-glob"}), 0);
  EXPECT_EQ(call({"trace", "add", "setre*", "-glob"}), 0);
  EXPECT_EQ(call({"trace", "add", "", "-glob"}), 0);
  EXPECT_EQ(call({"trace", "list"}), 0);
  EXPECT_EQ(out, "trace 0: 'set'\r\ntrace 1: 'setresult'\r\ntrace 2: 'setresult'\r\n");
  EXPECT_EQ(call({"trace", "remove", "set"}), 0);
  // Two setresult entries are left, so tracing stays on until the star empties the list.
  EXPECT_EQ(ip->trace_on, 1);
  EXPECT_EQ(call({"trace", "remove", "*"}), 0);
  EXPECT_EQ(ip->trace_on, 0);
  EXPECT_TRUE(ip->tracenames.empty());
  EXPECT_EQ(call({"trace", "add"}), 6);
  EXPECT_EQ(call({"trace", "frob", "x"}), 0);
  EXPECT_EQ(message(), "trace: Use trace add or trace remove at level 0 in root\r\n");
}

TEST_F(Tracing, TheLogHasAStampAndEveryWordQuotedEndedByCrLf) {
  EXPECT_EQ(call({"trace", "log", "enabled"}), 0);
  // Only the three set calls between add and remove may be logged; set w comes after tracing has
  // ended.
  EXPECT_EQ(eval("trace add set; set x 5; set y {a \"b\"}; set z {}; trace remove *; set w 1"), 0);
  EXPECT_EQ(out, "");
  std::ifstream f("trace.log", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  // Matched against the whole text, so an extra line, such as one for w, fails. The quotes inside
  // the value of y stand as they are, neither doubled nor escaped.
  std::regex line(
      "\"\\d{4}-\\d\\d-\\d\\d@\\d\\d:\\d\\d:\\d\\d\",\"set\",\"x\",\"5\"\r\n"
      "\"[-0-9@:]+\",\"set\",\"y\",\"a \"b\"\"\r\n"
      "\"[-0-9@:]+\",\"set\",\"z\",\"\"\r\n");
  EXPECT_TRUE(std::regex_match(text.str(), line)) << text.str();
}

TEST_F(Tracing, WatchAddSkipsANameThatAnExistingOneMatches) {
  EXPECT_EQ(call({"watch"}), 6);
  EXPECT_EQ(call({"watch", "add", "a*"}), 0);
  EXPECT_EQ(ip->watch_on, 1);
  EXPECT_EQ(call({"watch", "add", "b"}), 0);
  EXPECT_EQ(call({"watch", "add", "*"}), 0);  // every existing name matches the pattern *
  // The comparison keeps case, so B is new beside b.
  EXPECT_EQ(call({"watch", "add", "B"}), 0);
  EXPECT_EQ(call({"watch", "list"}), 0);
  EXPECT_EQ(out, "watch 0: 'a*'\r\nwatch 1: 'b'\r\nwatch 2: 'B'\r\n");
  EXPECT_EQ(call({"watch", "off"}), 0);
  EXPECT_EQ(ip->watch_on, 0);
  EXPECT_EQ(call({"watch", "frob", "x"}), 0);
  EXPECT_EQ(call({"watch", "remove", "b"}), 0);
  EXPECT_EQ(call({"watch", "remove", "*"}), 0);
  EXPECT_TRUE(ip->watchnames.empty());
}

TEST_F(Tracing, WatchTraceShowsMatchesAndHaltAnswersSix) {
  ASSERT_EQ(eval("proc p {} {set alpha 1; set Beta {}; set gamma two; watch trace *a* -line 9}; p"), 0);
  // The newest variable comes first, so gamma leads although alpha was set before it. The trailing
  // dots appear only without -line.
  EXPECT_EQ(out, "watch: Line 9: 'gamma' -> 'two'\r\nwatch: Line 9: 'Beta' -> '<empty>'\r\nwatch: Line 9: 'alpha' -> '1'\r\n");
  ASSERT_EQ(eval("proc q {} {set alpha 1; set Beta {}; watch trace b* -nocase}; q"), 0);
  EXPECT_EQ(out, "watch: 'Beta' -> '<empty>'...\r\n");
  ASSERT_EQ(eval("set alpha 1; set beta 2; set gamma 1"), 0);
  // With -value the pattern is held against values. Both alpha and gamma hold 1, but the halt
  // stops at the newer gamma, answers 6 and leaves the matched value as the result; without -value
  // the result is the name.
  EXPECT_EQ(call({"watch", "trace", "1", "-value", "-halt"}), 6);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(out, "watch: 'gamma' -> '1'... (* Break *)\r\n");
  EXPECT_EQ(call({"watch", "trace", "b*", "-halt"}), 6);
  EXPECT_EQ(ip->result, "beta");
}

}  // namespace

#include "commands/lang/introspect.h"

namespace {

class ListProcs : public ScriptTest {};

TEST_F(ListProcs, KeywordsAreCommandsAndDefinedNamesLongestFirst) {
  char l0[] = "proc alpha {x} {", l1[] = "  set y 1; sub\tbeta_long", l2[] = "}";
  char* lines[] = {l0, l1, l2};
  std::vector<std::string> k = queltListKeywords(ip, lines, 3);
  // The interpreter's commands plus the two names found in the lines, alpha and beta_long, which
  // are marked with #. The tab after sub separates words as a space does.
  EXPECT_EQ(k.size(), ip->commands.size() + 2);
  EXPECT_NE(std::find(k.begin(), k.end(), "#alpha"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "#beta_long"), k.end());
  EXPECT_NE(std::find(k.begin(), k.end(), "set"), k.end());
  EXPECT_TRUE(std::is_sorted(k.begin(), k.end(), [](auto& a, auto& b) { return a.size() > b.size(); }));
  EXPECT_TRUE(queltListKeywords(nullptr, lines, 3).empty());
}

TEST_F(ListProcs, WithoutPagingEveryLineIsShownOnce) {
  char l0[] = "proc a {} {", l1[] = "}";
  char* lines[] = {l0, l1};
  std::string shown = captured([&] { EXPECT_EQ(vormaListProcs(lines, 2, 0, 0), 0); });
  // The lines must follow each other directly: a prompt between them would break the match.
  EXPECT_NE(shown.find("proc a {} {\r\n}\r\n"), std::string::npos) << shown;
}

}  // namespace
