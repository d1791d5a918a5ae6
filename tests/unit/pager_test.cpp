// The script lister's colours cell by cell on a virtual console, and the
// pager's pages and keys with keys pushed ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "incw/console.h"
#include "incw/pager.h"
#include "platform/console.h"

namespace {

std::string g_tapped;
void tap(const char* b, size_t n) { g_tapped.append(b, n); }

class Pager : public testing::Test {
 protected:
  void SetUp() override { fresh(80, 25); }
  void TearDown() override {
    qplat::console_set_tap(nullptr);
    PrintSyntaxColoured(1, nullptr, 0, nullptr, 0, 0, 0, 0, 0);
  }
  void fresh(int w, int h) {
    qplat::console_use_virtual(w, h);
    ConsoleState = ConsoleStateRecord{};
    OpenConsole(0);
    g_tapped.clear();
    qplat::console_set_tap(tap);
    PrintSyntaxColoured(1, nullptr, 0, nullptr, 0, 0, 0, 0, 0);
  }
  static std::string row(int y, int n) {
    std::string s(static_cast<size_t>(n), 0);
    qplat::console_read_chars(0, y, s.data(), n);
    return s;
  }
  // One attribute a cell of row y, as hex digits: "77FF" for 7, 7, 15, 15.
  static std::string attrs(int y, int n) {
    std::string s;
    for (int x = 0; x < n; ++x) {
      uint16_t a = 0;
      qplat::console_read_attrs(x, y, &a, 1);
      s += "0123456789ABCDEF"[a & 15];
    }
    return s;
  }
  static void keys(const std::string& k) { qplat::console_push_keys(k.data(), k.size()); }
};

// Each text on a fresh console with the keywords if, set and #helper
// (keyword colour 14, base 0, string colour 12): a number after "(" or an
// operator is a number, an escaped quote stays inside the string, a doubled
// backslash does not escape.
TEST_F(Pager, SyntaxColoursEveryCell) {
  struct Case {
    const char* text;
    const char* cells;  // foreground of each cell
  } cases[] = {
      {"if {$x > 0x1F}", "EE7FAA7B76666F"},
      {"set_x set.y preset set", "7777777777777777777EEE"},
      {"helper x", "DDDDDD77"},
      {"puts \"a # b /* c\" # done", "77777CCCCCCCCCCCC7222222"},
      {"\"a\\\" b\" x", "CCCCCCC77"},
      {"\"a\\\\\" b", "CCCCC777"},
      {"a [b] (c);", "77F7F7F7FF"},
      {"$a(1) ${x y}z $::g.h", "AAF6F7AAAAAAA7AAAAAA"},
      {"x+=-1", "7BBB6"},
  };
  char kw1[] = "if", kw2[] = "set", kw3[] = "#helper";
  char* words[] = {kw1, kw2, kw3};
  for (const Case& c : cases) {
    fresh(80, 25);
    PrintSyntaxColoured(0, words, 3, c.text, 0, 14, 0, 12, 0);
    std::string expect = c.cells;
    EXPECT_EQ(attrs(0, static_cast<int>(expect.size())), expect) << c.text;
    EXPECT_EQ(row(0, static_cast<int>(std::strlen(c.text))), c.text);
    EXPECT_EQ(WhereY(), 2) << c.text;  // a line end after the text
  }
}

TEST_F(Pager, StringsAndCommentsRunOverLines) {
  char* none[] = {nullptr};
  PrintSyntaxColoured(0, none, 0, "a /* open", 0, 14, 0, 12, 0);
  PrintSyntaxColoured(0, none, 0, "# still */ b", 0, 14, 0, 12, 0);
  PrintSyntaxColoured(0, none, 0, "x \"str", 0, 14, 0, 12, 0);
  PrintSyntaxColoured(0, none, 0, "ing\" y", 0, 14, 0, 12, 0);
  PrintSyntaxColoured(0, none, 0, "/* again", 0, 14, 0, 12, 0);
  PrintSyntaxColoured(1, none, 0, nullptr, 0, 14, 0, 12, 0);
  PrintSyntaxColoured(0, none, 0, "c */", 0, 14, 0, 12, 0);
  EXPECT_EQ(attrs(0, 9), "772222222");
  EXPECT_EQ(attrs(1, 12), "222222222277");
  EXPECT_EQ(attrs(2, 6), "77CCCC");
  EXPECT_EQ(attrs(3, 6), "CCCC77");
  // After the reset the comment is over: "*/" are operators.
  EXPECT_EQ(attrs(5, 4), "77BB");
}

TEST_F(Pager, EndMarkerAndLineEnds) {
  PrintSyntaxColoured(0, nullptr, 0, "", 1, 14, 0, 12, 0);
  EXPECT_EQ(row(0, 2), "\x11\xD9");
  EXPECT_EQ(attrs(0, 3), "FF7");
  EXPECT_EQ(WhereY(), 2);
  // Inside a string a CR and an LF are shown as escapes.
  PrintSyntaxColoured(0, nullptr, 0, "\"a\rb\nc\"", 0, 14, 0, 12, 0);
  EXPECT_EQ(row(1, 9), "\"a\\rb\\nc\"");
  EXPECT_EQ(GetTextAttr(), 7);
}

// The lines "L1" to "Ln".
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back("L" + std::to_string(i));
  return v;
}

struct Paged {
  int32_t answer;
  std::vector<std::string> before_prompts;  // the line shown before each prompt
  std::string out;
};

