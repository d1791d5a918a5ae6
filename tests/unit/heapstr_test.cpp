// Heap texts, text arrays, search, edits, replacement and splitters.
#include "incw/heapstr.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "memory_limits.h"
#include "platform/console.h"

// Allocation-failure tests need a failed allocation to answer null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// What a forked run left behind. The code is -1 when the pipe could not be made or the child did
// not exit normally, for instance when a signal ended it.
struct Child {
  int code;
  std::string out;
};

// Runs fn in a child process with standard output captured.
Child inchild(const std::function<void()>& fn) {
  // Output still buffered at the fork would be copied into the child and show up in its captured
  // text, so the buffer is emptied first.
  qplat::console_flush();
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  pid_t pid = fork();
  if (pid == 0) {
    // The child only writes, so it drops the read end and puts the write end in place of standard
    // output before fn runs.
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    fn();
    qplat::console_flush();
    // A plain return would carry on running the remaining tests in the child, and exit would run
    // the parent's exit handlers a second time. Reaching this line means fn came back, which
    // counts as code 0.
    _exit(0);
  }
  // The parent has to give up its own write end, or read would never report the end of the data
  // and the loop below would hang.
  close(fds[1]);
  std::string out;
  char buf[256];
  // The pipe is drained before waitpid because its buffer is limited: a child with much output
  // would block in write while the parent waited for it to exit.
  for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(r));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Building a std::string from a null pointer is undefined, so null becomes a visible word that
// comparisons and failure messages can use.
std::string text(const char* s) { return s ? s : "(null)"; }

// Items of an array, null items shown as "(null)".
std::vector<std::string> items(char** a, int32_t n) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < n; i++) v.push_back(text(a[i]));
  return v;
}

}  // namespace

// With a fill character, a count of zero or less still gives one character, so -4 and 'x' make
// "x". With a zero fill the text is empty but the room for n characters is cleared.
TEST(Heapstr, MakestrFillsOrZeroes) {
  struct Case { int32_t n; char fill; const char* want; } cases[] = {
      {0, 'x', "x"}, {-4, 'x', "x"}, {3, 'y', "yyy"}, {0, 0, ""}, {5, 0, ""}};
  for (auto& c : cases) {
    // Each case starts from null, because makestr stops the program when the pointer already holds
    // something, as the next test shows.
    char* s = nullptr;
    // The macro takes both values by reference, so s is compared after makestr has set it, not
    // with its earlier null.
    EXPECT_EQ(makestr(&s, c.n, c.fill), s);
    EXPECT_STREQ(s, c.want) << c.n << " " << int(c.fill);
    if (c.fill == 0) {
      // The bound is inclusive: for a count of 5, six bytes are checked, the last being the
      // terminator.
      for (int32_t i = 0; i <= c.n; i++) EXPECT_EQ(s[i], 0);
    }
    freestr(&s);
    EXPECT_EQ(s, nullptr);
  }
}

// Both stops end the process, so each runs in a child and is judged by its exit code and captured
// output.
TEST(Heapstr, FatalStopsPrintMessageLiterallyWithFailureCode) {
  Child misuse = inchild([] {
    char buf[] = "x";
    // A pointer that is not null on entry is the misuse. Overwriting it would lose whatever it
    // pointed to, so the call ends the process with code 1.
    char* s = buf;
    makestr(&s, 3, 'a');
  });
  EXPECT_EQ(misuse.code, 1);
  EXPECT_EQ(misuse.out, "makestr in != NULL");

  // Percent signs must come out unchanged, which shows the message is not used as a format. Code 0
  // turns into 1, so a fatal stop never looks like success, and a null message prints nothing but
  // keeps its code.
  struct Case { const char* msg; int32_t code; int want; const char* out; } cases[] = {
      {"100% %s %n done\n", 3, 3, "100% %s %n done\n"},
      {"stop", 0, 1, "stop"},
      {"", 2, 2, ""},
      {nullptr, 4, 4, ""}};
  for (auto& c : cases) {
    Child r = inchild([&] {
      qplat::console_write("before ", 7);  // pending output is flushed first
      fatal(c.msg, c.code);
    });
    EXPECT_EQ(r.code, c.want);
    EXPECT_EQ(r.out, std::string("before ") + c.out);
  }
}

