// Interpreter record: results, the error reporter and its on_error hook, the
// wrong-arguments answer, coded errors, the exception report and the shared
// value routines.
#include "core/interp/interp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "incw/console.h"
#include "incw/containers.h"

namespace {

using Interp = InterpTest;

// What the test handlers saw.
struct Seen {
  // Counted apart from the words because throwing_on_error raises the count without storing any
  // words.
  int calls = 0;
  std::vector<std::string> words;
};
// Shared by the handlers in this namespace. Reporter clears it before each test. Tests on the
// plain Interp fixture have to clear it themselves, as the help test does for each case.
Seen seen;

// Keeps copies of the words of the latest call, so they can be compared after the caller's argv is
// gone. It stops at argc and so leaves out the null that may end argv. Registered as on_error, its
// 0 makes vormaSetErrorMsg answer 0 as well.
int record_words(vormaInterp*, int argc, char** argv, void*) {
  ++seen.calls;
  seen.words.assign(argv, argv + argc);
  return 0;
}

// The 42 differs from the 6 and 1 that vormaWrongArgs gives by itself, so a test can tell that the
// help command's own code was passed on.
int help_handler(vormaInterp* interp, int argc, char** argv, void* data) {
  record_words(interp, argc, argv, data);
  return 42;
}

// Sends a second report while the first is still being handled. That nested call must answer 0.
// The line number is changed to 5 so that the test can see the reporter put the old one back.
int reporting_on_error(vormaInterp* interp, int argc, char** argv, void* data) {
  record_words(interp, argc, argv, data);
  vormaSourceLine = 5;
  EXPECT_EQ(vormaSetErrorMsg(interp, "inner at level 0 in root\r\n"), 0);
  return 1;
}

// Counts before it throws, so that a test can tell a hook that ran and failed from one that was
// not called.
int throwing_on_error(vormaInterp*, int, char**, void*) {
  ++seen.calls;
  throw std::runtime_error("bad");
}

// Removes its own table entry while it is still running, then adds fifty others, so a reporter
// that went back to the old entry after the call would be caught. The new ::errorMsg must also
// outlive the report.
int self_removing_on_error(vormaInterp* interp, int argc, char** argv, void* data) {
  record_words(interp, argc, argv, data);
  // Changes the table under the reporter, which must not mind.
  vormaUnregisterCommand(interp, "on_error");
  for (int i = 0; i < 50; ++i) vormaRegisterCommand(interp, ("filler" + std::to_string(i)).c_str(), record_words, nullptr, 0);
  vormaSetVar(interp, "::errorMsg", "replaced", -1);
  return 0;
}

// Overwrites the interpreter's result, which the reporter has to restore once the hook returns.
int result_setting_on_error(vormaInterp* interp, int argc, char** argv, void* data) {
  record_words(interp, argc, argv, data);
  vormaSetResult(interp, "from the hook", 0);
  return 0;
}

// Trace lines are padded to the end of the console line; the padding depends
// on the console, so it is cut off before comparing.
std::string unpadded(const std::string& text) {
  // Works line by line: "   At: newest" followed by padding comes back as "   At: newest". Other
  // lines keep their trailing space, because the reporter puts one after the message and the tests
  // check it.
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    // A last line without a line end runs to the end of the text; pos then lands past the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // The prefix holds a colon, so find_last_not_of finds something here and the erase position is
    // valid.
    if (line.rfind("   At:", 0) == 0 || line.rfind("   In:", 0) == 0) line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    // The line end goes back only where there was one, so "abc " stays unterminated.
    if (end < text.size()) out += "\r\n";
    pos = end + 2;
  }
  return out;
}

// Adds to the base fixture what the error reporter touches outside the interpreter: the record of
// hook calls and the global trace stack.
class Reporter : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    seen = Seen();
  }
  void TearDown() override {
    // Tests may leave a stack here or none, and deleting a null is harmless. The pointer is
    // cleared so that the next test does not meet a freed stack.
    delete vormaTraceStack;
    vormaTraceStack = nullptr;
    InterpTest::TearDown();
  }
};

