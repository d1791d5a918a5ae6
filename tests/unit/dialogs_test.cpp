// The file dialogs' filter list and the input box's geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "incw/filedlg.h"
#include "incw/inputbox.h"

namespace {

// The zero-byte list as its texts; the final empty entry must be there.
std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> out;
  EXPECT_GE(list.size(), 1u);
  EXPECT_EQ(list.back(), '\0');
  size_t start = 0;
  // Stops at the final empty entry: for "a", "b" and the closing zero the list has 5 bytes, start
  // goes 0, 2, 4, and 4 + 1 is no longer below 5.
  while (start + 1 < list.size()) {
    size_t end = list.find('\0', start);
    out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(FilterList, PairsAndAllFiles) {
  // In the comma form each pattern serves as its own description; with bars, descriptions and
  // patterns are already paired. Empty pieces are dropped, since an empty entry would end the list
  // early.
  struct Case {
    const char* filter;
    Texts want;
  } cases[] = {
      {"*.txt", {"*.txt", "*.txt", "All Files (*.*)", "*.*"}},
      {"*.txt,*.doc", {"*.txt", "*.txt", "*.doc", "*.doc", "All Files (*.*)", "*.*"}},
      {"*.txt,,*.doc,", {"*.txt", "*.txt", "*.doc", "*.doc", "All Files (*.*)", "*.*"}},
      {"Text files|*.txt", {"Text files", "*.txt", "All Files (*.*)", "*.*"}},
      {"Text files|*.txt|", {"Text files", "*.txt", "All Files (*.*)", "*.*"}},
      {"", {"All Files (*.*)", "*.*"}},
      {nullptr, {"All Files (*.*)", "*.*"}},
  };
  // The fallback keeps a null char pointer out of the output stream.
  for (const Case& c : cases) EXPECT_EQ(entries(BuildFilterList(c.filter)), c.want) << (c.filter ? c.filter : "null");
}

TEST(FilterList, LongListsKeepWholePairsWithinTheLimit) {
  std::string filter;
  // These forty pairs would need 460 bytes, so the list has to be cut.
  for (int i = 0; i < 40; ++i) filter += "*.e" + std::to_string(i) + ",";
  std::string list = BuildFilterList(filter.c_str());
  EXPECT_LE(list.size(), 260u);
  Texts got = entries(list);
  ASSERT_EQ(got.size() % 2, 0u);
  for (size_t i = 0; i < got.size(); i += 2) EXPECT_EQ(got[i], got[i + 1]);
  EXPECT_EQ(got.back(), got[got.size() - 2]);  // no pattern without its description
  // One zero ends the last text and the other is the empty entry that ends the list.
  EXPECT_EQ(list.substr(list.size() - 2), std::string(2, '\0'));
  // Longer than 238 before the end: no "All Files".
  EXPECT_EQ(list.find("All Files"), std::string::npos);
}

TEST(InputBox, Geometry) {
  struct Case {
    // Sizes 0 and 1 choose the automatic 307 by 130 box; others are raised to at least 250 by 120.
    // A negative coordinate centres that axis alone, rounding up: (1024 - 251) / 2 = 386.5 gives
    // 387 while y stays 7.
    int x, y, w, h;
    InputBoxGeometry want;
  } cases[] = {
      {-1, -1, 0, 0, {359, 319, 307, 130}},  // the automatic box, centred
      {-1, -1, 1, 1, {359, 319, 307, 130}},
      {10, 20, 100, 50, {10, 20, 250, 120}},
      {0, 0, 400, 200, {0, 0, 400, 200}},
      {-5, 7, 251, 121, {387, 7, 251, 121}},
  };
  for (const Case& c : cases) {
    InputBoxGeometry g = InputBoxLayout(1024, 768, c.x, c.y, c.w, c.h);
    EXPECT_EQ(g.x, c.want.x) << c.w;
    EXPECT_EQ(g.y, c.want.y) << c.h;
    EXPECT_EQ(g.width, c.want.width) << c.w;
    EXPECT_EQ(g.height, c.want.height) << c.h;
  }
}

}  // namespace