// One text grows through the whole test, so every expectation depends on the calls before it. A
// count of 0 takes the whole source, and a larger count is only an upper limit.
TEST(Heapstr, AppendAndFree) {
  char* s = nullptr;
  EXPECT_EQ(appendstr(&s, nullptr, 0), nullptr);
  EXPECT_STREQ(appendstr(&s, "abcdef", 3), "abc");
  // The pointer is remembered because a null source must leave the very same block in place, not
  // just equal text.
  char* before = s;
  EXPECT_EQ(appendstr(&s, nullptr, 2), before);
  EXPECT_STREQ(appendstr(&s, "XYZ", 0), "abcXYZ");
  EXPECT_STREQ(appendstr(&s, "12", 5), "abcXYZ12");
  // The source lies inside the block being extended. If growing moves the block, s + 3 would point
  // to released memory, so the append has to deal with that overlap. Here the three characters at
  // offset 3 are "XYZ".
  EXPECT_STREQ(appendstr(&s, s + 3, 3), "abcXYZ12XYZ");  // part of itself
  EXPECT_STREQ(appendchar(&s, '!'), "abcXYZ12XYZ!");
  EXPECT_EQ(freestr(&s), nullptr);
  EXPECT_EQ(s, nullptr);
  EXPECT_STREQ(appendchar(&s, 'q'), "q");
  freestr(&s);
  freestr(&s);  // a second release is harmless
}

TEST(Heapstr, AppendKeepsOldTextWhenAllocationFails) {
  Child r = inchild([] {
    const size_t big = size_t(64) << 20;
    char* t = static_cast<char*>(std::malloc(big + 1));
    std::memset(t, 'a', big);
    t[big] = 0;
    char* s = nullptr;
    appendstr(&s, "keep", 0);
    limit_address_space(size_t(16) << 20);
    char* got = appendstr(&s, t, 0);
    if (got != s || std::strcmp(s, "keep") != 0) _exit(5);
    if (appendchar(&s, 'x') != s || std::strcmp(s, "keepx") != 0) _exit(6);
    _exit(0);
  });
  EXPECT_EQ(r.code, 0);
}

// A count of 0 means something different to each function: strcpyn empties the destination,
// strcatn adds nothing, and strcpyuntil copies without a limit. For strcpyuntil it is -1 that
// gives an empty text. A null source leaves the destination alone in the strcpyn and strcatn
// cases.
TEST(Heapstr, BoundedCopies) {
  struct Case { const char* start; int which; const char* src; const char* set; int32_t n; const char* want; };
  // which: 0 strcpyn, 1 strcatn, 2 strcpyuntil
  Case cases[] = {
      {"", 0, "abcdef", nullptr, 3, "abc"},  {"zz", 0, "abc", nullptr, 0, ""},
      {"zz", 0, "ab", nullptr, 9, "ab"},     {"zz", 0, nullptr, nullptr, 2, "zz"},
      {"ab", 1, "cdef", nullptr, 2, "abcd"}, {"ab", 1, "cd", nullptr, 9, "abcd"},
      {"ab", 1, nullptr, nullptr, 2, "ab"},  {"ab", 1, "cd", nullptr, 0, "ab"},
      {"zz", 2, "key=val", "=;", 0, "key"},  {"zz", 2, "key=val", "=", 2, "ke"},
      {"zz", 2, "key=val", "=", -1, ""},     {"zz", 2, "keyval", "", 0, "keyval"},
      {"zz", 2, "keyval", nullptr, 0, "keyval"}};
  for (auto& c : cases) {
    char buf[16];
    // The marker fills the whole buffer before the start text is laid over it. No expected text
    // comes near the last byte, so a changed buf[15] reveals a copy that padded or ran on too far.
    std::memset(buf, '#', sizeof buf);
    std::strcpy(buf, c.start);
    char* r = c.which == 0 ? strcpyn(buf, c.src, c.n)
            : c.which == 1 ? strcatn(buf, c.src, c.n)
                           : strcpyuntil(buf, c.src, c.set, c.n);
    EXPECT_EQ(r, buf);
    EXPECT_STREQ(buf, c.want) << c.which << " " << text(c.src) << " " << c.n;
    EXPECT_EQ(buf[15], '#');
  }
  EXPECT_EQ(strcpyn(nullptr, "a", 1), nullptr);

  // The sized forms count the terminator: 6 bytes hold five characters, so "abc" takes just "de"
  // from "defgh". In the same way a size of 3 below leaves "xy".
  char small[6] = "abc";
  strcatn_sized(small, sizeof small, "defgh");
  EXPECT_STREQ(small, "abcde");
  strcpyuntil_sized(small, 3, "xyz", "");
  EXPECT_STREQ(small, "xy");
}

