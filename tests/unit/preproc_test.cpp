// The preprocessor's engine and out-values, line expansion, the start-up
// joint, the private interpreter's globals and a bounded fuzz run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/eval/eval.h"
#include "core/vars/options.h"
#include "core/preproc/preproc.h"
#include "core/preproc/radix.h"
#include "quelt/startup.h"
#include "incw/containers.h"
#include "incw/heapstr.h"
#include "interp_fixture.h"
#include "temp_folder.h"

namespace {

// Every out-value of one engine run, and its text.
struct Pass {
  // Each number starts at -99, which no test expects, so an out-value the engine leaves unwritten
  // fails its comparison instead of passing as 0.
  int32_t braces = -99, brackets = -99, parens = -99, quotes = -99, ifdepth = -99, openbrace = -99,
          closebrace = -99, openbracket = -99, closebracket = -99, directive = -99, lines = -99, errorline = -99,
          status = -99;
  int16_t escape = -99;
  bool result = false;
  std::string text;
  std::string out;  // console output
};

// Runs the engine on a heap copy of src. The engine gets the address of the pointer, so the text
// it leaves is read back through h, not through the returned pointer, which is only tested against
// null. With run 0 the scripts in #if and #exec stay unrun.
Pass engine(const std::string& src, int16_t run = 1) {
  Pass r;
  char* h = nullptr;
  appendstr(&h, src.c_str(), 0);
  r.out = captured([&] {
    r.result = vormaMacroPreprocess(&h, &r.braces, &r.brackets, &r.parens, &r.quotes, &r.ifdepth, &r.openbrace,
                                    &r.closebrace, &r.openbracket, &r.closebracket, &r.directive, &r.lines,
                                    &r.errorline, &r.escape, &r.status, run) != nullptr;
  });
  // h may come back null, and a std::string must not be built from a null pointer.
  r.text = h ? h : "";
  freestr(&h);
  return r;
}

// vormaPreprocess's answer, the text it leaves and what it printed.
struct Answer {
  // Above 0 it is the length of the text left, 0 means nothing is left, and below 0 it is an error
  // or a status such as -12 for #exit.
  int32_t code;
  std::string text;
  std::string out;
};

// Goes through vormaPreprocess, which turns the engine's out-values into one code and prints the
// reports that the tests compare.
Answer preprocess(const std::string& src, int32_t run = 1) {
  Answer a{0, "", ""};
  char* h = nullptr;
  appendstr(&h, src.c_str(), 0);
  a.out = captured([&] { a.code = vormaPreprocess(&h, "", run, 1, 0); });
  a.text = h ? h : "";
  freestr(&h);
  return a;
}

class Preproc : public ScriptTest {};

TEST_F(Preproc, BalancesLinesAndCountsOfACleanText) {
  // Quotes are counted singly, so "q" gives 2, while the three balances are openers minus closers.
  // Line numbers count from 1, and the last line feed is dropped from the text.
  Pass r = engine("set a {x [y] (z)}\nset b \"q\"\n{\n}\n");
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.text, "set a {x [y] (z)}\nset b \"q\"\n{\n}");
  EXPECT_EQ(r.braces, 0);
  EXPECT_EQ(r.brackets, 0);
  EXPECT_EQ(r.parens, 0);
  EXPECT_EQ(r.quotes, 2);
  EXPECT_EQ(r.lines, 4);
  EXPECT_EQ(r.openbrace, 3);  // the "{" last closed
  EXPECT_EQ(r.closebrace, 4);
  EXPECT_EQ(r.openbracket, 1);
  EXPECT_EQ(r.closebracket, 1);
  EXPECT_EQ(r.errorline, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.escape, 0);
}