TEST_F(Interp, InitGivesAGlobalFrameAndAnEmptyRecord) {
  ASSERT_NE(ip->callframe, nullptr);
  EXPECT_EQ(ip->callframe, ip->globalframe);
  EXPECT_EQ(ip->callframe->level, 0);
  EXPECT_EQ(ip->callframe->parent, nullptr);
  EXPECT_EQ(ip->callframe->procname, nullptr);
  EXPECT_TRUE(ip->commands.empty());
  EXPECT_EQ(ip->table_ready, 0);
  // Initialising a record also makes it the global interpreter.
  EXPECT_EQ(_pglobal_interp, ip);
  EXPECT_STREQ(vormaCurrentProcName(ip), "root");
  EXPECT_STREQ(vormaCurrentProcName(nullptr), "root");
  push("worker");
  EXPECT_STREQ(vormaCurrentProcName(ip), "worker");
  // A frame without a name reads as "root" even below the global level. Both pushed frames are
  // left for TearDown, which pops until it reaches the global frame.
  push(nullptr);
  EXPECT_STREQ(vormaCurrentProcName(ip), "root");
}

// The last argument is a byte count when positive; zero or a negative number means the text up to
// its null.
TEST_F(Interp, SetResultCopiesWholeTextsOrExactByteCounts) {
  std::string text = "keep";
  EXPECT_EQ(vormaSetResult(ip, text.c_str(), 0), 0);
  // Changing the source after the call shows that the result holds its own copy.
  text[0] = 'X';
  EXPECT_EQ(ip->result, "keep");
  EXPECT_EQ(ip->resultlen, 4);

  // Five bytes with two nulls inside: measuring the text would stop after the "a", so the count
  // has to be obeyed.
  EXPECT_EQ(vormaSetResult(ip, "a\0b\0c", 5), 0);
  EXPECT_EQ(ip->result, std::string("a\0b\0c", 5));
  EXPECT_EQ(ip->resultlen, 5);

  EXPECT_EQ(vormaSetResult(ip, "abcdef", 3), 0);
  EXPECT_EQ(ip->result, "abc");

  EXPECT_EQ(vormaSetResult(ip, "whole", -7), 0);
  EXPECT_EQ(ip->result, "whole");
  EXPECT_EQ(ip->resultlen, 5);

  // A null text gives an empty result, and the count of 3 is ignored.
  EXPECT_EQ(vormaSetResult(ip, nullptr, 3), 0);
  EXPECT_EQ(ip->result, "");
  EXPECT_EQ(ip->resultlen, 0);
}

// Covers both limits of a table row. A value of 29 characters is printed plain, one of 30 is
// printed whole but already gets the dots, and one of 70 is cut to 50 before the dots.
TEST_F(Interp, WrongArgsPrintsTheArgumentTable) {
  std::string w29(29, 'a'), w30(30, 'b'), w70;
  // Running digits make a cut at the wrong place visible, which a single repeated letter would
  // show only by length.
  for (int i = 0; i < 70; ++i) w70 += static_cast<char>('0' + i % 10);
  std::vector<std::string> words = {"cmd", w29, w30, w70};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // The heading must name the current procedure, here "caller" instead of "root".
  push("caller");
  int code = 0;
  std::string out = captured([&] { code = vormaWrongArgs(ip, 4, argv.data()); });
  EXPECT_EQ(code, 6);
  EXPECT_EQ(out, "Wrong number of args (4) for 'cmd' in caller\r\n\r\n"
                 "Arg\tValue\r\n"
                 "0:\tcmd\r\n"
                 "1:\t" + w29 + "\r\n"
                 "2:\t" + w30 + "...\r\n"
                 "3:\t" + w70.substr(0, 50) + "...\r\n"
                 "\r\nArguments may need enclosing [] {} or \"\". Try: help cmd\r\n");
  EXPECT_EQ(var("::errorCode"), "6");
  EXPECT_EQ(var("::errorMsg"), "Wrong number of arguments");
  // The console attribute must be back at 7 after the output; other tests here check the same.
  EXPECT_EQ(qplat::console_attr(), 7);
}

// The 60-letter name is cut to 50 in the heading, without dots, and to 50 with dots in its table
// row. The help line keeps all 60, since a shortened name could not be looked up.
TEST_F(Interp, WrongArgsCutsALongCommandNameInTheHeadingOnly) {
  std::string name(60, 'n');
  // There is no null after the last word, unlike in the evaluator's argv, so the function must go
  // by the count.
  char* argv[] = {name.data()};
  std::string out = captured([&] { vormaWrongArgs(ip, 1, argv); });
  EXPECT_EQ(out.substr(0, out.find("\r\n")), "Wrong number of args (1) for '" + name.substr(0, 50) + "' in root");
  EXPECT_NE(out.find("Try: help " + name + "\r\n"), std::string::npos);
  EXPECT_NE(out.find("0:\t" + name.substr(0, 50) + "...\r\n"), std::string::npos);
}