// With one pointer null nothing is exchanged, and the other value stays as it was.
TEST(Heapstr, Swapint) {
  int32_t a = 1, b = -2;
  swapint(&a, &b);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 1);
  swapint(&a, nullptr);
  EXPECT_EQ(a, -2);
}

// Positions count from 1, which leaves 0 free for "not found", for null and for an empty search
// text. In "abcabc" the first "bc" is at 2 and the last at 5. Searches from the right still count
// from the left.
TEST(Strsearch, Search) {
  using Fn = int32_t (*)(const char*, const char*);
  // '[' and '{' differ only in the bit that separates upper from lower case letters, so folding by
  // that bit alone would match them wrongly. Bytes above ASCII, such as \xe9 and \xc9, are not
  // folded either.
  struct Case { Fn fn; const char* name; const char* t; const char* s; int32_t want; } cases[] = {
      {strfind, "strfind", "abcabc", "bc", 2},       {strrfind, "strrfind", "abcabc", "bc", 5},
      {strifind, "strifind", "ABC", "bc", 2},        {strrifind, "strrifind", "xAbab", "AB", 4},
      {strfind, "strfind", "abc", "", 0},            {strfind, "strfind", nullptr, "a", 0},
      {strfind, "strfind", "ab", "abc", 0},          {strrfind, "strrfind", "abc", "abc", 1},
      {strfind, "strfind", "abc", "bC", 0},          {strifind, "strifind", "a[b", "{B", 0},
      {strifind, "strifind", "\xe9t", "\xc9", 0}, {strrifind, "strrifind", "", "a", 0},
      {setpos, "setpos", "a b,c", ", ", 2},          {setrpos, "setrpos", "a b,c", ",", 4},
      {setipos, "setipos", "xyZ", "z", 3},           {setripos, "setripos", "ZaZ", "z", 3},
      {setpos, "setpos", "abc", "", 0},              {setrpos, "setrpos", nullptr, "a", 0}};
  for (auto& c : cases) EXPECT_EQ(c.fn(c.t, c.s), c.want) << c.name << " " << text(c.t);

  EXPECT_EQ(charrpos("a.b.c", '.'), 4);
  EXPECT_EQ(charpos("a.b.c", '.'), 2);
  // The terminator is not a findable character: searching for 0 answers 0, not position 4.
  EXPECT_EQ(charpos("abc", 0), 0);
  EXPECT_EQ(charipos("abC", 'c'), 3);
  EXPECT_EQ(charipos("ab[", '{'), 0);
  EXPECT_EQ(charrpos(nullptr, 'a'), 0);
  EXPECT_EQ(upperchar('q'), 'Q');
  EXPECT_EQ(upperchar('\xe9'), '\xe9');
  EXPECT_EQ(lowerchar('Q'), 'q');
  EXPECT_EQ(lowerchar('['), '[');
}

