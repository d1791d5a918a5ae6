// The option scanner: which words are options, values and positional words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interp/args.h"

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

}  // namespace
