// Channel and whole-file handlers at unit level: the seek operation (only
// the file command reaches it), binary round trips and the CSV field text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/system/channels.h"
#include "commands/system/wholefile.h"
#include "core/eval/eval.h"
#include "core/vars/options.h"
#include "incw/heapstr.h"
#include "tests/unit/interp_fixture.h"
#include "tests/unit/temp_folder.h"

namespace {

class Channels : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    vormaRegisterChannelCommands(ip);
    vormaRegisterWholeFileCommands(ip);
    vormaRegisterWritefileCommand(ip);
  }
  // The channel table is global and would carry open files into the next test. Each round takes
  // the first entry afresh, because erasing it makes the old iterator invalid.
  void TearDown() override {
    while (!vormaChannelTable.empty()) {
      std::fclose(vormaChannelTable.begin()->second);
      vormaChannelTable.erase(vormaChannelTable.begin());
    }
    InterpTest::TearDown();
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next line runs.
  void write(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  std::string slurp(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int seek(std::vector<std::string> words) { return call_handler(vormaCommandSeek, std::move(words)); }
  std::string open(const char* name) {
    EXPECT_EQ(call({"open", name}), VORMA_OK);
    return ip->result;
  }
  TempFolder folder{"quelt-channels"};
};

TEST_F(Channels, SeekFromStartCurrentAndEnd) {
  write("s.txt", "0123456789");
  std::string ch = open("s.txt");
  // The rows share one channel, and each is followed by a read of one byte, so the order matters:
  // after the first row the position is 5, and moving on by 2 gives the 7 of the second. From the
  // end, 10 - 3 gives the third.
  const struct { std::vector<std::string> words; const char* next; } cases[] = {
      {{"seek", ch, "4"}, "4"},        {{"seek", ch, "2", "1"}, "7"},   {{"seek", ch, "-3", "2"}, "7"},
      {{"seek", ch, "-1", "7"}, "9"},  // an origin above 2 seeks from the end
      {{"seek", ch, "3", "-5"}, "3"},  // below 0 from the start
  };
  for (const auto& c : cases) {
    ASSERT_EQ(seek(c.words), VORMA_OK);
    EXPECT_EQ(ip->result, "1");
    ASSERT_EQ(call({"read", ch, "-bytes", "1"}), VORMA_OK);
    EXPECT_EQ(ip->result, c.next);
  }
  ASSERT_EQ(seek({"seek", ch, "-100"}), VORMA_OK);
  EXPECT_EQ(ip->result, "0");  // before the start: refused
  ip->result = "kept";
  EXPECT_EQ(seek({"seek", "9", "0"}), VORMA_ERROR);
  EXPECT_EQ(ip->result, "kept");  // an unknown channel answers nothing
  EXPECT_NE(seek({"seek", ch}), VORMA_OK);  // the offset is needed
}

TEST_F(Channels, TellAnswersSixtyFourBitPositions) {
  FILE* f = std::fopen("big.bin", "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(ftruncate(fileno(f), int64_t{5} << 30), 0);  // sparse: no space used
  std::fclose(f);
  std::string ch = open("big.bin");
  // The position is the last byte of the file, 5368709120 - 1. It does not fit in 32 bits, so an
  // answer cut to that width would differ.
  ASSERT_EQ(fseeko(queltChannelWord(ch.c_str()), (int64_t{5} << 30) - 1, SEEK_SET), 0);
  ASSERT_EQ(call({"tell", ch}), VORMA_OK);
  EXPECT_EQ(ip->result, "5368709119");
  ASSERT_EQ(call({"filesize", "big.bin"}), VORMA_OK);
  EXPECT_EQ(ip->result, "5368709120");
}

TEST_F(Channels, BinaryBytesSurviveReadfileAndWritefileVar) {
  // The length is given because the text holds NUL bytes; without it the string would end after
  // the first letter.
  const std::string bytes("a\0b\r\n\xff\0", 7);
  write("in.bin", bytes);
  ASSERT_EQ(call({"readfile", "in.bin", "v"}), VORMA_OK);
  EXPECT_EQ(ip->result, "7");
  EXPECT_EQ(var("v"), bytes);
  ASSERT_EQ(call({"writefile", "out.bin", "v", "-var"}), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(slurp("out.bin"), bytes);
  // The count of 3 cuts right after the b, so the NUL must be written as a byte and not end the
  // output.
  ASSERT_EQ(call({"writefile", "cut.bin", "v", "3", "-var"}), VORMA_OK);
  EXPECT_EQ(slurp("cut.bin"), bytes.substr(0, 3));
  ASSERT_EQ(call({"readfile", "in.bin"}), VORMA_OK);
  EXPECT_EQ(ip->result, "a");  // a text result ends at the first NUL
  std::string ch = open("in.bin");
  ASSERT_EQ(call({"read", ch}), VORMA_OK);
  EXPECT_EQ(ip->result, "a");
}

TEST_F(Channels, GetsLengthGrowsTheLineAsNeeded) {
  std::string longline(100000, 'x');
  write("l.txt", longline + "yz\r\nnext\n");
  std::string ch = open("l.txt");
  // The length is 2^32 + 1, which would shrink to 1 if kept in 32 bits and return a single
  // character. Instead the whole line comes back, 100000 + 2 characters, without its line end.
  ASSERT_EQ(call({"gets", ch, "v", "-length", "4294967297"}), VORMA_OK);
  EXPECT_EQ(ip->result, "100002");
  EXPECT_EQ(var("v"), longline + "yz");
  ASSERT_EQ(call({"gets", ch, "-", "-length", "0"}), VORMA_OK);  // below 1 counts as 1
  EXPECT_EQ(var("-"), "n");
}

TEST(SplitCsvLine, FieldText) {
  // Each row gives the line, the field limit (0 for no limit), the line end switch, the text and
  // the count. Blanks around a field go, a field with inner white space gets braces, an empty one
  // becomes {}, and quotes protect a comma.
  const struct { const char* line; int32_t max, crlf; const char* text; int32_t count; } cases[] = {
      {"a, b c ,d", 0, 0, "a {b c} d", 3},
      {"x,,\"q,r\",  ", 0, 0, "x {} q,r {}", 4},
      {"t\tu,v", 0, 0, "{t\tu} v", 2},
      {"a,b,c", 2, 0, "a b", 2},
      {"a,b", 0, 1, "a\r\n b\r\n", 2},
  };
  for (const auto& c : cases) {
    char* out = nullptr;
    EXPECT_EQ(vormaSplitCsvLine(c.line, &out, c.max, c.crlf), c.count) << c.line;
    EXPECT_STREQ(out, c.text) << c.line;
    // The text belongs to the caller, and the pointer must be null again before the next call.
    freestr(&out);
  }
  char* out = nullptr;
  EXPECT_EQ(vormaSplitCsvLine("", &out, 0, 0), 0);
  EXPECT_EQ(out, nullptr);
  char taken[] = "x";
  // The pointer leads to an array on the stack, so the function must neither free nor replace it;
  // it answers 0.
  char* busy = taken;
  EXPECT_EQ(vormaSplitCsvLine("a,b", &busy, 0, 0), 0);  // out must be null
}

}  // namespace