// These functions answer counts or 1 and 0 as yes and no, and the edge cases differ between them:
// an empty text passes isalnumstr but fails isopchar.
TEST(Strsearch, CountingAndClasses) {
  EXPECT_EQ(strlenmax("abcdef", 4), 4);
  EXPECT_EQ(strlenmax("ab", 4), 2);
  EXPECT_EQ(strlenmax("ab", 0), 0);
  EXPECT_EQ(strlenmax(nullptr, 3), 0);
  EXPECT_EQ(charcount("a.b..c", '.'), 3);
  EXPECT_EQ(charcount("abc", 0), 0);
  EXPECT_EQ(setcount("a\\\\b\\c", "\\"), 2);  // a doubled backslash counts once
  EXPECT_EQ(setcount("a,b;c", ",;"), 2);
  // The same text holds three backslashes. This variant does not pair them, so it answers 3 where
  // setcount answers 2.
  EXPECT_EQ(setcounti("a\\\\b\\c", "\\"), 3);
  EXPECT_EQ(setcounti("aAbB", "a"), 2);
  // The depth is openers minus closers, 2 - 1 here. It may go below zero, as the next line shows,
  // and a null set of openers counts as having none.
  EXPECT_EQ(bracketdepth("{{a}", "{x", "}"), 1);
  EXPECT_EQ(bracketdepth("}}", "{", "}"), -2);
  EXPECT_EQ(bracketdepth("{}", nullptr, "}"), -1);
  for (char c : {' ', '\t', '\r', '\n'}) EXPECT_EQ(iswhite(c), 1);
  // The vertical tab is not white here, although the standard isspace accepts it.
  EXPECT_EQ(iswhite('\v'), 0);
  EXPECT_EQ(isalnumstr("ab12"), 1);
  EXPECT_EQ(isalnumstr("ab_1"), 0);
  EXPECT_EQ(isalnumstr(""), 1);
  EXPECT_EQ(isalphastr("ab1"), 0);
  EXPECT_EQ(isalphastr("aB"), 1);
  EXPECT_EQ(isalphastr("\xe9"), 0);
  EXPECT_EQ(isopchar("<="), 1);
  EXPECT_EQ(isopchar("a+"), 0);
  EXPECT_EQ(isopchar(""), 0);
  EXPECT_EQ(isopchar(nullptr), 0);
}

// The last argument asks for a line end after the characters. A count of 0 still writes that line
// end, which is what closes the "--" line.
TEST(Strsearch, Printnchars) {
  EXPECT_EQ(inchild([] { printnchars('*', 3, 1); printnchars('-', 2, 0); printnchars('x', 0, 1); }).out,
            "***\n--\n");
}

// Positions count from 1, so the outer group of "{a{b}c}d" ends at 7. matchbracket tells failures
// apart by negative codes: -1 for a group left open, -3 for an empty or null text, -4 when both
// brackets are the same character. groupend answers 0 for those it is tried with. A text starting
// with an ordinary character answers 1 from both.
TEST(Strsearch, Brackets) {
  struct Case { const char* t; char o, c; int32_t match, group; } cases[] = {
      {"{a{b}c}d", '{', '}', 7, 7}, {"{a{b}", '{', '}', -1, 0}, {"x{}", '{', '}', 1, 1},
      {"}x", '{', '}', 1, 0},       {"", '{', '}', -3, 0},      {nullptr, '{', '}', -3, 0},
      {"(a)", '(', '(', -4, 0},     {"((x))y", '(', ')', 5, 5}};
  for (auto& c : cases) {
    EXPECT_EQ(matchbracket(c.t, c.o, c.c), c.match) << text(c.t);
    // groupend is not tried with equal brackets, so the group value of that case is only a filler.
    if (c.o != c.c) {
      EXPECT_EQ(groupend(c.t, c.o, c.c), c.group) << text(c.t);
    }
  }
}