TEST_F(Preproc, OutValuesOfUnbalancedTexts) {
  Pass open = engine("a\nb {\n{ c }\n");
  EXPECT_EQ(open.braces, 1);
  EXPECT_EQ(open.openbrace, 2);  // the innermost "{" still open
  EXPECT_EQ(open.closebrace, 3);
  Pass stray = engine("a }\nb");
  EXPECT_EQ(stray.braces, -1);
  EXPECT_EQ(stray.text, "a");  // the pass ended at the "}"
  // The balance runs 1, 2, 1 on the first line and 0, -1 on the second, so one closer too many
  // shows as -1.
  Pass brackets = engine("[[a]\n]]");
  EXPECT_EQ(brackets.brackets, -1);
  EXPECT_EQ(brackets.openbracket, 1);
  EXPECT_EQ(brackets.closebracket, 2);
  EXPECT_EQ(engine("((a)").parens, 1);
  EXPECT_EQ(engine("\"a\" \"b").quotes, 3);
}

TEST_F(Preproc, DirectiveLineIfDepthAndErrorLine) {
  Pass nested = engine("#define X\n#ifdef X\n#ifdef X\nx\n#endif\ny\n");
  EXPECT_EQ(nested.ifdepth, 1);
  EXPECT_EQ(nested.directive, 5);
  EXPECT_EQ(nested.errorline, 4);
  EXPECT_EQ(nested.text, "x");  // the processed part stays
  Pass lone = engine("#endif\n");
  EXPECT_EQ(lone.ifdepth, -1);
  EXPECT_EQ(lone.errorline, 0);
  Pass open = engine("a\n#ifndef X\nb\n");
  EXPECT_EQ(open.ifdepth, 1);
  EXPECT_EQ(open.directive, 2);
}

TEST_F(Preproc, StatusOfExitAndOfAFailedPrecedencePass) {
  // What follows #exit is dropped, but the text before it stays usable, so -12 is a status to act
  // on and not a failure.
  Pass exit = engine("a\n#exit\nb");
  EXPECT_EQ(exit.status, -12);
  EXPECT_EQ(exit.text, "a");
  Pass open_if = engine("#ifdef X\n#else\na\n#exit now");
  EXPECT_EQ(open_if.ifdepth, 0);  // an open #if is not reported after #exit
  EXPECT_EQ(open_if.text, "a");
  // #exit with fewer than two characters after it is no exit status.
  EXPECT_EQ(engine("a\n#exit\n").status, 0);
  // The run of signs in 1+++2 is refused by the precedence pass. The engine then returns null, and
  // vormaPreprocess hands on the same -13 as its code.
  Pass bad = engine("a\nset r [expr 1+++2]");
  EXPECT_FALSE(bad.result);
  EXPECT_EQ(bad.status, -13);
  EXPECT_EQ(bad.text, "a\nset r [expr 1+++2]");  // left as it was
  EXPECT_EQ(preprocess("set r [expr 1+++2]").code, -13);
}

TEST_F(Preproc, ARunWithoutResultLeavesTheTextAndWritesNoBalances) {
  // The quote opened in the #define is never closed. The balances read 0 and not the -99 they
  // started with, so they were cleared, yet they say nothing of the open brace in the text:
  // without a result they must not be used.
  Pass r = engine("#define Q \"abc\nset r {\nx\n");
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.text, "#define Q \"abc\nset r {\nx\n");
  EXPECT_EQ(r.errorline, 2);
  EXPECT_EQ(r.braces, 0);
  EXPECT_EQ(r.quotes, 0);
  Answer a = preprocess("#define Q \"abc\nset r {\nx\n");
  EXPECT_EQ(a.code, -8);
  EXPECT_EQ(a.out,
            "Error: Quote mismatch near line 2 (Count:1)\r\n"
            "       Check \\\\path escapes, \\\" combinations and mismatched \"quotes\r\n"
            "Preprocessor error near line 3\r\n");
}

TEST_F(Preproc, EscapeFlagEndsThePassAndTheReportNamesTheLine) {
  // No hex digit follows \x. The pass stops there, so the text ends before the bad escape.
  Pass r = engine("a\nb \\xZZ c");
  EXPECT_EQ(r.escape, 1);
  EXPECT_EQ(r.text, "a\nb");
  Answer a = preprocess("a\nb \\xZZ c");
  EXPECT_EQ(a.code, -3);
  EXPECT_EQ(a.out, "Error: Invalid Hex or Octal escape sequence near line 2\r\n");
}

