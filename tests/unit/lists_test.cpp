// List commands through the command table: word counts, texts with line
// ends, the sort against tclsh, and the sizes that must stay fast.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands/values/listsearch.h"
#include "interp_fixture.h"

namespace {

class ListsTest : public ScriptTest {
 protected:
  // Returns a copy, so a text taken from one command stays the same when the next command writes
  // its own result.
  std::string result() const { return ip->result; }
};

TEST_F(ListsTest, TooFewOrTooManyWordsAnswerWrongArgs) {
  // The first word is the command itself: {"llength", "a", "b"} is one word too many and
  // {"lrange", "a", "0"} lacks its second index. The test expects the same code, 6, from each of
  // these calls.
  const std::vector<std::vector<std::string>> calls = {
      {"llength"}, {"llength", "a", "b"}, {"lcount"}, {"lindex"}, {"lrange", "a", "0"}, {"lreplace", "a", "0"},
      {"lremove", "a"}, {"lreverse"}, {"lset", "x"}, {"lassign", "a"}, {"lappend", "x"}, {"join"}, {"split"},
      {"range"}, {"lmap", "x"}, {"lrand"}, {"lrand", "a", "-x"}, {"lpush", "a"}, {"lpop"}, {"lpeek"}, {"ltail"},
      {"lsearch", "a"}, {"in", "a"}, {"ni", "a"}, {"lsort"}, {"array_to_list"}, {"list_to_array", "a"},
      {"array_to_string"}, {"string_to_array", "a"}};
  for (const auto& words : calls) EXPECT_EQ(call(words), 6) << words[0] << " with " << words.size() << " words";
}

TEST_F(ListsTest, StringToArrayCutsLinesAtEveryLineEnd) {
  // The text holds two CR LF pairs in a row. The empty line between them makes no element, so the
  // answer is 2 and the join below gives "x,y" rather than "x,,y".
  ASSERT_EQ(call({"string_to_array", "x\r\n\r\ny", "arr"}), 0);
  EXPECT_EQ(result(), "2");
  ASSERT_EQ(eval("array_to_string arr -join ,"), 0);
  EXPECT_EQ(result(), "x,y");
}

TEST_F(ListsTest, LcountTrimsLineEndsFromTheVariable) {
  ASSERT_EQ(call({"set", "v", "a {b c}\r\n\t \n"}), 0);
  ASSERT_EQ(call({"lcount", "v", "-var"}), 0);
  EXPECT_EQ(result(), "2");
  // With -var the command takes a name, not a list, and it changes that variable: the mixed tail
  // of CR, LF, tab and space is gone after the count.
  EXPECT_EQ(var("v"), "a {b c}");
}

TEST_F(ListsTest, SplitBracesTheSpecialCharacters) {
  // An empty separator makes each character an element. The letters stay bare, while tab, line
  // feed and quote come back in braces so that the result is still a list of five.
  ASSERT_EQ(call({"split", "a\tb\n\"", ""}), 0);
  EXPECT_EQ(result(), "a {\t} b {\n} {\"}");
}

// The same list sorted here and by tclsh, option by option.
std::string tclsh_sort(const std::string& list, const std::string& options) {
  // mkstemp writes the final name into this array, so it must be writable and cannot be a pointer
  // to a literal.
  char path[] = "/tmp/quelt-lsort-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "<no file>";
  // The list is pasted between braces, so its own braces would have to balance; the word and
  // number lists used below have none. Without -nonewline the output would end in a line feed and
  // match nothing.
  std::string script = "puts -nonewline [lsort " + options + " {" + list + "}]\n";
  // fdopen takes over the descriptor, so the fclose below ends both. It must come before tclsh
  // starts, or the script could still sit in the buffer.
  FILE* f = fdopen(fd, "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  std::string out;
  if (FILE* p = popen(("tclsh " + std::string(path)).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  std::remove(path);
  return out;
}

TEST_F(ListsTest, LsortGivesExactlyWhatTclshGives) {
  if (std::system("command -v tclsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tclsh";
  // A fixed seed lets a failing list be produced again by another run.
  std::mt19937 gen(20261219);
  // Sixty picks from thirteen words must repeat some, and words that differ just in case tie under
  // -nocase, so the order of ties is compared too. In ASCII the underscore lies between the
  // capitals and the small letters, so "_x" shows which way case is folded.
  const char* words[] = {"apple", "Apple", "APPLE", "b", "B", "banana", "_x", "Zeta", "zeta", "a1", "A1", "x-y", "9"};
  // The first text of a pair goes to tclsh, the second to the command here, which also takes
  // -descending for -decreasing.
  const std::vector<std::pair<const char*, const char*>> textopts = {
      {"", ""}, {"-nocase", "-nocase"}, {"-decreasing", "-decreasing"}, {"-nocase -decreasing", "-nocase -descending"}};
  const std::vector<std::pair<const char*, const char*>> intopts = {
      {"-integer", "-integer"}, {"-integer -decreasing", "-integer -decreasing"},
      {"-integer -nocase", "-integer -nocase"}, {"-real", "-real"}, {"-real -decreasing", "-real -descending"}};
  for (int round = 0; round < 8; ++round) {
    std::string text, numbers;
    for (int i = 0; i < 60; ++i) {
      text += std::string(i ? " " : "") + words[gen() % std::size(words)];
      // Values run from -20 to 20, and about one in five gets twelve zeros: 7 becomes
      // 7000000000000, past 32 bits, while 0 becomes a longer text of equal value.
      numbers += std::string(i ? " " : "") + std::to_string(static_cast<int64_t>(gen() % 41) - 20) +
                 (gen() % 5 == 0 ? "000000000000" : "");
    }
    // Cuts the options at spaces into separate words, so "-integer -nocase" adds two words and ""
    // adds none. A failed call gives a text that no sorted list here equals.
    auto ours_sorted = [&](const std::string& list, const char* options) {
      std::vector<std::string> w = {"lsort", list};
      for (const char* o = options; *o;) {
        const char* e = o;
        while (*e && *e != ' ') ++e;
        w.emplace_back(o, e);
        // Steps over the space, or stays on the terminator so that the loop ends.
        o = *e ? e + 1 : e;
      }
      return call(w) == 0 ? result() : std::string("<failed>");
    };
    for (const auto& [tcl, ours] : textopts)
      EXPECT_EQ(ours_sorted(text, ours), tclsh_sort(text, tcl)) << "lsort " << tcl << " {" << text << "}";
    for (const auto& [tcl, ours] : intopts)
      EXPECT_EQ(ours_sorted(numbers, ours), tclsh_sort(numbers, tcl)) << "lsort " << tcl << " {" << numbers << "}";
  }
}

TEST_F(ListsTest, SortRoutineAnswersNullForNothing) {
  EXPECT_EQ(vormaSortList(nullptr, 1, 0, 0, 0), nullptr);
  EXPECT_EQ(vormaSortList("", 1, 0, 0, 0), nullptr);
  // With 2 as the second argument the order falls, and the element with a space gets its braces
  // back. The caller owns the text and releases it with free.
  char* s = vormaSortList("b {x y} a", 2, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "{x y} b a");
  std::free(s);
}

// Processor seconds of this thread: a busy machine does not count.
double seconds_of(const std::function<void()>& work) {
  // Work handed to another thread, or time spent asleep, would not show in this clock.
  auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  };
  double t0 = now();
  work();
  return now() - t0;
}

TEST_F(ListsTest, LargeListsStayFast) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "timings mean nothing under the sanitizers";
#endif
  // A million integers sort in well under a few seconds.
  std::mt19937 gen(7);
  std::string big;
  for (int i = 0; i < 1000000; ++i) big += std::to_string(static_cast<int32_t>(gen())) + ' ';
  // A failed ASSERT leaves just this lambda, so the time check below still runs.
  double t = seconds_of([&] { ASSERT_EQ(call({"lsort", big, "-integer"}), 0); });
  EXPECT_LT(t, 3.0);
  // A walk by index over an unchanged list splits it once.
  ASSERT_EQ(eval("set l {}; for {set i 0} {< $i 20000} {++ i} {lappend l x$i}"), 0);
  // Splitting at each lookup would pass over 20000 elements 20000 times, 400 million in all, and
  // break the limit. The value of e checked next shows that the loop reached its last index.
  t = seconds_of([&] { ASSERT_EQ(eval("for {set i 0} {< $i 20000} {++ i} {set e [lindex $l $i]}"), 0); });
  EXPECT_EQ(var("e"), "x19999");
  EXPECT_LT(t, 3.0);
}

}  // namespace