// The edits work within the caller's buffer. strdelete with a fill character keeps the length by
// padding the end, with 0 it shortens the text, and a count beyond the length changes nothing.
// squeezechar halves each run, rounding up: four spaces become two, three become two, two become
// one.
TEST(Strsearch, InPlaceEdits) {
  struct Case { const char* in; std::function<char*(char*)> fn; const char* want; } cases[] = {
      {"abcdef", [](char* t) { return strdelete(t, 2, '*'); }, "cdef**"},
      {"abcdef", [](char* t) { return strdelete(t, 2, 0); }, "cdef"},
      {"abcdef", [](char* t) { return strdelete(t, 7, 0); }, "abcdef"},
      {"abcdef", [](char* t) { return strdelete(t, 6, 0); }, ""},
      {"abcdef", [](char* t) { return strdelete(t, 0, '*'); }, "abcdef"},
      {"a    b", [](char* t) { return squeezechar(t, ' '); }, "a  b"},
      {"a  b   c", [](char* t) { return squeezechar(t, ' '); }, "a b  c"},
      {"xx", [](char* t) { return squeezechar(t, 'x'); }, "x"},
      {"a.b.c", [](char* t) { return charreplace(t, '.', '/'); }, "a/b/c"},
      {"a,b;c", [](char* t) { return replaceset(t, ",;", '_'); }, "a_b_c"},
      {"a,b;c", [](char* t) { return replaceset(t, ",;", 0); }, "abc"},
      {"a,b", [](char* t) { return replaceset(t, "", 0); }, "a,b"},
      {"--ab--", [](char* t) { return ltrimone(t, "-"); }, "-ab--"},
      {"--ab--", [](char* t) { return rtrimone(t, "-"); }, "--ab-"},
      {" \tab \t", [](char* t) { return ltrimset(t, " \t"); }, "ab \t"},
      {" \tab \t", [](char* t) { return rtrimset(t, " \t"); }, " \tab"},
      {"xxaxx", [](char* t) { return ltrimchar(t, 'x'); }, "axx"},
      {"xxaxx", [](char* t) { return rtrimchar(t, 'x'); }, "xxa"},
      {"xxaxx", [](char* t) { return ltrimset(t, ""); }, "xxaxx"},
      {"xxaxx", [](char* t) { return rtrimset(t, nullptr); }, "xxaxx"},
      {" ,a, ", [](char* t) { return trimset(t, " ,"); }, "a"},
      {" , ", [](char* t) { return trimset(t, " ,"); }, ""},
  };
  for (auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    // Even the left trims answer the start of the buffer, so they shift the text down and do not
    // return a pointer into it.
    EXPECT_EQ(c.fn(buf), buf) << c.in;
    EXPECT_STREQ(buf, c.want) << c.in;
  }
  char t[] = "ab";
  // trimset answers null for a null set, whereas rtrimset in the table hands back the unchanged
  // text.
  EXPECT_EQ(trimset(t, nullptr), nullptr);
  EXPECT_EQ(trimset(nullptr, "a"), nullptr);
  EXPECT_EQ(strdelete(nullptr, 1, 0), nullptr);
  EXPECT_EQ(ltrimset(nullptr, "a"), nullptr);
}

// The buffer's size is not passed, so a replacement may not be longer than what it replaces. An
// empty replacement also leaves the text alone, and matches do not overlap: "aaaa" with "aa" gives
// two replacements.
TEST(Strsearch, ReplacesAllInPlace) {
  struct Case { const char* in; const char* find; const char* repl; int32_t nocase; const char* want; } cases[] = {
      {"aXbXc", "X", "--", 0, "aXbXc"},   // a longer replacement is refused
      {"a--b--c", "--", "+", 0, "a+b+c"}, {"aXbxc", "x", "_", 1, "a_b_c"},
      {"aXbxc", "x", "_", 0, "aXb_c"},    {"aaaa", "aa", "b", 0, "bb"},
      {"abc", "abc", "xyz", 0, "xyz"},    {"abc", "", "x", 0, "abc"},
      {"abc", "b", "", 0, "abc"},         {"abc", "q", "r", 0, "abc"}};
  for (auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.in);
    EXPECT_EQ(replaces_all(buf, c.find, c.repl, c.nocase), buf);
    EXPECT_STREQ(buf, c.want) << c.in << " " << c.find;
  }
  EXPECT_EQ(replaces_all(nullptr, "a", "b", 0), nullptr);
}

// Here the text may grow, and an empty replacement removes the matches, unlike the version that
// works in place. In "a-b-c" the inserted "+-+" contains the searched "-" itself, so inserted text
// must not be searched again.
TEST(Strsearch, ReplacesAllDynamic) {
  struct Case { const char* in; const char* find; const char* repl; const char* want; } cases[] = {
      {"aaa", "a", "", ""},             // every occurrence removed: the empty text
      {"a-b-c", "-", "+-+", "a+-+b+-+c"}, {"--x--", "--", "", "x"},
      {"abc", "q", "r", "abc"},         {"abc", "", "r", "abc"},
      {"aBa", "b", "x", "aBa"}};        // exact occurrences only
  for (auto& c : cases) {
    char* s = nullptr;
    appendstr(&s, c.in, 0);
    char* r = replaces_all_dynamic(&s, c.find, c.repl);
    // The block may move when the text grows, so both the answer and s have to name the current
    // one.
    EXPECT_EQ(r, s);
    EXPECT_STREQ(s, c.want) << c.in;
    freestr(&s);
  }
  char* s = nullptr;
  EXPECT_EQ(replaces_all_dynamic(&s, "a", "b"), nullptr);
  appendstr(&s, "ab", 0);
  char* old = s;
  EXPECT_EQ(replaces_all_dynamic(&s, "a", nullptr), old);
  freestr(&s);
}

