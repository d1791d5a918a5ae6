// A command that cannot get memory ends with the exception report under its
// own word and code 1, which catch takes, whichever way the evaluator reaches
// its handler. The failures are the standard library's own refusals of an
// impossible size, which the sanitizer build throws as the normal one does.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "interp_fixture.h"

namespace {

// One byte more than an object can hold: the allocator refuses it with
// std::bad_alloc before any memory is asked for.
int hungry(vormaInterp*, int, char**, void*) {
  std::allocator<char> a;
  volatile size_t more = 1;
  char* p = a.allocate(static_cast<size_t>(PTRDIFF_MAX) + more);
  a.deallocate(p, 1);
  return VORMA_OK;
}

// A text longer than a text can be: refused with std::length_error.
int huge(vormaInterp*, int, char**, void*) {
  std::string s;
  volatile size_t more = 1;
  s.reserve(s.max_size() + more);
  return VORMA_OK;
}

class NoMemory : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_EQ(vormaRegisterCommand(ip, "hungry", hungry, nullptr, 0), 0);
    ASSERT_EQ(vormaRegisterCommand(ip, "huge", huge, nullptr, 0), 0);
  }
  // The console output with the line marker's number left out.
  std::string shown() const { return std::regex_replace(out, std::regex("at line -?[0-9]+"), "at line N"); }
};

std::string report(const char* name) {
  return std::string("\r\nException in '") + name + "' at line N (std::bad_alloc)\r\n";
}

TEST_F(NoMemory, EveryWayToAHandlerEndsTheCommandWithTheReport) {
  struct Case {
    const char* script;
    const char* name;  // the word the report names
    int reports = 1;
  };
  const Case cases[] = {
      {"catch {hungry}", "hungry"},                                  // the token replay
      {"catch {huge}", "huge"},                                      // std::length_error reads the same
      {"proc p {} {hungry; return x}; catch {p}", "hungry"},         // a procedure body's plan
      {"loop i 0 3 {set r [catch {hungry}]}; set r", "hungry", 3},   // a loop body, three times
      {"catch {string repeat x 2000000000}", "string"},              // the string family's own refusal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(eval(c.script), VORMA_OK);
    EXPECT_EQ(ip->result, "1");
    std::string want;
    for (int i = 0; i < c.reports; ++i) want += report(c.name);
    EXPECT_EQ(shown(), want);
  }
}

TEST_F(NoMemory, TheExpressionEnginesDirectCallOfAnOperator) {
  vormaUnregisterCommand(ip, "+");
  ASSERT_EQ(vormaRegisterCommand(ip, "+", hungry, nullptr, 0), 0);
  EXPECT_EQ(eval("catch {expr 1+2}"), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(shown(), report("+"));
}

TEST_F(NoMemory, UnknownAndACallFromOutside) {
  ASSERT_EQ(vormaRegisterCommand(ip, "unknown", hungry, nullptr, 0), 0);
  EXPECT_EQ(eval("catch {nosuch}"), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(shown(), report("unknown"));
  // The plug-in's way in: a command called by its entry.
  std::string word = "huge";
  char* argv[] = {word.data(), nullptr};
  int code = 0;
  out = captured([&] { code = vormaCallCommand(ip, 1, argv, nullptr); });
  EXPECT_EQ(code, VORMA_ERROR);
  EXPECT_EQ(shown(), report("huge"));
}

TEST_F(NoMemory, UncaughtItEndsTheScriptWithCodeOneAndTheInterpreterGoesOn) {
  EXPECT_EQ(eval("set a 1; hungry; set a 2"), VORMA_ERROR);
  EXPECT_EQ(var("a"), "1");
  EXPECT_EQ(eval("proc q {v} {return $v}; q 5"), VORMA_OK);
  EXPECT_EQ(ip->result, "5");
  EXPECT_EQ(eval("info level"), VORMA_OK);
  EXPECT_EQ(ip->result, "0");
}

TEST_F(NoMemory, QuietWithoutVerboseOutput) {
  vormaVerbose = 0;
  EXPECT_EQ(eval("catch {hungry}"), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(out, "");
}

}  // namespace