TEST_F(Interp, WrongArgsWithoutWordsAnswersOneAndPrintsNothing) {
  int code = 0;
  EXPECT_EQ(captured([&] { code = vormaWrongArgs(ip, 0, nullptr); }), "");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(var("::errorCode"), "<none>");
}

TEST_F(Interp, WrongArgsHelpWordsRunTheHelpCommand) {
  vormaRegisterCommand(ip, "help", help_handler, nullptr, 0);
  struct Case {
    std::vector<std::string> words;
    bool help;
  };
  const Case cases[] = {
      {{"lindex", "x", "/?"}, true},
      {{"lindex", "--help"}, true},
      {{"lindex", "--HELP"}, true},
      {{"lindex", "/?", "x"}, false},  // only the last word counts
      {{"/?"}, false},                 // a command word alone never asks for help
      {{"lindex", "-help"}, false},
  };
  for (const Case& c : cases) {
    // The plain Interp fixture does not clear the record, so a call from an earlier case would
    // otherwise count here.
    seen = Seen();
    std::vector<std::string> words = c.words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    int code = 0;
    std::string out = captured([&] { code = vormaWrongArgs(ip, static_cast<int>(argv.size()), argv.data()); });
    SCOPED_TRACE(c.words.back());
    if (c.help) {
      EXPECT_EQ(code, 42);
      EXPECT_EQ(out, "");
      // The help command gets just its own name and the failing command; "x" and "/?" from the
      // first case are dropped.
      EXPECT_EQ(seen.words, (std::vector<std::string>{"help", "lindex"}));
    } else {
      EXPECT_EQ(code, 6);
      EXPECT_EQ(out.rfind("Wrong number of args", 0), 0u);
      EXPECT_EQ(seen.calls, 0);
    }
    EXPECT_EQ(words, c.words);  // the caller's words stay as they were
  }
}

// The bare record has no help command, so "/?" is listed like any other argument and the code is
// the usual 6.
TEST_F(Interp, WrongArgsWithoutAHelpCommandAnswersAsUsual) {
  char w0[] = "cmd", w1[] = "/?";
  char* argv[] = {w0, w1};
  int code = 0;
  std::string out = captured([&] { code = vormaWrongArgs(ip, 2, argv); });
  EXPECT_EQ(code, 6);
  EXPECT_NE(out.find("1:\t/?\r\n"), std::string::npos);
}

// One row of switch settings with the message sent and the exact console text expected, after
// unpadded() has cut the trace lines.
struct ReportCase {
  const char* name;
  int verbose, debug, stacktrace, singlestep;
  const char* message;
  const char* output;
};