// The size is the whole buffer including the terminator: turning "abcd" into "axxcd" needs 6
// bytes, so 6 succeeds and 5 is refused with the text untouched. Matching ignores case, and an
// empty replacement counts as success but changes nothing.
TEST(Strsearch, ReplaceFirst) {
  struct Case { const char* in; int32_t size; const char* find; const char* repl; bool ok; const char* want; } cases[] = {
      {"aXbX", 16, "x", "--", true, "a--bX"},  {"aXbX", 16, "Xb", "", true, "aXbX"},
      {"abcd", 16, "BC", "z", true, "azd"},    {"abcd", 16, "q", "z", false, "abcd"},
      {"abcd", 6, "b", "xx", true, "axxcd"},   {"abcd", 5, "b", "xx", false, "abcd"},
      {"abcd", 4, "b", "x", false, "abcd"}};
  for (auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.in);
    char* r = replacefirst(buf, c.size, c.find, c.repl);
    EXPECT_EQ(r, c.ok ? buf : nullptr) << c.in << " " << c.find;
    EXPECT_STREQ(buf, c.want) << c.in << " " << c.find;
    // The first call may have changed the buffer, so it is restored before the second function
    // gets the same case.
    std::strcpy(buf, c.in);
    EXPECT_EQ(replacefirstfit(buf, c.size, c.find, c.repl) != nullptr, c.ok) << c.in;
  }
  char buf[8] = "abc";
  // A size of 0 sets the two apart: replacefirst answers the buffer, replacefirstfit answers null.
  EXPECT_EQ(replacefirst(buf, 0, "a", "b"), buf);
  EXPECT_EQ(replacefirstfit(buf, 0, "a", "b"), nullptr);
  EXPECT_EQ(replacefirstfit(buf, 8, nullptr, "b"), nullptr);

  // The answer is the length of the new text, 7 for "ablongb", or 0 for an empty replacement. When
  // nothing matches it depends on the replacement: 0 for the longer "long", but the unchanged
  // length 4 for "z".
  struct Dyn { const char* in; const char* find; const char* repl; int32_t ret; const char* want; } dyn[] = {
      {"abcb", "b", "x", 4, "axcb"}, {"abcb", "bc", "", 0, "abcb"}, {"abcb", "C", "long", 7, "ablongb"},
      {"abcb", "q", "long", 0, "abcb"}, {"abcb", "q", "z", 4, "abcb"}};
  for (auto& d : dyn) {
    char* s = nullptr;
    appendstr(&s, d.in, 0);
    EXPECT_EQ(replacefirst_dynamic(&s, d.find, d.repl), d.ret) << d.find;
    EXPECT_STREQ(s, d.want) << d.find;
    freestr(&s);
  }
  char* s = nullptr;
  EXPECT_EQ(replacefirst_dynamic(&s, "a", "b"), 0);
  EXPECT_EQ(replacefirst_dynamic(nullptr, "a", "b"), 0);
}

