// The console commands on the virtual console: what they leave in the
// cells, the attributes and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "commands/system/console_cmds.h"
#include "core/eval/eval.h"
#include "incw/console.h"
#include "platform/console.h"
#include "tests/unit/interp_fixture.h"

namespace {

// Runs scripts against a 40 by 12 virtual console and reads the cells back. Positions in the
// helpers are zero-based, while those in the scripts start at 1.
class ConsoleCmds : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    qplat::console_use_virtual(40, 12);
    // The state record is global, so it is reset to keep the previous test's console state out of
    // this one.
    ConsoleState = ConsoleStateRecord{};
    vormaRegisterConsoleCommands(ip);
  }
  int run(const char* script) { return eval(script); }
  // The row comes first here, whereas attr() takes the column first.
  std::string row(int y, int x, int n) {
    std::string s(static_cast<size_t>(n), '\0');
    qplat::console_read_chars(x, y, s.data(), n);
    return s;
  }
  int attr(int x, int y) {
    uint16_t a = 0;
    qplat::console_read_attrs(x, y, &a, 1);
    return a;
  }
  std::pair<int, int> cursor() {
    qplat::ConsoleInfo info;
    qplat::console_info(&info);
    return {info.cursor_x, info.cursor_y};
  }
};

TEST_F(ConsoleCmds, BoxDrawsEachRowAtItsPlaceInItsColours) {
  // Column 5, row 3, width 4 and height 3 cover cells 4 to 7 of rows 2 to 4. Red is 12 and blue is
  // 9, so the attribute is 12 + 9 * 16 = 156.
  ASSERT_EQ(run("box 5 3 4 3 red blue"), VORMA_OK);
  EXPECT_EQ(row(2, 4, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(row(3, 4, 4), "\xBA  \xBA");
  EXPECT_EQ(row(4, 4, 4), "\xC8\xCD\xCD\xBC");
  EXPECT_EQ(attr(4, 2), 12 | 9 * 16);
  EXPECT_EQ(attr(5, 3), 12 | 9 * 16);
  EXPECT_EQ(qplat::console_attr(), 7);  // reset after a frame
  // A box one column wide becomes a vertical line, one cell in each of its two rows.
  ASSERT_EQ(run("box 1 1 1 2 9 2 -single"), VORMA_OK);
  EXPECT_EQ(row(0, 0, 1) + row(1, 0, 1), "\xB3\xB3");
  EXPECT_EQ(qplat::console_attr(), 9 | 2 * 16);  // a line keeps its colours
}

TEST_F(ConsoleCmds, BoxNofillLeavesTheInside) {
  // Filling the screen with x first makes it visible that the inside was left untouched.
  ASSERT_EQ(run("cls x grey"), VORMA_OK);
  ASSERT_EQ(run("box 1 1 4 3 -nofill -solid"), VORMA_OK);
  EXPECT_EQ(row(1, 0, 5), "\xDBxx\xDBx");
  EXPECT_EQ(row(0, 0, 5), "\xDB\xDB\xDB\xDBx");
}

TEST_F(ConsoleCmds, ClsFillsHomesAndResets) {
  ASSERT_EQ(run("gotoxy 5 5"), VORMA_OK);
  ASSERT_EQ(run("cls # green"), VORMA_OK);
  EXPECT_EQ(row(11, 30, 10), std::string(10, '#'));
  EXPECT_EQ(attr(39, 11), 10);
  EXPECT_EQ(cursor(), std::make_pair(0, 0));
  EXPECT_EQ(qplat::console_attr(), 7);
  ASSERT_EQ(run("cls -x"), VORMA_OK);  // a word beginning with - is no fill character
  EXPECT_EQ(row(0, 0, 2), "  ");
  EXPECT_EQ(attr(0, 0), 0);
}

// Each value is reduced by one and held at zero: 3 4 gives cell 2,3, while 0 and -5 both give 0.
TEST_F(ConsoleCmds, GotoxyIsOneBasedAndBoundedBelow) {
  const struct { const char* script; int x, y; } cases[] = {
      {"gotoxy 3 4", 2, 3}, {"gotoxy 0 0", 0, 0}, {"gotoxy -5 2", 0, 1}, {"gotoxy 40 12", 39, 11}};
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.script), VORMA_OK) << c.script;
    EXPECT_EQ(cursor(), std::make_pair(c.x, c.y)) << c.script;
  }
}

TEST_F(ConsoleCmds, TextcolorSetsForegroundBackgroundOrBoth) {
  // The cases run in order on one console, each building on the last. "red" keeps the dark red
  // background set before it, "-" leaves that half alone, and no words at all restore 7.
  const struct { const char* script; int attr; } cases[] = {
      {"textcolor white darkred", 15 | 4 * 16},
      {"textcolor red", 12 | 4 * 16},
      {"textcolor - blue", 12 | 9 * 16},
      {"textcolor yellow -", 14 | 9 * 16},
      {"textcolor", 7},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.script), VORMA_OK) << c.script;
    EXPECT_EQ(qplat::console_attr(), c.attr) << c.script;
  }
}

TEST_F(ConsoleCmds, InputEditsUnderItsColoursAndClearsToEolFromTheCursor) {
  // The keys are queued before the script runs, so the input command finds them waiting; \r ends
  // the line.
  qplat::console_push_keys("hi\r", 3);
  ASSERT_EQ(run("gotoxy 2 1; input 5 -f 14 -b 1"), VORMA_OK);
  EXPECT_EQ(ip->result, "hi");
  EXPECT_EQ(row(0, 1, 5), "hi   ");
  EXPECT_EQ(attr(1, 0), 14 | 16);
  EXPECT_EQ(attr(5, 0), 14 | 16);  // the whole field
  EXPECT_EQ(qplat::console_attr(), 7);
  // From column 38 of 40, two blanks are written, in cells 37 and 38.
  ASSERT_EQ(run("cls x; gotoxy 38 2; clreol"), VORMA_OK);
  // Screen width minus the 1-based column: the last column stays.
  EXPECT_EQ(row(1, 35, 5), "xx  x");
}

}  // namespace
