// The plug-in's commands that need no window: the results of win's
// subcommands given too few words, ini on INI files of the test's own and
// bellcode with wave files it writes, each in a fresh temporary folder.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugin_fixture.h"
#include "temp_folder.h"

namespace {

// A file that cannot be opened gives an empty string, so a comparison with expected bytes fails in
// the test and nothing throws.
std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The unnamed stream closes at the end of the statement, so the bytes are on file before the next
// command reads them. An existing file is replaced.
void spit(const char* path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Answers with "none" leave the result of the command before.
TEST_F(PluginTest, TooFewWordsAnswerAsEachSubcommandDoes) {
  struct {
    const char* words;
    int code;
    const char* result;
  } cases[] = {
      {"gotoxy 1", 1, ""},      {"rect 1 2 3", 1, ""},   {"puts", 0, ""},
      {"box 1 2 3", 1, "0"},    {"line 1 2 3", 1, "0"},  {"moveto 1", 1, "0"},
      {"lineto 1", 1, "0"},     {"circle 1", 1, "0"},    {"xpos", 1, "quelt_win: Unknown error"},
      {"ypos", 1, "quelt_win: Unknown error"},           {"ellipse 1 2 3", 1, "quelt_win: Unknown error"},
      {"setpos 1", 1, "before"}, {"para 1 2 3", 1, "before"}, {"pset 1", 1, "before"},
  };
  for (const auto& c : cases) {
    // Setting r first makes "before" the result, so a row that expects "before" shows the
    // subcommand left the result alone, while "" or "0" shows it wrote its own.
    std::string script = std::string("set r before; win ") + c.words;
    EXPECT_EQ(eval(script.c_str()), c.code) << c.words;
    EXPECT_EQ(ip->result, c.result) << c.words;
  }
  // Words enough, no window: the usual answers.
  EXPECT_EQ(eval("set r before; win setpos 1 1"), VORMA_OK);
  EXPECT_EQ(ip->result, "before");
  EXPECT_EQ(eval("set r before; win font"), VORMA_OK);
  EXPECT_EQ(ip->result, "before");
  EXPECT_EQ(eval("win textcolor red"), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
}

class IniTest : public PluginTest {
 protected:
  // The file is written under a relative name, which works because the folder member is
  // constructed before SetUp runs.
  void SetUp() override {
    PluginTest::SetUp();
    spit("a.ini", kFixture);
  }
  // Takes the words by copy, since the command name goes in front. It insists on VORMA_OK, so
  // calls meant to fail use call() directly.
  std::string ini(std::vector<std::string> words) {
    words.insert(words.begin(), "ini");
    EXPECT_EQ(call(words), VORMA_OK) << out;
    return ip->result;
  }
  // Main appears twice, Other has blanks inside its brackets and its value is followed by a note;
  // the tests below depend on each of these.
  static constexpr const char* kFixture =
      "; comment\r\n[Main]\r\nName=Quelt\r\nFlag=Yes\r\nOdd=maybe\r\n\r\n[ Other ]\r\nName=x ; note\r\n"
      "[Main]\r\nName=second\r\n";
  TempFolder folder{"quelt-ini"};
};

TEST_F(IniTest, ReadsValuesAndTruthValuesCaseBlind) {
  // The first of the two Main sections wins: the answer is "Quelt", not "second".
  EXPECT_EQ(ini({"read", "a.ini", "main", "NAME"}), "Quelt");
  EXPECT_EQ(ini({"read", "a.ini", "Other", "Name"}), "x");
  EXPECT_EQ(ini({"read", "a.ini", "Main", "None"}), "");
  // A missing file reads like a missing key: an empty result and no error.
  EXPECT_EQ(ini({"read", "missing.ini", "Main", "Name"}), "");
  EXPECT_EQ(call({"ini", "READ", "bool", "a.ini", "Main", "Flag"}), VORMA_ERROR) << "read is compared exactly";
  EXPECT_EQ(ini({"read", "BOOL", "a.ini", "Main", "Flag"}), "1");
  EXPECT_EQ(ini({"read", "bool", "a.ini", "Main", "None"}), "");
  ASSERT_EQ(eval("set r keep; ini read bool a.ini Main Odd"), VORMA_OK);
  EXPECT_EQ(ip->result, "keep") << "no truth value: no result";
  spit("b.ini", "[s]\r\nt=TRUE\r\nf=no\r\nz=0\r\n");
  // The three answers are joined into one string: TRUE gives 1, no and 0 give 0, hence "100".
  EXPECT_EQ(ini({"read", "bool", "b.ini", "s", "t"}) + ini({"read", "bool", "b.ini", "s", "f"}) +
                ini({"read", "bool", "b.ini", "s", "z"}),
            "100");
  EXPECT_EQ(ini({"read", std::string(261, 'a'), "Main", "Name"}), "");
}

TEST_F(IniTest, WritesKeepEveryOtherLineAndEndNewOnesInCrLf) {
  // The key is found case-blind but rewritten as spelled here, so "Name=Quelt" becomes "name=New".
  // The second Main keeps its own Name.
  EXPECT_EQ(ini({"write", "a.ini", "main", "name", "New"}), "1");
  // A new key goes after the last key of the first Main, ahead of the blank line that separates
  // the sections.
  EXPECT_EQ(ini({"write", "a.ini", "Main", "Added", "5"}), "1");
  EXPECT_EQ(ini({"write", "a.ini", "Third", "k", "v"}), "1");
  EXPECT_EQ(slurp("a.ini"),
            "; comment\r\n[Main]\r\nname=New\r\nFlag=Yes\r\nOdd=maybe\r\nAdded=5\r\n\r\n[ Other ]\r\nName=x ; note\r\n"
            "[Main]\r\nName=second\r\n[Third]\r\nk=v\r\n");
  EXPECT_EQ(ini({"read", "a.ini", "Main", "Added"}), "5");
  // An empty value deletes the key, an empty key the section.
  EXPECT_EQ(ini({"write", "a.ini", "Main", "Flag", ""}), "1");
  // The header and its key line go, but the blank line above them belongs to Main and stays.
  EXPECT_EQ(ini({"write", "a.ini", "other", "", ""}), "1");
  EXPECT_EQ(slurp("a.ini"),
            "; comment\r\n[Main]\r\nname=New\r\nOdd=maybe\r\nAdded=5\r\n\r\n[Main]\r\nName=second\r\n[Third]\r\nk=v\r\n");
  // A file without a last line end, and a new file.
  spit("c.ini", "[s]\nk=1");
  // The unfinished line "k=1" must get a line end before j is added, or the two would run
  // together. The bare "\n" after "[s]" is kept.
  EXPECT_EQ(ini({"write", "c.ini", "s", "j", "2"}), "1");
  EXPECT_EQ(slurp("c.ini"), "[s]\nk=1\r\nj=2\r\n");
  EXPECT_EQ(ini({"write", "new.ini", "S", "k", "v"}), "1");
  EXPECT_EQ(slurp("new.ini"), "[S]\r\nk=v\r\n");
  struct stat st;
  ASSERT_EQ(stat("new.ini", &st), 0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // mode expected is 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a new file gets the usual mode";
  // Nothing but the files is left in the folder.
  std::vector<std::string> names;
  // A temporary file left over from a write would show up here as an extra name. Directory order
  // is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "c.ini", "new.ini"}));
}

TEST_F(IniTest, RefusesWritesThatWouldBreakOtherLines) {
  // Each row is file, section, key and value. A value such as "v\r\nx=y" would add a line of its
  // own; the last rows fail on the file name or folder instead.
  const std::vector<std::vector<std::string>> refused = {
      {"a.ini", "Main", "a=b", "v"},  {"a.ini", "Main", "a\nb", "v"}, {"a.ini", "Main", "k", "v\r\nx=y"},
      {"a.ini", "Ma]in", "k", "v"},   {"a.ini", "Ma\nin", "k", "v"},  {"a.ini", "Main", "[k", "v"},
      {"a.ini", "Main", ";k", "v"},   {"a.ini", "", "k", "v"},        {"", "Main", "k", "v"},
      {"nofolder/x.ini", "s", "k", "v"}, {std::string(261, 'a'), "s", "k", "v"},
  };
  for (auto words : refused) {
    words.insert(words.begin(), "write");
    // A refused write is still VORMA_OK, as ini() checks; only the result "0" tells it from a
    // write that was done.
    EXPECT_EQ(ini(words), "0") << words[1] << " " << words[2] << " " << words[3];
  }
  EXPECT_EQ(slurp("a.ini"), kFixture);
  EXPECT_EQ(call({"ini", "array", "a.ini", "s"}), VORMA_ERROR);
  EXPECT_EQ(ip->result, "0");
  EXPECT_EQ(out, "INI: Invalid command (Check syntax)\r\n");
  // Leaving the value out is a syntax error, unlike passing an empty value, which deletes the key.
  EXPECT_EQ(call({"ini", "write", "a.ini", "s", "k"}), VORMA_ERROR);
}

TEST_F(IniTest, AnUnknownWordOrTooFewWordsIsAnInvalidCommand) {
  const std::vector<std::vector<std::string>> invalid = {
      {"ini"},
      {"ini", "read", "a.ini", "Main"},
      {"ini", "read", "bool", "a.ini"},
      {"ini", "write", "a.ini", "s", "k"},
      {"ini", "WRITE", "a.ini", "s", "k", "v"},
      {"ini", "Read", "a.ini", "Main", "Name"},
  };
  for (const auto& words : invalid) {
    // Emptied so that no row can pass on the message of the row before it.
    out.clear();
    EXPECT_EQ(call(words), VORMA_ERROR) << testing::PrintToString(words);
    EXPECT_EQ(ip->result, "0");
    EXPECT_EQ(out, "INI: Invalid command (Check syntax)\r\n");
  }
  EXPECT_EQ(slurp("a.ini"), kFixture);
}

class BellTest : public PluginTest {
 protected:
  // A wave of the length given: 8 kHz, 8 bits, one channel.
  static std::string wave(size_t samples) {
    // Lowest byte first, as RIFF sizes are stored: 400 becomes 90 01 00 00 in hex.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The lengths are passed because these strings hold NULs, at which a plain C string would end.
    std::string fmt = std::string("fmt ") + le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(8000) +
                      le32(8000) + std::string("\x01\x00\x08\x00", 4);
    // Unsigned 8-bit samples have their midpoint at 0x80, so the wave is silent.
    std::string data = std::string("data") + le32(static_cast<uint32_t>(samples)) + std::string(samples, '\x80');
    // The RIFF size counts what follows it: for 400 samples, 4 for "WAVE", 24 for fmt and 408 for
    // data make 436.
    return std::string("RIFF") + le32(static_cast<uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
  }
  // Milliseconds the command took.
  int64_t timed(const char* script, int code, const char* result) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(eval(script), code) << script << "\n" << out;
    EXPECT_EQ(ip->result, result) << script;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  }
  TempFolder folder{"quelt-bell"};
};

TEST_F(BellTest, AMissingFileIsReportedUnlessNoComplain) {
  // With no file word the command looks for ding.wav, which this fresh folder does not have.
  timed("bellcode 2", VORMA_ERROR, "bellcode: File 'ding.wav' not found");
  EXPECT_EQ(out, "bellcode: File 'ding.wav' not found\r\n");
  timed("bellcode 2 none.wav -nocomplain", VORMA_OK, "0");
  timed("bellcode 2 -nocomplain", VORMA_OK, "0");  // the option is the file word too
  std::string longname(300, 'n');
  // The message is cut at 256 characters: 16 go to the text before the name, so 240 of the 300
  // letters remain and the ending is lost.
  std::string expected = ("bellcode: File '" + longname + "' not found").substr(0, 256);
  timed(("bellcode 1 " + longname).c_str(), VORMA_ERROR, expected.c_str());
  EXPECT_EQ(out, expected + "\r\n");
  EXPECT_EQ(eval("bellcode"), VORMA_ERROR);
  EXPECT_EQ(out, "bellcode : Syntax is: bellcode \n");
}

// What cannot be played answers 1 at once; a wave rings with its pauses.
TEST_F(BellTest, PatternsRingWithTheirPausesAndOnlyWavesPlay) {
  // A folder passes as an existing file, so the answer is not "not found", yet there is nothing in
  // it to play.
  ASSERT_EQ(mkdir("folder.wav", 0700), 0);
  spit("text.wav", "This is no wave.\n");
  spit("empty.wav", "");
  // 400 samples at 8 kHz last 50 ms, short beside the pauses measured below.
  spit("ding.wav", wave(400));
  EXPECT_LT(timed("bellcode 3 folder.wav", VORMA_OK, "1"), 300);
  EXPECT_LT(timed("bellcode 3 text.wav", VORMA_OK, "1"), 300);
  EXPECT_LT(timed("bellcode 3 empty.wav", VORMA_OK, "1"), 300);
  // The wave is playable now, but neither pattern holds a digit, so there is no stroke to ring or
  // wait for.
  EXPECT_LT(timed("bellcode {} ding.wav", VORMA_OK, "1"), 300);
  EXPECT_LT(timed("bellcode ,./ ding.wav", VORMA_OK, "1"), 300);
  // Two strokes, the group pause, one stroke, its pause, the end: 4900 ms.
  int64_t took = timed("bellcode 2.1", VORMA_OK, "1");
  // The lower bound allows 50 ms of rounding below 4900; the upper one is wide so that a busy
  // machine does not fail the test.
  EXPECT_GE(took, 4850);
  EXPECT_LT(took, 6500);
}

}  // namespace
