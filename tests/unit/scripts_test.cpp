// exec through a command processor named by COMSPEC (a recording script
// shows what it receives), and the script name source leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "interp_fixture.h"
#include "temp_folder.h"

namespace {

class Comspec : public ScriptTest {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so COMSPEC left set would reach the tests that
    // run later.
    unsetenv("COMSPEC");
    ScriptTest::TearDown();
  }
};

TEST_F(Comspec, TheProcessorGetsSlashCAndTheWords) {
  TempFolder dir("quelt-exec");
  char* here = getcwd(nullptr, 0);
  std::string folder = here ? here : ".";
  // Given a null buffer, getcwd allocates the path itself and the caller has to free it.
  std::free(here);
  std::string script = folder + "/rec.sh", log = folder + "/log";
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before it is run. It logs each argument in brackets and exits with 5, which becomes the
  // command's result.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << log << "'\nexit 5\n";
  chmod(script.c_str(), 0755);
  setenv("COMSPEC", script.c_str(), 1);
  ASSERT_EQ(call({"exec", "prog", "a b", "c"}), VORMA_OK);
  EXPECT_EQ(ip->result, "5");
  std::stringstream got;
  got << std::ifstream(log).rdbuf();
  // "a b" arrives as two arguments: the words are joined into one command line, and its quoting
  // isn't kept.
  EXPECT_EQ(got.str(), "[/C][prog][a][b][c]");
  // With a processor the leading "@" is passed on as it stands.
  ASSERT_EQ(call({"@", "x"}), VORMA_OK);
  // Only the collected text needs emptying; the script's > truncates the log on each run.
  got.str("");
  got << std::ifstream(log).rdbuf();
  EXPECT_EQ(got.str(), "[/C][@][x]");
}

TEST_F(Comspec, AMissingProcessorStartsNothing) {
  setenv("COMSPEC", "/nonexistent/cmd", 1);
  // A known result beforehand shows that the failed start empties it.
  vormaSetResult(ip, "before", 0);
  EXPECT_EQ(call({"exec", "true"}), VORMA_ERROR);
  EXPECT_EQ(ip->result, "");
  EXPECT_EQ(out, "");
}

using Source = ScriptTest;

TEST_F(Source, TheScriptNameIsTheFilesFullPath) {
  TempFolder dir("quelt-source");
  // The name is given relative to the working directory, so the expected path is that directory
  // plus the name.
  std::ofstream("s.tcl") << "set x 1\n";
  ASSERT_EQ(call({"source", "s.tcl"}), VORMA_OK) << out;
  char* here = getcwd(nullptr, 0);
  std::string expected = std::string(here) + "/s.tcl";
  std::free(here);
  ASSERT_EQ(call({"util", "-scriptname"}), VORMA_OK) << out;
  EXPECT_EQ(ip->result, expected);
}

}  // namespace