Paged page_through(std::vector<std::string> lines, const std::string& pushed) {
  std::vector<char*> p;
  for (std::string& l : lines) p.push_back(l.data());
  qplat::console_push_keys(pushed.data(), pushed.size());
  g_tapped.clear();
  Paged r;
  r.answer = ConsolePager(p.data(), static_cast<int32_t>(p.size()), 0, 0, 1, 0, nullptr, 0);
  r.out = g_tapped;
  for (size_t at = r.out.find("-- More"); at != std::string::npos; at = r.out.find("-- More", at + 1)) {
    size_t end = r.out.rfind("\r\n", at);
    size_t start = end == std::string::npos || end == 0 ? std::string::npos : r.out.rfind("L", end);
    r.before_prompts.push_back(start == std::string::npos ? "" : r.out.substr(start, end - start));
  }
  return r;
}

// The text after the n-th prompt (0 the first), up to the next prompt.
std::string after_prompt(const std::string& out, int n) {
  size_t at = std::string::npos;
  for (int i = 0; i <= n; ++i) at = out.find("-- More", at + 1);
  size_t next = std::min(out.find("-- More", at + 1), out.find("-- End", at + 1));
  return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

TEST_F(Pager, PromptsAfterEveryPageOfTwentyThree) {
  Paged r = page_through(numbered(100), "    \x1b");
  EXPECT_EQ(r.answer, 27);
  EXPECT_EQ(r.before_prompts, (std::vector<std::string>{"L23", "L46", "L69", "L92"}));
  EXPECT_NE(r.out.find("L100\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("-- End - ESC to Close --"), std::string::npos);
}

TEST_F(Pager, KeysMoveThroughTheText) {
  // End at the first prompt: lines 93 to 100 follow.
  Paged end = page_through(numbered(100), "\x1b[F\x1b");
  std::string shown = after_prompt(end.out, 0);
  EXPECT_NE(shown.find("L93\r\n"), std::string::npos);
  EXPECT_EQ(shown.find("L24\r\n"), std::string::npos);
  EXPECT_EQ(end.answer, 27);

  // PgDn, then PgUp at the second prompt: lines 1 to 23 again.
  Paged up = page_through(numbered(100), "\x1b[6~\x1b[5~\x1b");
  ASSERT_EQ(up.before_prompts.size(), 3u);
  EXPECT_EQ(up.before_prompts[2], "L23");
  EXPECT_NE(after_prompt(up.out, 1).find("L1\r\n"), std::string::npos);

  // Home at the end prompt starts again; Esc at a prompt leaves at once.
  Paged home = page_through(numbered(30), " \x1b[H\x1b");
  EXPECT_EQ(home.before_prompts, (std::vector<std::string>{"L23", "L23"}));
  EXPECT_EQ(home.answer, 27);
  Paged esc = page_through(numbered(100), "\x1b");
  EXPECT_EQ(esc.before_prompts.size(), 1u);
  EXPECT_EQ(esc.out.find("L24\r\n"), std::string::npos);
  EXPECT_EQ(esc.out.find("-- End"), std::string::npos);
}

TEST_F(Pager, SmallConsolesAndNoPaging) {
  // Two rows: no page to fill, so no prompt until the end.
  fresh(80, 2);
  Paged none = page_through(numbered(5), "\x1b");
  EXPECT_TRUE(none.before_prompts.empty());
  EXPECT_NE(none.out.find("L5\r\n-- End"), std::string::npos);
  // Three rows: a page of one line, a prompt after every line but the first.
  fresh(80, 3);
  Paged one = page_through(numbered(4), "   \x1b");
  EXPECT_EQ(one.before_prompts, (std::vector<std::string>{"L2", "L3", "L4"}));
  // Without paging every line once, and 0.
  fresh(80, 25);
  std::vector<std::string> lines = numbered(40);
  std::vector<char*> p;
  for (std::string& l : lines) p.push_back(l.data());
  g_tapped.clear();
  EXPECT_EQ(ConsolePager(p.data(), 40, 0, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(g_tapped.find("--"), std::string::npos);
  EXPECT_NE(g_tapped.find("L1\r\n"), std::string::npos);
  EXPECT_NE(g_tapped.find("L40\r\n"), std::string::npos);
  EXPECT_EQ(ConsolePager(nullptr, 3, 0, 0, 1, 0, nullptr, 0), 0);
}

TEST_F(Pager, HeaderAndKeywordsAndBanner) {
  std::string head = "Title", body = "if x";
  char* lines[] = {head.data(), body.data()};
  char kw[] = "if";
  char* words[] = {kw};
  EXPECT_EQ(ConsolePager(lines, 2, 0x10, 0, 0, 1, words, 1), 0);
  EXPECT_EQ(row(0, 5), "Title");
  EXPECT_EQ(attrs(0, 1), "F");  // blue background with the foreground made bright
  uint16_t a = 0;
  qplat::console_read_attrs(78, 0, &a, 1);
  EXPECT_EQ(a, 0x1F);  // padded to 79 columns
  EXPECT_EQ(attrs(1, 4), "BB77");
  fresh(80, 25);
  PrintBanner(0x10, 15, 0);
  qplat::console_read_attrs(0, 0, &a, 1);
  EXPECT_EQ(a, 0x1F);
  EXPECT_EQ(row(0, 11), " Quelt 1.27");
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(GetTextAttr(), 15);
}

}  // namespace