TEST_F(Preproc, AnswersForNullEmptyAndPlainTexts) {
  EXPECT_EQ(vormaPreprocess(nullptr, "", 1, 1, 0), -10);
  char* none = nullptr;
  EXPECT_EQ(vormaPreprocess(&none, "", 1, 1, 0), -10);
  Answer empty = preprocess("");
  EXPECT_EQ(empty.code, 0);
  Answer blank = preprocess(" \r\n\t# only a comment\n");
  EXPECT_EQ(blank.code, 0);
  EXPECT_EQ(blank.text, "");
  Answer plain = preprocess("  set a 1  \n");
  // "set a 1" has seven characters once the blanks around it and the line feed are gone.
  EXPECT_EQ(plain.code, 7);
  EXPECT_EQ(plain.text, "set a 1");
  for (int k = 0; k <= 10; ++k) EXPECT_NE(vormaPreprocessErrors[k], nullptr);
  EXPECT_STREQ(vormaPreprocessErrors[8], "Empty return string");
}

TEST_F(Preproc, EmptyLinesVanishWithLineFeedsAndStayWithCrLf) {
  EXPECT_EQ(engine("a\n\n\nb\n").text, "a\nb");
  // With CR LF both empty lines survive and only the line end closing the text is dropped, so line
  // numbers still fit the source.
  EXPECT_EQ(engine("a\r\n\r\n\r\nb\r\n").text, "a\r\n\r\n\r\nb");
}

// Most of these texts break off inside an escape, a comment, a directive or a marker, where
// looking one character ahead would pass the terminating NUL. An unfinished escape stays as
// written, and a macro name that ends the text is still replaced.
TEST_F(Preproc, NothingIsReadPastTheEnd) {
  struct Case {
    const char* src;
    const char* text;
  } cases[] = {
      {"a \\x", "a \\x"},        {"a \\", "a \\"},         {"a /*", "a"},
      {"a \\x4", "a \\x4"},      {"#define N 5", ""},      {"#define N 5\nN", "5"},
      {"#define N", ""},         {"#undef", ""},           {"#ifdef", ""},
      {"#echo", ""},             {"#if", ""},              {"x#", "x"},
      {"a\\", "a\\"},            {"a \\#", "a #"},         {"a\\\n", "a"},
      {"#define Q \"a", ""},     {"#define Q \"a\\", ""},  {"{*", "{*"},
  };
  for (const Case& c : cases) {
    Pass r = engine(c.src);
    EXPECT_EQ(r.text, c.text) << c.src;
  }
}

TEST_F(Preproc, TheBlankRunBeforeABuiltInNameStays) {
  // A # that starts a built-in name is no comment, so the blank before it must stay. A real
  // comment, as in the next check, takes the blanks before it along, and the line end after it is
  // written as CR LF.
  EXPECT_EQ(engine("set a #__HOST__").text, "set a <unknown>");
  EXPECT_EQ(engine("set a  \t# c\nb").text, "set a\r\nb");
}

TEST_F(Preproc, AWrittenMacroValueOrEscapeCountsAsTheLastCharacter) {
  // A line that is only a macro word or an escape keeps its line feed.
  EXPECT_EQ(engine("#define N 10\nN\nN\n").text, "10\n10");
  // Octal 101 is 65, the letter A. Were the written A not counted as a character, the line would
  // pass for empty and lose its line feed.
  EXPECT_EQ(engine("#define N 1\n\\101\nB").text, "A\nB");
}

TEST_F(Preproc, EscapesOffWriteBackslashPairsUncounted) {
  vormaBackslashEscapes = 0;
  // With escapes off, the brace and the quote after a backslash are copied with it and left out of
  // the balances.
  Pass r = engine("a\\tb \\{ \\\"");
  EXPECT_EQ(r.text, "a\\tb \\{ \\\"");
  EXPECT_EQ(r.braces, 0);
  EXPECT_EQ(r.quotes, 0);
}

