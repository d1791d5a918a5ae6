// format against tclsh: generated specifiers give tclsh's text; and the
// fault cases of format, printf and scan with hostile formats.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "temp_folder.h"

namespace {

class FormatTest : public ScriptTest {};

struct Probe {
  std::string spec;
  std::string value;
};

// A specifier with an optional "-" or "0", width and precision; values
// stay inside 32 bits, and those of u, o, x and X are not negative (tclsh
// reads them as 64-bit numbers there, this format as 32-bit ones).
std::vector<Probe> make_probes(size_t count) {
  std::mt19937 gen(20240613);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  const std::string conversions = "diuoxXcfegs";
  std::vector<Probe> probes;
  for (size_t k = 0; k < count; ++k) {
    char conv = conversions[static_cast<size_t>(pick(static_cast<int>(conversions.size())))];
    std::string spec = "%";
    int flag = pick(3);
    if (flag == 1) spec += '-';
    if (flag == 2) spec += '0';
    if (pick(3)) spec += std::to_string(1 + pick(14));
    if (pick(2) && conv != 'c') spec += "." + std::to_string(pick(9));
    spec += conv;
    std::string value;
    int64_t r = static_cast<int64_t>(gen()) - 2147483648LL;
    if (pick(2)) r %= 100000;
    switch (conv) {
      case 'd': case 'i': value = std::to_string(r); break;
      case 'u': case 'o': case 'x': case 'X': value = std::to_string(r < 0 ? -(r + 1) : r); break;
      case 'c': value = std::to_string(33 + pick(94)); break;
      case 'f': case 'e': case 'g': value = std::to_string(r / 1000) + "." + std::to_string(pick(1000)); break;
      default: value = std::string("word") + std::to_string(pick(1000)).substr(0, static_cast<size_t>(1 + pick(3)));
    }
    probes.push_back({spec, value});
  }
  return probes;
}

bool have_tclsh() { return std::system("command -v tclsh >/dev/null 2>&1") == 0; }

TEST_F(FormatTest, GeneratedSpecifiersGiveTclshText) {
  if (!have_tclsh()) GTEST_SKIP() << "tclsh is not installed";
  std::vector<Probe> probes = make_probes(3000);
  TempFolder dir("format-probe");
  std::string script = "probe.tcl";
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const Probe& p : probes) std::fprintf(f, "puts \"\\[[format {%s} %s]\\]\"\n", p.spec.c_str(), p.value.c_str());
  std::fclose(f);
  FILE* pipe = popen(("tclsh " + script).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    expected.push_back(l);
  }
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(expected.size(), probes.size());
  int wrong = 0;
  for (size_t i = 0; i < probes.size(); ++i) {
    ASSERT_EQ(call({"format", probes[i].spec, probes[i].value}), VORMA_OK);
    std::string got = "[" + ip->result + "]";
    if (got != expected[i] && ++wrong <= 10)
      ADD_FAILURE() << "format " << probes[i].spec << " " << probes[i].value << ": " << got << " tclsh " << expected[i];
  }
  EXPECT_EQ(wrong, 0);
}

// Formats full of "%", huge widths and the refused forms: each ends with
// a sane code and text, nothing read or written outside a word.
TEST_F(FormatTest, HostileFormatsStayInsideTheirTexts) {
  const std::vector<std::string> formats = {
      std::string(5000, '%'), "%", "%-", "%0", "%*", "%.*", "%ll", "%I6", "%I64", "%99999999999999999999d",
      "%.99999999999999999999f", "%100001d", "%n%n%n", "%s%s%s%s%s%s", "%-0*.*ll", "%5%%5%%"};
  for (const std::string& fmt : formats) {
    for (const char* cmd : {"format", "printf"}) {
      int code = call({cmd, fmt, "7", "-3", "x"});
      EXPECT_TRUE(code == VORMA_OK || code == VORMA_ERROR) << cmd << " " << fmt;
    }
    int code = call({"scan", "12 34 abc " + std::string(300, 'x'), fmt, "a", "b"});
    EXPECT_TRUE(code == VORMA_OK || code == VORMA_ERROR) << "scan " << fmt;
  }
  EXPECT_EQ(call({"format", "%100001d", "1"}), VORMA_ERROR);
  EXPECT_EQ(call({"format", "%*d", "-100001", "1"}), VORMA_ERROR);
  EXPECT_EQ(call({"format", "%.100000f", "1"}), VORMA_OK);
  EXPECT_EQ(ip->result.size(), 100002u);
  EXPECT_EQ(call({"scan", "1", "%100001s", "v"}), VORMA_ERROR);
  EXPECT_EQ(call({"scan", "12", "%n", "p"}), VORMA_OK);
  EXPECT_EQ(var("p"), "0");
}

}  // namespace