// Arrays carry no count of their own, so the caller keeps n and passes it to each call, including
// the one that frees them.
TEST(Strarray, MakeAndAppend) {
  char** a = nullptr;
  EXPECT_EQ(makestrarray(&a, 0, 5), nullptr);
  ASSERT_NE(makestrarray(&a, 2, 0), nullptr);
  EXPECT_EQ(a[0], nullptr);
  EXPECT_EQ(a[1], nullptr);
  freestrarray(&a, 2);
  EXPECT_EQ(a, nullptr);
  // A text length of 4 gives every item five zero bytes, terminator included. With length 0 above,
  // the items themselves stay null.
  ASSERT_NE(makestrarray(&a, 2, 4), nullptr);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[1][i], 0);
  freestrarray(&a, 2);

  char x[] = "x", y[] = "y", z[] = "z";
  char* three[] = {x, nullptr, y};
  int32_t n = appendstrarray(&a, 0, three, 3, 0);
  EXPECT_EQ(items(a, n), (std::vector<std::string>{"x", "(null)", "y"}));
  EXPECT_NE(a[0], x);  // copies, not the caller's texts
  // Growing may move the array that is also the source, so the call must still find its item
  // afterwards.
  n = appendstrarray(&a, n, a, 1, 0);  // items taken from the array itself
  EXPECT_EQ(items(a, n), (std::vector<std::string>{"x", "(null)", "y", "x"}));

  char* more[] = {z, z, z};
  // The array holds 4 items and 3 are offered. A cap of 5 lets one in. Caps of 4, 3 and -1 add
  // nothing but never cut existing items, and 0 means no cap, giving 7.
  struct Cap { int32_t cap; int32_t want; } caps[] = {{5, 5}, {4, 4}, {3, 4}, {-1, 4}, {0, 7}};
  for (auto& c : caps) {
    char** b = nullptr;
    int32_t m = appendstrarray(&b, 0, a, n, 0);
    EXPECT_EQ(appendstrarray(&b, m, more, 3, c.cap), c.want) << c.cap;
    freestrarray(&b, c.want);
  }
  EXPECT_EQ(appendstrarray(&a, n, more, 0, 0), n);
  EXPECT_EQ(appendstrarray(nullptr, n, more, 1, 0), 0);

  // Without items: resize, keeping the first count (or cap) items.
  n = appendstrarray(&a, n, nullptr, 2, 0);
  EXPECT_EQ(items(a, n), (std::vector<std::string>{"x", "(null)", "y", "x", "(null)", "(null)"}));
  // The count grows from 6 to 7, but the cap of 2 keeps only the first two items, so the old "y"
  // and second "x" are gone.
  n = appendstrarray(&a, n, nullptr, 1, 2);
  EXPECT_EQ(items(a, n), (std::vector<std::string>{"x", "(null)", "(null)", "(null)", "(null)",
                                                   "(null)", "(null)"}));
  freestrarray(&a, n);
  EXPECT_EQ(appendstrarray(&a, 3, nullptr, 2, 0), 3);  // still no array
}