TEST_F(Preproc, MarkerLineOfTheLastExpansion) {
  // The number equals the line feeds in the source before the marker: two here, the empty line
  // included, then none, then one. It is left in a global, so the engine's result is ignored.
  engine("a\n\nset b {*}c\n");
  EXPECT_EQ(vormaExpandMarkerLine, 2);
  engine("{*}a\n");  // opening the text
  EXPECT_EQ(vormaExpandMarkerLine, 0);
  engine("a\n\\{*} \"{*}\"");
  EXPECT_EQ(vormaExpandMarkerLine, 1);
}

// The flag is a global that outlives a run, so it is cleared before and after. The #undef works in
// a run of its own that never defined the name, and in lower case.
TEST_F(Preproc, NdebugFollowsItsDefinition) {
  vormaNdebug = 0;
  engine("#define NDEBUG\n");
  EXPECT_EQ(vormaNdebug, 1u);
  engine("#undef ndebug\n");
  EXPECT_EQ(vormaNdebug, 0u);
  vormaNdebug = 0;
}

TEST_F(Preproc, TheRunFlagOffRunsNoDirectiveScript) {
  // The condition 0 is not evaluated either, so the line a inside the #if stays in the text.
  Pass r = engine("#if 0\na\n#endif\n#exec error x\nb", 0);
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.text, "a\nb");
  EXPECT_EQ(r.out, "");
}

TEST_F(Preproc, ThePrivateInterpreterLeavesTheGlobalsAsTheyWere) {
  vormaInterp* before = _pglobal_interp;
  vormaAutoexec = 0;
  // The scripts switch autoexec on and set v, but in the private interpreter: afterwards the
  // global is 0 again and v is unknown to the test's interpreter. The constant 2*3 is folded to 6
  // in the text.
  Pass r = engine("#exec option autoexec on\n#exec set v 1\nset r [calc 2*3]\n");
  EXPECT_EQ(r.text, "set r [6]");
  EXPECT_EQ(_pglobal_interp, before);
  EXPECT_EQ(vormaAutoexec, 0);
  EXPECT_EQ(var("v"), "<none>");
  // Starting from 1 tells restoring the old value from merely clearing it, here on the path where
  // the script fails.
  vormaAutoexec = 1;
  engine("#if [error x]\n");
  EXPECT_EQ(vormaAutoexec, 1);
  EXPECT_EQ(_pglobal_interp, before);
  vormaAutoexec = 0;
}

// Folding would freeze one random value into the text. The calls are only rewritten with the
// operator first and stay to be evaluated at run time.
TEST_F(Preproc, ConstantCallsOfRandomFunctionsAreNotFolded) {
  EXPECT_EQ(engine("set r [calc rnd(1,6)+0]").text, "set r [+ [funct rnd 1 6] 0]");
  EXPECT_EQ(engine("set r [calc 1+rand()]").text, "set r [+ 1 rand]");
}

TEST_F(Preproc, ManyNestedBracesPreprocessAndRun) {
  std::string deep = "set s " + std::string(1100, '{') + "x" + std::string(1100, '}') + "\nset r ok";
  Answer a = preprocess(deep);
  EXPECT_GT(a.code, 0) << a.out;
  EXPECT_EQ(a.text, deep);
  EXPECT_EQ(eval(a.text.c_str()), VORMA_OK);
  EXPECT_EQ(var("r"), "ok");
  Pass r = engine(deep);
  EXPECT_EQ(r.braces, 0);
  // One closer more than the 1100 openers gives exactly -1, so the count stays right at this
  // depth.
  EXPECT_EQ(engine(std::string(1100, '{') + std::string(1101, '}')).braces, -1);
}

