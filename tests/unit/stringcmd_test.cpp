// The string commands where script tables cannot reach: the word-count
// gates, wide text over every byte, binary values and over-long texts.
#include <string>
#include <vector>

#include "interp_fixture.h"

namespace {

// Calls string commands with ready-made word lists and checks the returned code, the interpreter's
// result and the variables left behind. Variables are filled as raw bytes, so a value may hold
// zeros, and the commands are then given the variable's name as a word. The codes compared are 0
// for success, 1 for an error the command raises and 6 for a refused word count.
class StringCommands : public ScriptTest {
 protected:
  // The length is passed along with the pointer, so zeros inside the bytes do not cut the value
  // short.
  vormaVar* put(const char* name, const std::string& bytes) {
    EXPECT_EQ(vormaSetVarBytes(ip, name, bytes.data(), bytes.size()), 0);
    return queltGetVar(ip, name, -1);
  }
};

// The unknown name "frob" shows where the count is tested: with one or two words after it the
// answer is 6, and with three the name itself is looked at and gives 1.
TEST_F(StringCommands, WordCountGatesDecideWhichSubcommandsAreReached) {
  struct Case {
    std::vector<std::string> words;
    int code;
  } cases[] = {
      {{"string"}, 6},
      {{"string", "length"}, 6},
      {{"string", "length", "abc"}, 0},
      {{"string", "repeat", "x"}, 0},
      {{"string", "equal", "a"}, 6},
      {{"string", "index", "a"}, 6},
      {{"string", "frob", "a"}, 6},
      {{"string", "frob", "a", "b"}, 6},
      {{"string", "equal", "a", "a"}, 0},
      {{"string", "range", "a", "0"}, 6},
      {{"string", "replace", "a", "b"}, 6},
      {{"string", "range", "abc", "0", "1"}, 0},
      {{"string", "frob", "a", "b", "c"}, 1},
      {{"mids", "abc"}, 6},
      {{"mids", "abc", "-var"}, 1},  // the text check comes first
      {{"match", "-nocase", "a"}, 6},
      {{"map", "-nocase", "{a b}"}, 6},
      {{"escape", "a", "b"}, 6},
      {{"urlencode"}, 6},
      {{"append", "x"}, 6},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    EXPECT_EQ(call(c.words), c.code) << shown;
  }
  // The table ends on other commands, so this call is repeated to have its own message to compare.
  EXPECT_EQ(call({"string", "frob", "a", "b", "c"}), 1);
  EXPECT_EQ(message(), "string frob: Unhandled command at level 0 in root\r\n");
  put("Y", "abc");
  EXPECT_EQ(call({"mids", "Y", "-var"}), 6);  // two words before -var
}

TEST_F(StringCommands, WideTextRoundTripsEveryByte) {
  // Zero is left out because a zero unit ends a wide text.
  for (int b = 1; b < 256; ++b) {
    std::string text = {static_cast<char>(b), 'x', static_cast<char>(b)};
    put("s", text);
    ASSERT_EQ(call({"string", "to_wchar", "s", "W"}), 0) << b;
    vormaVar* w = queltGetVar(ip, "W", -1);
    ASSERT_NE(w, nullptr);
    // Each byte becomes a low byte with a zero high byte, and a zero unit closes the text: b = 200
    // gives C8 00 78 00 C8 00 00 00. A sign-extended char would put FF in the high byte.
    std::string expected = {static_cast<char>(b), 0, 'x', 0, static_cast<char>(b), 0, 0, 0};
    EXPECT_EQ(w->value, expected) << b;
    ASSERT_EQ(call({"wchar_length", "W"}), 0) << b;
    EXPECT_EQ(ip->result, "3");
    ASSERT_EQ(call({"wchar_to_string", "W"}), 0) << b;
    EXPECT_EQ(ip->result, text) << b;
  }
}

TEST_F(StringCommands, WideReadsStayInsideTheValue) {
  // No 16-bit zero in the bytes: nothing beyond them is read.
  put("odd", "abc");
  EXPECT_EQ(call({"wchar_length", "odd"}), 1);
  EXPECT_EQ(call({"wchar_to_string", "odd"}), 1);
  put("half", std::string("a\0b", 3));
  // The zero at offset 1 is the high half of the first unit, not a zero unit, and the third byte
  // has no partner.
  EXPECT_EQ(call({"wchar_length", "half"}), 1);
  // A unit above 255 converts back to "?"; units stop at the first zero.
  put("wide", std::string("A\x01" "B\0\0\0C\0", 8));
  // The eight bytes form the units 0x0141, 0x0042, 0 and 0x0043, so two units count and the C
  // after the zero is not reached.
  EXPECT_EQ(call({"wchar_length", "wide"}), 0);
  EXPECT_EQ(ip->result, "2");
  EXPECT_EQ(call({"wchar_to_string", "wide"}), 0);
  EXPECT_EQ(ip->result, "?B");
  put("none", std::string("\0\0", 2));
  EXPECT_EQ(call({"wchar_length", "none"}), 0);
  EXPECT_EQ(ip->result, "0");
  EXPECT_EQ(call({"wchar_to_string", "none"}), 1);
}

TEST_F(StringCommands, BinaryValuesAreReadAndEditedByTheirBytes) {
  put("B", std::string("a\0b\0", 4));
  EXPECT_EQ(call({"string", "length", "B", "-var"}), 0);
  EXPECT_EQ(ip->result, "4");
  EXPECT_EQ(call({"string", "reverse", "B", "-var"}), 0);
  EXPECT_EQ(ip->result, std::string("\0b\0a", 4));
  EXPECT_EQ(queltGetVar(ip, "B", -1)->size, 4);
  // The last byte is now "a", which shows that the reversal was stored in B and not just returned.
  EXPECT_EQ(call({"right", "B", "1", "-var"}), 0);
  EXPECT_EQ(ip->result, "a");
  EXPECT_EQ(call({"makestr", "3", "NUL", "Z"}), 0);
  vormaVar* z = queltGetVar(ip, "Z", -1);
  EXPECT_EQ(z->value, std::string(3, '\0'));
  EXPECT_EQ(z->size, 3);
  EXPECT_EQ(call({"randomstr", "64", "5", "-var", "R"}), 0);
  EXPECT_EQ(queltGetVar(ip, "R", -1)->value.size(), 64u);
  EXPECT_EQ(queltGetVar(ip, "R", -1)->size, 64);
  // Positions and offsets beyond the end read nothing.
  put("S", "abc");
  EXPECT_EQ(call({"extract", "S", "abc", "-var", "-offset", "99"}), 0);
  EXPECT_EQ(ip->result, "");
  // Writing starts at position 3, counted from 1, and stops at the end of the value: only "x"
  // fits.
  EXPECT_EQ(call({"mid", "S", "xyz", "3"}), 0);
  EXPECT_EQ(queltGetVar(ip, "S", -1)->value, "abx");
  // The default length is the shorter of the word S and the search.
  EXPECT_EQ(call({"cmp", "S", "bxq", "2"}), 0);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(call({"cmp", "S", "bxq", "2", "3"}), 0);
  EXPECT_EQ(ip->result, "0");
}

// The limit is 1073741824 bytes, and the first two calls ask for one more. The separators take the
// third to about 1.2 billion, and the breaks between 1000 single characters take the last to about
// 2 billion.
TEST_F(StringCommands, TextsAboveOneGibibyteAreRefused) {
  const std::vector<std::vector<std::string>> calls = {
      {"makestr", "1073741825"},
      {"string", "repeat", "x", "1073741825"},
      {"string", "repeat", "x", "600000000", "-"},
      {"randomstr", "1073741825"},
      {"wrap", std::string(1000, 'x'), "1", std::string(2000000, '|')},
  };
  for (const auto& words : calls) {
    ip->result = "kept";
    EXPECT_EQ(call(words), 1) << words[0];
    EXPECT_NE(out.find("Exception in '"), std::string::npos) << words[0];
  }
  EXPECT_EQ(call({"set", "A", std::string(1 << 29, 'a')}), 0);
  // The two halves make exactly 2^30 bytes and "c" is one too many. The unchanged size below shows
  // that no earlier word is appended before the total is refused.
  EXPECT_EQ(call({"append", "A", std::string(1 << 29, 'b'), "c"}), 1);
  EXPECT_EQ(queltGetVar(ip, "A", -1)->value.size(), size_t(1) << 29);
}

}  // namespace