// The cases share one array and must run in this order, each starting from what the last one left.
// Null and empty values remove nothing, not even the null item.
TEST(Strarray, Remove) {
  char** a = nullptr;
  char p[] = "alpha", q[] = "Beta", r[] = "gamma";
  char* init[] = {p, nullptr, q, r};
  int32_t n = appendstrarray(&a, 0, init, 4, 0);
  // Removal does not keep the order: the last item takes the freed place, so dropping "alpha" from
  // alpha, null, gamma leaves gamma, null.
  struct Case { const char* value; int32_t nocase; std::vector<std::string> want; } cases[] = {
      {"delta", 0, {"alpha", "(null)", "Beta", "gamma"}},
      {"beta", 0, {"alpha", "(null)", "Beta", "gamma"}},
      {"", 0, {"alpha", "(null)", "Beta", "gamma"}},
      {nullptr, 0, {"alpha", "(null)", "Beta", "gamma"}},
      {"beta", 1, {"alpha", "(null)", "gamma"}},
      {"alpha", 0, {"gamma", "(null)"}},
      {"GAMMA", 1, {"(null)"}}};
  for (auto& c : cases) {
    EXPECT_EQ(removestrarray(&a, &n, c.value, c.nocase), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(items(a, n), c.want) << text(c.value);
  }
  freestrarray(&a, n);

  char only[] = "only";
  char* one[] = {only};
  n = appendstrarray(&a, 0, one, 1, 0);
  // Taking out the last remaining item also releases the array and sets the pointer to null, so no
  // separate free is needed.
  EXPECT_EQ(removestrarray(&a, &n, "only", 0), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(removestrarray(nullptr, &n, "x", 0), 0);
}

// The splitters differ in how they treat empty pieces. splitchars joins runs of separators but
// gives a null item for a leading one. splitfields keeps each empty field as null, even after a
// final separator. splitstr and splitcsv use empty texts instead, and splittok drops them.
TEST(Strsplit, Splitters) {
  using V = std::vector<std::string>;
  const char* N = "(null)";
  struct Case { const char* name; std::function<int32_t(char***)> fn; V want; } cases[] = {
      {"chars lead", [](char*** o) { return splitchars(",a,,b,", o, ",", 0); }, {N, "a", "b"}},
      {"chars only", [](char*** o) { return splitchars(",,,", o, ",", 0); }, {N}},
      {"chars case", [](char*** o) { return splitchars("1x2X3", o, "x", 1); }, {"1", "2", "3"}},
      {"chars exact", [](char*** o) { return splitchars("1x2X3", o, "x", 0); }, {"1", "2X3"}},
      {"chars empty", [](char*** o) { return splitchars("", o, ",", 0); }, {}},
      {"fields", [](char*** o) { return splitfields("a,,b,", o, ","); }, {"a", N, "b", N}},
      {"fields one", [](char*** o) { return splitfields(",", o, ","); }, {N, N}},
      {"fields set", [](char*** o) { return splitfields("a;b,c", o, ",;"); }, {"a", "b", "c"}},
      {"str keep", [](char*** o) { return splitstr("a--b--", o, "--", 1); }, {"a", "b"}},
      {"str lead", [](char*** o) { return splitstr("--a", o, "--", 1); }, {"", "a"}},
      {"str mid", [](char*** o) { return splitstr("a----b", o, "--", 1); }, {"a", "", "b"}},
      {"str drop", [](char*** o) { return splitstr("--a----b--", o, "--", 0); }, {"a", "b"}},
      {"str empty sep", [](char*** o) { return splitstr("abc", o, "", 0); }, {}},
      {"stri", [](char*** o) { return splitstri("aXYbxyc", o, "xy"); }, {"a", "b", "c"}},
      {"tok", [](char*** o) { return splittok("  a b\t\tc ", o, " \t"); }, {"a", "b", "c"}},
      {"tok only", [](char*** o) { return splittok("   ", o, " "); }, {}},
      {"tok null", [](char*** o) { return splittok("a b", o, nullptr); }, {}},
      // Empty CSV fields are kept, so columns never shift.
      {"csv", [](char*** o) { return splitcsv("\"x,y\",,z", o, nullptr, 0); }, {"x,y", "", "z"}},
      {"csv max", [](char*** o) { return splitcsv("\"x,y\",,z", o, nullptr, 1); }, {"x,y"}},
      {"csv max2", [](char*** o) { return splitcsv("a,,b", o, nullptr, 2); }, {"a", ""}},
      {"csv line", [](char*** o) { return splitcsv("a,b\r\n", o, nullptr, 0); }, {"a", "b"}},
      {"csv trailing", [](char*** o) { return splitcsv("a,\r\n", o, nullptr, 0); }, {"a", ""}},
      {"csv quoted nl", [](char*** o) { return splitcsv("\"a\r\nb\",\"\"", o, nullptr, 0); }, {"ab", ""}},
      {"csv lines", [](char*** o) { return splitcsv("a\nb", o, nullptr, 0); }, {"a", "b"}},
      {"csv blank", [](char*** o) { return splitcsv("\r\n", o, nullptr, 0); }, {}},
  };
  for (auto& c : cases) {
    char** a = nullptr;
    int32_t n = c.fn(&a);
    EXPECT_EQ(items(a, n), c.want) << c.name;
    // Without items no array may be left behind, since a caller seeing 0 would not know to free
    // it.
    if (n == 0) {
      EXPECT_EQ(a, nullptr) << c.name;
    }
    freestrarray(&a, n);
  }
  char** a = nullptr;
  EXPECT_EQ(splitchars(nullptr, &a, ",", 0), 0);
  EXPECT_EQ(splitfields("a", &a, nullptr), 0);
  // A non-null array on entry is refused with 0 and left as it is.
  char* busy[1] = {nullptr};
  char** used = busy;
  EXPECT_EQ(splitcsv("a,b", &used, nullptr, 0), 0);  // the array must be null on entry
  EXPECT_EQ(used, busy);
}