TEST_F(Preproc, ADirectiveScriptThatPreprocessesAgainNestsAtMost32Runs) {
  TempFolder folder("quelt-preproc");
  // Each load of r.tcl runs the preprocessor over it, whose #exec loads it again.
  std::ofstream("r.tcl", std::ios::binary) << "set a 1\n#exec load r.tcl -quiet\n";
  // Without a limit the file would load itself until the stack ran out. The failure at the deepest
  // run comes back up, which leaves one message for each of the 32 runs and -9 for the outermost.
  // The global interpreter must be the test's own again after all of them unwind.
  Answer a = preprocess("set a 0\n#exec load r.tcl -quiet\n");
  EXPECT_EQ(a.code, -9);
  size_t failed = 0;
  for (size_t at = a.out.find("Error in #if or #exec"); at != std::string::npos;
       at = a.out.find("Error in #if or #exec", at + 1))
    ++failed;
  EXPECT_EQ(failed, 32u);
  EXPECT_EQ(_pglobal_interp, ip);
}

TEST(ExpandLineMacros, ReplacesWholeWordsOneLevel) {
  KeyValueList macros;
  macros.addstr("A", "1");
  macros.addstr("B", "A");
  macros.addstr("Q", "\"q\"");
  char* t = nullptr;
  // B becomes A and not 1, since a replaced word is not looked up again. In {xA} the A is only
  // part of a word.
  appendstr(&t, "A B [A] {xA} (A) 'A' A;A A\tA", 0);
  EXPECT_STREQ(vormaExpandLineMacros(&t, &macros), "1 A [1] {xA} (1) '1' 1;1 1\t1");
  EXPECT_STREQ(t, "1 A [1] {xA} (1) '1' 1;1 1\t1");
  freestr(&t);
  // One leading and one trailing quote go; a quote belongs to its word.
  appendstr(&t, "Q \"A\"", 0);
  // Q turns the text into "q" "A", and then the first and the last quote go. The second word is
  // "A" with its quotes, which is no macro name, so it does not become 1.
  EXPECT_STREQ(vormaExpandLineMacros(&t, &macros), "q\" \"A");
  freestr(&t);
}

TEST(ExpandLineMacros, NullEmptyOrNoTableChangeNothing) {
  KeyValueList macros;
  macros.addstr("A", "1");
  // Null means that nothing was done. The caller must keep using its own pointer, whose text is
  // untouched.
  EXPECT_EQ(vormaExpandLineMacros(nullptr, &macros), nullptr);
  char* t = nullptr;
  EXPECT_EQ(vormaExpandLineMacros(&t, &macros), nullptr);
  appendstr(&t, "A", 0);
  EXPECT_EQ(vormaExpandLineMacros(&t, nullptr), nullptr);
  EXPECT_STREQ(t, "A");
  freestr(&t);
}

TEST(RadixLiterals, ConvertsOutsideQuotesOnly) {
  // A fraction after a hex number is dropped with it, so 0x1F.5 gives 31. A prefix without a valid
  // digit, as in 0xZ or 0b2, stays. With all 64 bits set, hex is written unsigned and octal
  // signed, hence -1. A quote after two backslashes still opens a string.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0x1F &b101 0o17 0x1F.5", "31 5 15 31"},
      {"\"0x10\" 0x10", "\"0x10\" 16"},
      {"$a0b1 0xZ &hZ 0b2", "$a1 0xZ &hZ 0b2"},
      {"0xFFFFFFFFFFFFFFFF 0o1777777777777777777777", "18446744073709551615 -1"},
      {"\\\\\"0x1 \"0x1", "\\\\\"0x1 \"1"},
      {"0x", "0x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Starts from an empty heap string, so the last case passes an empty text and not a null one.
    char* t = static_cast<char*>(std::calloc(1, 1));
    appendstr(&t, c.in, 0);
    EXPECT_EQ(vormaConvertRadixLiterals(&t), 1) << c.in;
    EXPECT_STREQ(t, c.out) << c.in;
    freestr(&t);
  }
  EXPECT_EQ(vormaConvertRadixLiterals(nullptr), 0);
}

