// The number-literal classifier, the write widths of setb, and random
// addresses fed to every command that takes one.
#include "commands/lang/rawmem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/vars/structs.h"
#include "commands/lang/structcmd.h"
#include "interp_fixture.h"

namespace {

// The width is the number of bytes the value needs, and only prefixed forms have one: 0x123 takes
// 2, nine binary ones (511) take 2, and decimal 42 gives 0. A digit outside the base refuses the
// whole text, as in 0b102, but 08 falls back to decimal 8.
TEST(Classifier, KindsValuesAndWidths) {
  struct Case {
    const char* text;
    int32_t kind;
    int64_t value;
    int32_t width;
  };
  const Case cases[] = {
      {"", 0, 0, 0},          {"abc", 0, 0, 0},         {"0xFF", 3, 255, 1},     {"&hff", 3, 255, 1},
      {"0X1234", 3, 0x1234, 2}, {"0x123", 3, 0x123, 2},  {"0b101", 4, 5, 1},      {"&B111111111", 4, 511, 2},
      {"0o17", 6, 15, 1},     {"017", 5, 15, 1},        {"0777", 5, 511, 2},     {"08", 1, 8, 0},
      {"0", 1, 0, 0},         {"42", 1, 42, 0},         {"-7", 1, -7, 0},        {"0x", 0, 0, 0},
      {"0xG1", 0, 0, 0},      {"0b102", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Both start at 99 so that a refused text passes only if the classifier itself writes the
    // zeros.
    int64_t value = 99;
    int32_t width = 99;
    EXPECT_EQ(vormaClassifyNumberLiteral(c.text, &value, &width), c.kind) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
  }
}

class RawMemory : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // x is 8 bytes and y the single byte declared after it, which lets y show a write that runs
    // past x.
    ASSERT_EQ(eval("option autoexec off; struct p {x 8 y 1}"), VORMA_OK);
  }
  // Reads the field's bytes as a number; bytes is the count, passed as text like any script word.
  int64_t read(const char* field, const char* bytes) {
    EXPECT_EQ(call({"ofaddressb", field, bytes}), VORMA_OK);
    return std::stoll(ip->result);
  }
};

TEST_F(RawMemory, SetbWritesTheWidthItWasGiven) {
  // 3, 5, 6 and 7 bytes stay 3, 5, 6 and 7: nothing past them changes.
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8}) {
    // Filling with ones first proves that the decimal 0 clears all 8 bytes; any left over would
    // show above a narrower write.
    ASSERT_EQ(call({"setb", "p.x", "0xFFFFFFFFFFFFFFFF", "8"}), VORMA_OK);
    ASSERT_EQ(call({"setb", "p.x", "0", "-value"}), VORMA_OK);  // a decimal fills the field
    ASSERT_EQ(call({"setb", "p.x", "0x0102030405060708", std::to_string(w)}), VORMA_OK) << w;
    // The low w bytes are expected: width 3 gives 0x060708. Width 8 is handled apart because
    // shifting a 64-bit value by 64 is undefined in C++.
    uint64_t want = 0x0102030405060708ull & (w == 8 ? ~0ull : (1ull << (8 * w)) - 1);
    EXPECT_EQ(static_cast<uint64_t>(read("p.x", "8")), want) << w;
    EXPECT_EQ(read("p.y", "1"), 0) << w;
  }
}

TEST_F(RawMemory, SetbNeverRepointsAField) {
  ASSERT_EQ(eval("set v 12345678"), VORMA_OK);
  std::string before = var("p.x");
  // The call gives neither a width nor -value. The number in the expected message is the text held
  // by v.
  EXPECT_EQ(call({"setb", "p.x", "v"}), VORMA_ERROR);
  EXPECT_EQ(message(), "setb: Failed to dereference address 'p.x' (12345678) for var 'p.x' at level 0 in root\r\n");
  EXPECT_EQ(ip->result, "0");
}

TEST_F(RawMemory, StructCreateRefusesAFieldPastItsBlock) {
  // A plug-in hands queltStructCreate its own field texts, unchecked.
  for (const char* size : {"6", "9223372036854775807"}) {
    std::string a = "a 3", b = std::string("b ") + size;
    char* fields[] = {a.data(), b.data(), nullptr};
    EXPECT_EQ(queltStructCreate(ip, "w", 8, 2, fields, nullptr), 0u) << size;
    // A refusal leaves nothing behind, neither the structure's own variable nor its field.
    EXPECT_EQ(queltGetVar(ip, "w", -1), nullptr) << size;
    EXPECT_EQ(queltGetVar(ip, "w.b", -1), nullptr) << size;
  }
}

TEST_F(RawMemory, RandomAddressesAnswerZeroOrOne) {
  ASSERT_EQ(eval("set v abcdef; set m [malloc 16]; struct q {a 4}"), VORMA_OK);
  // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
  std::mt19937_64 rng(12345);
  std::vector<std::string> numbers = {"0", "-1", "1048576", "1048575", "2147483647", "2147483648",
                                      "-9223372036854775808", "9223372036854775807", "abc", ""};
  // This range lies around 1048576 (0x100000), which the list above also holds together with its
  // lower neighbour. Odd rounds draw from here, even ones from all 64-bit values.
  std::uniform_int_distribution<int64_t> near(0x000F0000, 0x00110000);
  std::uniform_int_distribution<int64_t> any(INT64_MIN, INT64_MAX);
  for (int i = 0; i < 300; ++i) numbers.push_back(std::to_string(i % 2 ? near(rng) : any(rng)));
  for (const std::string& n : numbers) {
    // Each number serves as an address and, in several calls, also as a length, so negative and
    // huge sizes are covered too.
    const std::vector<std::vector<std::string>> calls = {
        {"ofaddress", n},        {"ofaddressb", n},         {"ofaddressb", n, "8"},  {"dumpmem", n, "16"},
        {"dumpmem", n, n},       {"free", n},               {"memcpy", n, n, "4"},   {"memcpy", n, "1048576", n},
        {"memset", n, "x", "4"}, {"memset", n, "x", n},     {"struct", "copy", "q", n},
        {"binary", "memcpy", "w", n, "4"},                  {"binary", "memcpy", "w", n, n},
    };
    for (const auto& words : calls) {
      int code = call(words);
      // Either code will do. What counts is that the call returns, since a bad access would end
      // the whole test program.
      EXPECT_TRUE(code == VORMA_OK || code == VORMA_ERROR) << words[0] << " " << n;
    }
  }
  EXPECT_EQ(var("v"), "abcdef");
}

}  // namespace