// The return value 1 and the stored ::errorMsg are the same in every row; the switches change only
// what is printed. Line ends after the message are replaced by a space and, if there were any, a
// single line end: "x\r\n\r\n" prints as "x \r\n" and "abc" as "abc ". With verbose off the text
// is left out, though a breakpoint still prints its heading and trace.
TEST_F(Reporter, PrintsByTheSwitches) {
  const ReportCase cases[] = {
      {"verbose", 1, 0, 0, 0, "boom at level 0 in root\r\n", "boom at level 0 in root \r\n"},
      {"no line end", 1, 0, 0, 0, "abc", "abc "},
      {"several line ends", 1, 0, 0, 0, "x\r\n\r\n", "x \r\n"},
      {"silent", 0, 0, 0, 0, "boom\r\n", ""},
      {"debug only prints no text", 0, 1, 0, 0, "boom\r\n", ""},
      {"breakpoint", 1, 0, 0, 1, "stop here\r\n", "Breakpoint stop here \r\n"},
      {"breakpoint wins over stack trace", 0, 0, 1, 1, "m\r\n", "Breakpoint \r\n   At: newest\r\n   In: older\r\n"},
      {"stack trace", 1, 0, 1, 0, "bad\r\n", "Error: bad \r\n\r\n   At: newest\r\n   In: older\r\n"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh stack, because printing changes the stored entries. The last one is
    // freed by TearDown.
    delete vormaTraceStack;
    vormaTraceStack = new Stack(100, true);
    vormaTraceStack->pushstr("older\t \r\n");
    vormaTraceStack->pushstr("newest\r\n");
    vormaVerbose = c.verbose;
    vormaDebugOn = c.debug;
    vormaStackTraceOn = c.stacktrace;
    vormaSingleStep = c.singlestep;
    int32_t rc = -1;
    EXPECT_EQ(unpadded(captured([&] { rc = vormaSetErrorMsg(ip, "%s", c.message); })), c.output);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(var("::errorMsg"), c.message);
    EXPECT_EQ(qplat::console_attr(), 7);
  }
  // Printing trims the stored entries.
  EXPECT_STREQ(vormaTraceStack->itemstr(0), "older");
}

// The message goes to the global frame although "p" is current, so the plain name, looked up from
// inside "p", finds nothing.
TEST_F(Reporter, StoresInTheGlobalFrameFromAProcedure) {
  push("p");
  captured([&] { vormaSetErrorMsg(ip, "p: failed at level %i in %s\r\n", 1, vormaCurrentProcName(ip)); });
  EXPECT_EQ(var("::errorMsg"), "p: failed at level 1 in p\r\n");
  EXPECT_EQ(var("errorMsg"), "<none>");
}

// A null or empty format still answers 1 but prints and stores nothing. What counts is the format,
// not the finished message: "%s" with an empty text is a full report.
TEST_F(Reporter, EmptyFormatsAndNoInterpreter) {
  EXPECT_EQ(captured([&] { EXPECT_EQ(vormaSetErrorMsg(ip, nullptr), 1); }), "");
  const char* empty = "";
  // A format that is not a literal is the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  EXPECT_EQ(captured([&] { EXPECT_EQ(vormaSetErrorMsg(ip, empty), 1); }), "");
#pragma GCC diagnostic pop
  EXPECT_EQ(var("::errorMsg"), "<none>");
  // An empty message from a real format is still a report.
  EXPECT_EQ(captured([&] { EXPECT_EQ(vormaSetErrorMsg(ip, "%s", ""), 1); }), " ");
  EXPECT_EQ(var("::errorMsg"), "");
  // Without an interpreter there is nowhere to store the message, but it is still printed.
  EXPECT_EQ(captured([&] { EXPECT_EQ(vormaSetErrorMsg(nullptr, "lost\r\n"), 1); }), "lost \r\n");
}

// The stored message keeps the first 1024 of the 3000 characters.
TEST_F(Reporter, MessagesAreCutAt1024Characters) {
  std::string longtext(3000, 'z');
  captured([&] { vormaSetErrorMsg(ip, "%s", longtext.c_str()); });
  EXPECT_EQ(var("::errorMsg"), longtext.substr(0, 1024));
}

// The quiet switch works once: the report clears it, yet still stores its message and answers 1.
TEST_F(Reporter, QuietSilencesOnlyTheFirstReport) {
  vormaRegisterCommand(ip, "on_error", record_words, nullptr, 0);
  vormaQuietError = 1;
  int32_t rc = 0;
  EXPECT_EQ(captured([&] { rc = vormaSetErrorMsg(ip, "first\r\n"); }), "");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(vormaQuietError, 0);
  EXPECT_EQ(var("::errorMsg"), "first\r\n");
  EXPECT_EQ(seen.calls, 0);  // a silenced report is not handed on either
  // With the hook still registered, the second report would go to it and print nothing, which
  // would look the same as being silenced.
  vormaUnregisterCommand(ip, "on_error");
  EXPECT_EQ(captured([&] { vormaSetErrorMsg(ip, "second\r\n"); }), "second \r\n");
}

// An answer of 0 means that the hook took the report and nothing was printed; without a hook the
// answer is 1. The hook gets no argument but its own name, so it has to read the message from
// ::errorMsg, which is set before the call.
TEST_F(Reporter, OnErrorTakesTheReport) {
  vormaRegisterCommand(ip, "on_error", record_words, nullptr, 0);
  int32_t rc = -1;
  EXPECT_EQ(captured([&] { rc = vormaSetErrorMsg(ip, "oops\r\n"); }), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.words, std::vector<std::string>{"on_error"});
  EXPECT_EQ(var("::errorMsg"), "oops\r\n");
  EXPECT_EQ(vormaOnErrorActive, 0);
}

// The active flag guards against endless recursion: the inner report returns at once, so the hook
// runs a single time. The source line goes from 77 to 5 inside the hook and must be 77 again
// afterwards.
TEST_F(Reporter, ReportsInsideOnErrorAreDropped) {
  vormaRegisterCommand(ip, "on_error", reporting_on_error, nullptr, 0);
  vormaSourceLine = 77;
  EXPECT_EQ(captured([&] { vormaSetErrorMsg(ip, "outer\r\n"); }), "");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(var("::errorMsg"), "outer\r\n");  // the inner report stored nothing
  EXPECT_EQ(vormaSourceLine, 77);
  EXPECT_EQ(vormaOnErrorActive, 0);
  // Without an interpreter no hook can run, and the active flag must not be left on, or later
  // reports would be dropped.
  EXPECT_EQ(vormaCallOnError(nullptr), 0);
  EXPECT_EQ(vormaOnErrorActive, 0);
}

// A hook that throws has not taken the report, so the message is printed as if there were no hook
// and the answer is 1. The exception's own text "bad" does not appear, and the active flag must be
// cleared on this path too.
TEST_F(Reporter, AnExceptionInOnErrorIsReportedAndTheMessagePrinted) {
  vormaRegisterCommand(ip, "on_error", throwing_on_error, nullptr, 0);
  vormaSourceLine = 31;
  int32_t rc = 0;
  EXPECT_EQ(captured([&] { rc = vormaSetErrorMsg(ip, "msg\r\n"); }),
            "\r\nException in 'on_error' at line 31 (Unhandled exception)\r\nmsg \r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(vormaOnErrorActive, 0);
}

TEST_F(Reporter, OnErrorMayChangeTheTableAndTheVariables) {
  vormaRegisterCommand(ip, "on_error", self_removing_on_error, nullptr, 0);
  EXPECT_EQ(captured([&] { EXPECT_EQ(vormaSetErrorMsg(ip, "x\r\n"), 0); }), "");
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(queltGetCommand(ip, "on_error"), nullptr);
  // The reporter stores the message before the hook runs and does not write it again afterwards,
  // so the hook's value stays.
  EXPECT_EQ(var("::errorMsg"), "replaced");
}

// A command may have set a result before it fails. Both the text "partial" and its length 7 must
// survive the hook's own vormaSetResult.
TEST_F(Reporter, OnErrorLeavesTheFailingCommandsResult) {
  vormaRegisterCommand(ip, "on_error", result_setting_on_error, nullptr, 0);
  vormaSetResult(ip, "partial", 0);
  captured([&] { EXPECT_EQ(vormaSetErrorMsg(ip, "x\r\n"), 0); });
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(ip->result, "partial");
  EXPECT_EQ(ip->resultlen, 7);
}

TEST_F(Reporter, TheConsoleWindowIsShownUnlessTheReportIsDropped) {
  // Hides the window and confirms it, so that each step starts from a hidden window and a later
  // "shown" can only come from the report.
  auto hidden = [] {
    HideConsole();
    return !qplat::console_window_state().visible;
  };
  auto shown = [] { return qplat::console_window_state().visible && !qplat::console_window_state().minimised; };
  vormaVerbose = 0;
  ASSERT_TRUE(hidden());
  // The report has to undo minimising as well as hiding, since shown() requires both.
  MinimiseConsole();
  EXPECT_EQ(captured([&] { vormaSetErrorMsg(ip, "silent\r\n"); }), "");
  EXPECT_TRUE(shown());
  EXPECT_EQ(var("::errorMsg"), "silent\r\n");
  // Silenced by -quiet: still shown.
  ASSERT_TRUE(hidden());
  vormaQuietError = 1;
  vormaSetErrorMsg(ip, "quiet\r\n");
  EXPECT_TRUE(shown());
  // Dropped while on_error runs, and the coded errors: left hidden.
  ASSERT_TRUE(hidden());
  // Setting the flag by hand puts the reporter in the state it has while a hook runs. It must be
  // cleared again, or later reports would be dropped too.
  vormaOnErrorActive = 1;
  EXPECT_EQ(vormaSetErrorMsg(ip, "dropped\r\n"), 0);
  vormaOnErrorActive = 0;
  vormaSetErrorCode(ip, 1, "parse");
  EXPECT_FALSE(qplat::console_window_state().visible);
  EXPECT_EQ(var("::errorMsg"), "Syntax error");
  // The window state outlives the test, so it is put back for those that follow.
  ShowConsole();
}

// vormaSetErrorCode looks its text up by number and prints it after the given name. The hook is
// registered just to prove that it is not called.
TEST_F(Reporter, CodedErrorsSetTheVariablesWithoutOnError) {
  vormaRegisterCommand(ip, "on_error", record_words, nullptr, 0);
  EXPECT_EQ(captured([&] { vormaSetErrorCode(ip, 1, "parse"); }), "parse: Syntax error\r\n");
  EXPECT_EQ(var("::errorCode"), "1");
  EXPECT_EQ(var("::errorMsg"), "Syntax error");
  // Without a name nothing is printed, but the variables are still set. The text for 6 here
  // differs from the one vormaWrongArgs stores with the same number.
  EXPECT_EQ(captured([&] { vormaSetErrorCode(ip, 6, nullptr); }), "");
  EXPECT_EQ(var("::errorMsg"), "Can't unset a struct member");
  vormaVerbose = 0;
  EXPECT_EQ(captured([&] { vormaSetErrorCode(ip, 5, "alloc"); }), "");
  EXPECT_EQ(var("::errorCode"), "5");
  EXPECT_EQ(var("::errorMsg"), "Memory allocation");
  // Debug alone is enough to print a coded error, whereas vormaSetErrorMsg prints no text with
  // debug alone.
  vormaDebugOn = 1;
  EXPECT_EQ(captured([&] { vormaSetErrorCode(ip, 0, "t"); }), "t: No error\r\n");
  EXPECT_EQ(seen.calls, 0);
}

// Looking up a name has a side effect: codes 0 to 8 are also stored in ::errorCode. Code 9 is out
// of range and stores nothing, so the variable still holds "8" from the last pass of the loop.
TEST_F(Interp, CodeNamesForZeroToNine) {
  const char* names[] = {"ok", "error", "return", "break", "continue", "exit", "stop", "goto", "defined"};
  for (int code = 0; code <= 8; ++code) {
    EXPECT_STREQ(vormaCodeName(ip, code), names[code]);
    EXPECT_EQ(var("::errorCode"), std::to_string(code));
  }
  EXPECT_STREQ(vormaCodeName(ip, 9), "Unhandled error");
  EXPECT_EQ(var("::errorCode"), "8");
  EXPECT_STREQ(vormaCodeName(ip, -1), "Unhandled error");
}

// The detail in brackets is left out when empty or null, and a null name leaves out the whole
// heading with its line number. Either verbose or debug is enough to print.
TEST_F(Interp, ExceptionReport) {
  vormaSourceLine = 1234;
  EXPECT_EQ(captured([] { vormaReportException("queltEval", "Division by zero"); }),
            "\r\nException in 'queltEval' at line 1234 (Division by zero)\r\n");
  EXPECT_EQ(captured([] { vormaReportException("x", ""); }), "\r\nException in 'x' at line 1234\r\n");
  EXPECT_EQ(captured([] { vormaReportException(nullptr, "only detail"); }), " (only detail)\r\n");
  vormaVerbose = 0;
  EXPECT_EQ(captured([] { vormaReportException("x", nullptr); }), "");
  vormaDebugOn = 1;
  EXPECT_EQ(captured([] { vormaReportException("x", nullptr); }), "\r\nException in 'x' at line 1234\r\n");
  EXPECT_EQ(qplat::console_attr(), 7);
}

TEST(ValueRoutines, VarTypeNames) {
  const char* names[] = {"auto",    "const",      "array", "struct",  "field", "pointer",
                         "variant", "dictionary", "stack", "unknown", "list"};
  // Types 0 to 10 have names, 9 being "unknown" itself; numbers on either side give "error".
  for (int t = 0; t <= 10; ++t) EXPECT_STREQ(vormaVarTypeName(t), names[t]);
  EXPECT_STREQ(vormaVarTypeName(11), "error");
  EXPECT_STREQ(vormaVarTypeName(-1), "error");
}

TEST(ValueRoutines, ClassifyValue) {
  // The kind follows from the form of the text. A bare "0x" passes as hexint, but one wrong digit,
  // as in "0xG" or "0b12", makes a string. Whole numbers are integer within the 32-bit range and
  // int64 from 2147483648 up, even at twenty digits, which no 64-bit number can hold. Leading
  // zeros do not count towards the size.
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},          {"1.5", "float"},        {"-.5", "float"},          {"1.2.3", "string"},
      {"0x1F", "hexint"},     {"&HFF", "hexint"},      {"0x", "hexint"},          {"0xG", "string"},
      {"0b101", "binary"},    {"&B11", "binary"},      {"0b12", "string"},        {"0o17", "octal"},
      {"0O7", "octal"},       {"0o8", "string"},       {"2147483647", "integer"}, {"-2147483648", "integer"},
      {"2147483648", "int64"}, {"-2147483649", "int64"}, {"00000000000012", "integer"},
      {"99999999999999999999", "int64"}, {"{a b}", "list"}, {"1e5", "sci"},       {"2.5E-3", "sci"},
      {"hello", "string"},    {"12ab", "string"},
  };
  char out[256];
  for (const auto& [text, kind] : cases) {
    ASSERT_EQ(vormaClassifyValue(text, out, sizeof out), 1) << text;
    EXPECT_STREQ(out, kind) << text;
  }
  EXPECT_EQ(vormaClassifyValue(nullptr, out, 256), 0);
  // A buffer under 256 bytes is refused even though "integer" would easily fit; callers must pass
  // at least 256.
  EXPECT_EQ(vormaClassifyValue("1", out, 255), 0);
}