// Start-up also converts radix literals, so 0x10 arrives as 16. A text that comes out empty is a
// success, and only an error answers false.
TEST_F(Preproc, StartUpRunsTheTextBeforeExitAndStopsOnFailures) {
  std::string t = "set a 0x10\n#exit\nset a 2";
  EXPECT_TRUE(queltPrepareScript(t));
  EXPECT_EQ(t, "set a 16");
  std::string empty = "# nothing\n";
  EXPECT_TRUE(queltPrepareScript(empty));
  EXPECT_EQ(empty, "");
  std::string bad = "set a {";
  out = captured([&] { EXPECT_FALSE(queltPrepareScript(bad)); });
  // A text ends at its first NUL.
  std::string nul("set a 1\0set b 2", 15);
  EXPECT_TRUE(queltPrepareScript(nul));
  EXPECT_EQ(nul, "set a 1");
}

// Random and mutated texts through both passes: no crash, no read past the
// end (the sanitizer build checks), and every answer one of the documented.
TEST(PreprocFuzz, RandomAndMutatedTextsForAFewSeconds) {
  // The switches are globals and this test has no fixture, so it resets them itself before and
  // after, and makes its own interpreter.
  queltTestResetSwitches();
  char name[] = "swirlex.exe";
  char* texts[] = {name};
  vormaInterp* ip = queltNewInterp(1, texts);
  const std::vector<std::string> seeds = {
      "#define N 10\nset x N\n",
      "#ifdef X\na\n#else\nb\n#endif\n",
      "set s {[calc 1+2*3] [expr {$a + 2 * 3}] {calc 2 ? 3:4}}\n",
      "set r \\101\\0\\x41 \"q\\\"\" /* c */ # note\n",
      "#define S \"a \\\nb\"\n#echo S __LINE__\n#deflist\n#__LINE__ #__FILE__\n",
      "set a 0x1F &b101 0o17 $a0b1 [calc rnd(1,6)]\r\n\r\n{*}x\n#exit\n",
  };
  const char alphabet[] = "#{}[]()\"\\/*\n\r \t:$&0xbo19aAN_ifdefnelsxtcalcexpr+-?";
  // The seed is fixed, so the texts come in the same order each time, but the deadline decides how
  // many are reached.
  std::mt19937 rng(12345);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  std::string sink = captured([&] {
    while (std::chrono::steady_clock::now() < deadline) {
      std::string t;
      // Odd runs build up to 199 random characters. Even runs take a seed and change it one to six
      // times, which gets deeper into the passes than noise does.
      if (runs % 2) {
        size_t n = pick(200);
        for (size_t k = 0; k < n; ++k) t += alphabet[pick(sizeof alphabet - 1)];
      } else {
        t = seeds[pick(seeds.size())];
        for (int m = static_cast<int>(pick(6)); m >= 0; --m) {
          // An earlier change may have emptied the text, and pick(0) would divide by zero.
          size_t at = t.empty() ? 0 : pick(t.size());
          switch (pick(3)) {
            case 0: t.insert(at, 1, alphabet[pick(sizeof alphabet - 1)]); break;
            case 1: if (!t.empty()) t.erase(at, 1); break;
            // Cutting the text short leaves constructs half open at its very end.
            default: t = t.substr(0, at); break;
          }
        }
      }
      char* h = nullptr;
      appendstr(&h, t.c_str(), 0);
      // Directive scripts stay unrun: random text must not reach the system.
      int32_t code = vormaPreprocess(&h, "", 0, 1, 0);
      // Only a positive code or -12 leaves text to run, so only then does the second pass follow.
      if (code > 0 || code == -12) vormaConvertRadixLiterals(&h);
      // Accepts 0 and above, -1 to -10, -12 and -13, so -11 fails.
      EXPECT_TRUE((code >= -10 && code != -11) || code == -12 || code == -13) << t;
      freestr(&h);
      ++runs;
    }
  });
  // Fails if the loop hardly ran, since the checks inside it would then prove little.
  EXPECT_GT(runs, 100);
  vormaFreeInterp(ip);
  delete ip;
  queltTestResetSwitches();
}

}  // namespace
