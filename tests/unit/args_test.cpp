// The word readers: which words are options, values and positional words,
// and the number readers with their reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interp/args.h"
#include "interp_fixture.h"

namespace {

const queltOption kOptions[] = {{"-f"}, {"-v", true}, {"-again", true, false, true}, {"--", false, true}};

struct Scan {
  std::vector<std::string> found;  // per option its value, "-" when absent
  std::vector<std::string> positional;
  int missing_value;
};

Scan scan(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  queltArgScan s = queltScanOptions(static_cast<int>(words.size()), argv.data(), 1, kOptions);
  Scan r{{}, {s.positional.begin(), s.positional.end()}, s.missing_value};
  for (size_t k = 0; k < std::size(kOptions); ++k) r.found.emplace_back(s.has(k) ? s.value(k) : "-");
  return r;
}

TEST(ScanOptions, ValuesAreTakenOrReadAgain) {
  struct {
    std::vector<std::string> words;
    std::vector<std::string> found, positional;
    int missing_value;
  } cases[] = {
      {{"cmd", "a", "-f", "b"}, {"-f", "-", "-", "-"}, {"a", "b"}, -1},
      {{"cmd", "-v", "-f"}, {"-", "-f", "-", "-"}, {}, -1},
      {{"cmd", "-v", "1", "-v", "2"}, {"-", "2", "-", "-"}, {}, -1},
      {{"cmd", "a", "-v"}, {"-", "-", "-", "-"}, {"a"}, 1},
      // The value word of -again is a word of its own as well.
      {{"cmd", "-again", "-f"}, {"-f", "-", "-f", "-"}, {}, -1},
      {{"cmd", "-again", "x", "y"}, {"-", "-", "x", "-"}, {"x", "y"}, -1},
      {{"cmd", "-again", "-v", "3"}, {"-", "3", "-v", "-"}, {}, -1},
      {{"cmd", "--", "-f", "-v"}, {"-", "-", "-", "--"}, {"-f", "-v"}, -1},
  };
  for (const auto& c : cases) {
    Scan s = scan(c.words);
    EXPECT_EQ(s.found, c.found) << testing::PrintToString(c.words);
    EXPECT_EQ(s.positional, c.positional) << testing::PrintToString(c.words);
    EXPECT_EQ(s.missing_value, c.missing_value) << testing::PrintToString(c.words);
  }
}

// Words as a handler gets them: argv[argc] is a null.
struct Words {
  std::vector<std::string> texts;
  std::vector<char*> argv;
  explicit Words(std::vector<std::string> w) : texts(std::move(w)) {
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
};

std::string text_or_dash(const char* v) { return v ? v : "-"; }

TEST(OptionValue, FirstAndLastPlaceBeforeTheLastWord) {
  struct {
    std::vector<std::string> words;
    std::string first, last;
  } cases[] = {
      {{"cmd", "-n", "1", "-n", "2"}, "1", "2"},
      {{"cmd", "-n"}, "-", "-"},                   // no word after it
      {{"cmd", "-n", "1", "-n"}, "1", "1"},        // the last word is no option
      {{"cmd", "-n", "-n", "3"}, "-n", "3"},       // the value may be the option again
      {{"-n", "x", "y"}, "-", "-"},                // before `from`
      {{"cmd", "-N", "1", "n", "2"}, "-", "-"},    // compared exactly
  };
  for (const auto& c : cases) {
    Words w(c.words);
    EXPECT_EQ(text_or_dash(queltFirstOptionValue(w.argc(), w.argv.data(), 1, "-n")), c.first)
        << testing::PrintToString(c.words);
    EXPECT_EQ(text_or_dash(queltLastOptionValue(w.argc(), w.argv.data(), 1, "-n")), c.last)
        << testing::PrintToString(c.words);
  }
}

TEST(IntOrZero, WordOrTheDefault) {
  Words w({"cmd", "42", "x7", " -3z", "4294967301"});
  EXPECT_EQ(queltIntOrZero(w.argc(), w.argv.data(), 1, 9), 42);
  EXPECT_EQ(queltIntOrZero(w.argc(), w.argv.data(), 2, 9), 0);   // no digits first
  EXPECT_EQ(queltIntOrZero(w.argc(), w.argv.data(), 3, 9), -3);
  EXPECT_EQ(queltIntOrZero(w.argc(), w.argv.data(), 4, 9), 5);   // the low 32 bits
  EXPECT_EQ(queltIntOrZero(w.argc(), w.argv.data(), 5, 9), 9);   // no such word
}

class ReadLiteral : public InterpTest {};

TEST_F(ReadLiteral, PrefixesAndTheUnknownType) {
  struct {
    const char* text;
    int64_t value;
  } good[] = {{"0x1F", 31}, {"&hff", 255}, {"0b101", 5}, {"&B11", 3}, {"0o17", 15}, {"-12", -12}, {"x", 0}};
  for (const auto& c : good) {
    int64_t v = -1;
    EXPECT_TRUE(queltReadLiteral(ip, "frob", c.text, &v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  EXPECT_EQ(message(), "<none>");
  for (const char* bad : {"&z1", "&"}) {
    int64_t v = -1;
    vormaSetResult(ip, "kept", 0);
    out = captured([&] { EXPECT_FALSE(queltReadLiteral(ip, "frob", bad, &v)) << bad; });
    EXPECT_EQ(v, 0) << bad;
    EXPECT_EQ(message(), std::string("frob: Unknown type ") + bad + " at level 0 in root\r\n");
    EXPECT_EQ(std::string(ip->result.c_str()), "kept");  // the result is left alone
  }
}

}  // namespace