// A single word is copied unchanged. With several, the outer braces are taken off and a word with
// a space or tab ends up in one pair: "{{a}}" and "b" give "a b", while "{a b}" stays braced and
// "c\td" gains braces. An empty "{}" leaves just its separating space. Halves such as "{x" and
// "y}" are not matched pairs and are left alone.
TEST(ValueRoutines, JoinArgsFromStripsBracesOnACopy) {
  struct Case {
    std::vector<std::string> words;
    int start;
    const char* joined;
  };
  const Case cases[] = {
      {{"let", "x", "=", "1"}, 1, "x = 1"},
      {{"let", "{{a}}"}, 1, "{{a}}"},  // one word stays as it is
      {{"let", "{{a}}", "b"}, 1, "a b"},
      {{"let", "{a b}", "c\td", "{}"}, 1, "{a b} {c\td} "},
      {{"let", "{x", "y}"}, 1, "{x y}"},
      {{"let", "a", "b"}, 0, "let a b"},
      {{"let"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // The caller owns the joined text and must release it with free. Nothing to join gives an
    // empty text, not a null; a null argv gives a null.
    char* joined = vormaJoinArgsFrom(argv.data(), static_cast<int>(argv.size()), c.start);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, c.joined);
    EXPECT_EQ(words, c.words);
    std::free(joined);
  }
  EXPECT_EQ(vormaJoinArgsFrom(nullptr, 2, 0), nullptr);
}

// A reference needs a name, an opening bracket, at least one character inside and a closing
// bracket. In "a())" the first closing bracket counts as that character, and text may follow, as
// in "_x(k)z". One leading "$" is allowed but not two, and the name cannot start with a digit.
TEST(ValueRoutines, IsArrayRef) {
  const std::pair<const char*, int> cases[] = {
      {"a(1)", 1},  {"$a(1)", 1}, {"a()", 0},    {"a())", 1},   {"(a)", 0},  {"a(b", 0},
      {"_x(k)z", 1}, {".x(k)", 1}, {"&p(k)", 1}, {"1a(k)", 0},  {"$$a(k)", 0}, {"ab", 0},
      {"", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(vormaIsArrayRef(text), want) << text;
  EXPECT_EQ(vormaIsArrayRef(nullptr), 0);
}

// The text is formatted first and then marked, so the byte 1 put in by %c becomes a dot too. Byte
// 7 comes out as a space, and \xC8, \r and \n give the last three dots. The answer is the number
// of characters printed, 8 here.
TEST(ValueRoutines, PrintCtrlMarksControlAndHighBytes) {
  int n = 0;
  EXPECT_EQ(captured([&] { n = vormaPrintCtrl('.', "a%cb\x07%s", 1, "c\xC8\r\n"); }), "a.b c...");
  EXPECT_EQ(n, 8);
  EXPECT_EQ(captured([&] { n = vormaPrintCtrl('.', "%s", ""); }), "");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(qplat::console_attr(), 7);
}

}  // namespace
