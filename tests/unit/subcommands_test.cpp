// The subcommand dispatcher: which entry or answer a command's words reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/interp/subcommands.h"

namespace {

// Each handler and answer answers its own code.
int exact_count(vormaInterp*, int, char**) { return 10; }
int blind_count(vormaInterp*, int, char**) { return 11; }
int bounded(vormaInterp*, int, char**) { return 12; }
int own_count(vormaInterp*, int, char**) { return 13; }
int wrong_count(vormaInterp*, int, char**) { return 20; }
int own_wrong_count(vormaInterp*, int, char**) { return 21; }
int unknown(vormaInterp*, int, char**) { return 30; }

const queltSubcommand kTable[] = {
    {"Count", queltExact, 0, 0, exact_count},
    {"count", queltCaseBlind, 0, 0, blind_count},
    {"range", queltCaseBlind, 3, 4, bounded},
    {"own", queltExact, 4, 0, own_count, own_wrong_count},
};
// The same names, the case-blind entry first.
const queltSubcommand kBlindFirst[] = {
    {"count", queltCaseBlind, 0, 0, blind_count},
    {"Count", queltExact, 0, 0, exact_count},
};

int dispatch(const std::vector<std::string>& words, bool blind_first = false) {
  std::vector<std::string> texts = words;
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(texts.size());
  queltSubcommandAnswers answers{unknown, wrong_count};
  return blind_first ? queltDispatch(nullptr, argc, argv.data(), kBlindFirst, answers)
                     : queltDispatch(nullptr, argc, argv.data(), kTable, answers);
}

TEST(Subcommands, TheFirstMatchInTableOrderRuns) {
  EXPECT_EQ(dispatch({"cmd", "Count"}), 10);
  EXPECT_EQ(dispatch({"cmd", "count"}), 11);
  EXPECT_EQ(dispatch({"cmd", "COUNT"}), 11);
  EXPECT_EQ(dispatch({"cmd", "Count"}, true), 11) << "the case-blind entry stands first";
  EXPECT_EQ(dispatch({"cmd", "OWN", "a", "b"}), 30) << "compared exactly";
  EXPECT_EQ(dispatch({"cmd", "coun"}), 30) << "whole words only";
  EXPECT_EQ(dispatch({"cmd", ""}), 30);
}

TEST(Subcommands, NoSubcommandWordGetsTheWrongCountAnswerNotARead) {
  // A handler reached past its registered counts (re-registered without
  // them, called through its own entry point) has no word 1 to read.
  EXPECT_EQ(dispatch({"cmd"}), 20);
}

TEST(Subcommands, TheRulesThatKeepTheFirstLetterOrTakeAPrefix) {
  struct {
    queltCompare compare;
    const char* name;
    const char* word;
    int code;
  } cases[] = {
      // The first letter as written, the rest case-blind.
      {queltCaseBlindRest, "clear", "clear", 10}, {queltCaseBlindRest, "clear", "cLEAR", 10},
      {queltCaseBlindRest, "clear", "Clear", 30}, {queltCaseBlindRest, "clear", "CLEAR", 30},
      {queltCaseBlindRest, "clear", "c", 30},     {queltCaseBlindRest, "clear", "", 30},
      {queltCaseBlindRest, "clear", "clears", 30},
      // Any word that begins with the name, case-blind.
      {queltCaseBlindPrefix, "exist", "exist", 10},     {queltCaseBlindPrefix, "exist", "exists", 10},
      {queltCaseBlindPrefix, "exist", "EXISTENCE", 10}, {queltCaseBlindPrefix, "exist", "eXiStx", 10},
      {queltCaseBlindPrefix, "exist", "exis", 30},      {queltCaseBlindPrefix, "exist", "", 30},
      {queltCaseBlindPrefix, "exist", "xexist", 30},
  };
  for (const auto& c : cases) {
    const queltSubcommand table[] = {{c.name, c.compare, 0, 0, exact_count}};
    std::string cmd = "cmd", word = c.word;
    char* argv[] = {cmd.data(), word.data(), nullptr};
    EXPECT_EQ(queltDispatch(nullptr, 2, argv, table, {unknown, wrong_count}), c.code) << c.name << " " << c.word;
  }
}

TEST(Subcommands, CountsOutsideTheBoundsGetTheWrongCountAnswer) {
  struct {
    std::vector<std::string> words;
    int code;
  } cases[] = {
      {{"cmd", "range"}, 20},           {{"cmd", "Range", "a"}, 12},
      {{"cmd", "range", "a", "b"}, 12}, {{"cmd", "range", "a", "b", "c"}, 20},
      {{"cmd", "own", "a"}, 21},        {{"cmd", "own", "a", "b"}, 13},
      {{"cmd", "own", "a", "b", "c", "d", "e", "f"}, 13},
      {{"cmd", "count", "a", "b", "c", "d", "e"}, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch(c.words), c.code) << testing::PrintToString(c.words);
}

TEST(Subcommands, TheFirstLetterScreenAnswersAsThePlainRules) {
  // Every pair of first bytes, the high ones and the pairs one case bit
  // apart that are no letters ('@' and '`', '_' and DEL) among them.
  for (int a = 0; a < 256; ++a)
    for (int b = 1; b < 256; ++b)
      for (char rest : {'x', 'X'}) {
        char word[] = {static_cast<char>(a), 'x', 0}, name[] = {static_cast<char>(b), rest, 0};
        for (queltCompare c : {queltExact, queltCaseBlind, queltCaseBlindRest, queltCaseBlindPrefix})
          ASSERT_EQ(queltNameMatches(word, name, c), queltNameMatchesPlain(word, name, c)) << a << " " << b << " " << name;
      }
}

// A command handler that answers its word count and reads its first word.
int counted(vormaInterp*, int argc, char** argv, void* data) {
  return data ? -1 : argc * 100 + (argv[0][0] - '0') * 10 + (argv[argc] ? 1 : 0);
}

TEST(Subcommands, AShiftedHandlerGetsTheWordsFromTheSubcommandOn) {
  std::string cmd = "cmd", sub = "7sub", word = "x";
  char* argv[] = {cmd.data(), sub.data(), word.data(), nullptr};
  EXPECT_EQ(queltShifted<counted>(nullptr, 3, argv), 270) << "two words, the first the subcommand, null-ended";
}

}  // namespace
