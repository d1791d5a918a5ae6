// load, run and util with script files in a fresh temporary folder, and
// the vars listing.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/vars/arrays.h"
#include "commands/lang/cmdline.h"
#include "interp_fixture.h"
#include "temp_folder.h"
#include "core/preproc/preproc.h"

namespace {

class CmdLine : public ScriptTest {
 protected:
  // The loaded script, its name and the running flag are globals that outlive the interpreter.
  // They are reset before and after each test, so that neither a failed test nor another suite
  // decides what load and run see.
  void SetUp() override {
    ScriptTest::SetUp();
    folder_ = std::make_unique<TempFolder>("quelt-cmdline");
    vormaLoadedScript.clear();
    vormaScriptName.clear();
    vormaScriptRunning = 0;
  }
  void TearDown() override {
    vormaLoadedScript.clear();
    vormaScriptName.clear();
    vormaScriptRunning = 0;
    folder_.reset();
    ScriptTest::TearDown();
  }
  void file(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
  std::string result() { return ip->result; }

  std::unique_ptr<TempFolder> folder_;
};

TEST_F(CmdLine, LoadAddsTclToANameWithoutExtensionAndCutsTrailingLineEnds) {
  // The 7 bytes are "set a 1" alone: the line ends, tab and blanks after it are cut before
  // counting. The x.txt beside it shows that a bare x picks the .tcl file.
  file("x.tcl", "set a 1\r\n\t \n\n");
  file("x.txt", "set b 2");
  EXPECT_EQ(call({"load", "x"}), 0);
  EXPECT_EQ(out, "Loaded x.tcl OK 7 byte(s)\r\n");
  EXPECT_EQ(vormaLoadedScript, "set a 1");
  EXPECT_EQ(vormaScriptName, "x.tcl");
  EXPECT_EQ(call({"load"}), 0);
  EXPECT_EQ(out, "x.tcl - 7 byte(s)\r\n");
  EXPECT_EQ(call({"load", "x.txt", "-quiet"}), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(vormaLoadedScript, "set b 2");
  EXPECT_EQ(call({"load", "-clear"}), 0);
  EXPECT_EQ(vormaLoadedScript, "");
  EXPECT_EQ(vormaScriptName, "");
  EXPECT_EQ(call({"load"}), 0);
  EXPECT_EQ(out, "No script loaded\r\n");
}

TEST_F(CmdLine, LoadGroupsTheLengthWithCommas) {
  // The first part has 6 characters, and 6 + 1228 gives 1234, just long enough to need a comma.
  file("big.tcl", "set a " + std::string(1228, 'x'));
  EXPECT_EQ(call({"load", "big"}), 0);
  EXPECT_EQ(out, "Loaded big.tcl OK 1,234 byte(s)\r\n");
}

TEST_F(CmdLine, LoadIntoAVariableLeavesNothingLoaded) {
  file("v.tcl", "line one\nline two\r\n\r\n");
  // The unknown switch -x is passed over, the first plain word after the file names the variable,
  // and a further word has no effect.
  EXPECT_EQ(call({"load", "v", "-quiet", "-x", "text", "ignored"}), 0);
  EXPECT_EQ(var("text"), "line one\nline two");
  EXPECT_EQ(vormaLoadedScript, "");
  EXPECT_EQ(call({"run"}), 1);
  EXPECT_EQ(out, "No script loaded\r\n");
}

TEST_F(CmdLine, LoadRefusesAConstantAndMissingOrEmptyFiles) {
  file("v.tcl", "text");
  file("empty.tcl", "");
  EXPECT_EQ(eval("const c 1"), 0);
  EXPECT_EQ(call({"load", "v", "-quiet", "c"}), 1);
  EXPECT_EQ(message(), "load: Variable 'c', object type 'const' not handled at level 0 in root\r\n");
  EXPECT_EQ(var("c"), "1");
  for (const char* name : {"nosuch", "empty"}) {
    EXPECT_EQ(call({"load", name}), 1) << name;
    // The message carries the name as typed, without the added extension.
    EXPECT_EQ(message(), std::string("load: Error reading source file '") + name + "' at level 0 in root\r\n");
    EXPECT_EQ(vormaLoadedScript, "");
  }
}

TEST_F(CmdLine, RunGivesTheScriptItsOwnArgvAndOnlyTheStartupGlobals) {
  file("f.tcl", "set r \"$argc|$argv0|$argv(0)|$argv(1)|$argv(2)|[vars -list]\"\n");
  EXPECT_EQ(eval("set before 1"), 0);
  EXPECT_EQ(call({"run", "f", "a", "$b"}), 0);
  // The count of 3 includes the script name, which is also argv(0). The argument $b arrives as
  // \$b, so the dollar is text and not a variable to read. The vars list is built before r is
  // assigned, so r is not in it, and the argument variables are missing because they are
  // constants.
  EXPECT_EQ(result(), "3|f|f|a|\\$b|errorMsg errorLine errorInfo errorCode");
  EXPECT_EQ(var("before"), "<none>");
  // The script stays loaded: run without a file runs it again, with no arguments.
  EXPECT_EQ(vormaLoadedScript, "set r \"$argc|$argv0|$argv(0)|$argv(1)|$argv(2)|[vars -list]\"");
  vormaVar* argc = queltGetVar(ip, "argc", -1);
  ASSERT_NE(argc, nullptr);
  EXPECT_TRUE(argc->is_constant && argc->is_protected);
  // The argument variables are constants, yet a second run must replace them: argc falls from 3 to
  // 0 and argv0 becomes empty.
  EXPECT_EQ(call({"run"}), 0);
  EXPECT_EQ(var("argc"), "0");
  EXPECT_EQ(var("argv0"), "");
}

TEST_F(CmdLine, RunEmptiesTheStoreBeforeTheScript) {
  // The script looks for the old entry before adding its own, so seen proves that the store was
  // emptied before the script began and not after it ended.
  file("f.tcl", "set seen [store exists old]; store add new x\n");
  EXPECT_EQ(eval("store add old text"), 0);
  EXPECT_EQ(call({"run", "f"}), 0);
  EXPECT_EQ(var("seen"), "0");
  EXPECT_EQ(call({"store", "list"}), 0);
  EXPECT_EQ(result(), "new 1");
  EXPECT_EQ(call({"store", "clear"}), 0);
}

TEST_F(CmdLine, RunReportsAFailedScriptAndStillAnswersZero) {
  // The first line takes effect before the error, and run answers 0 all the same. The flag must be
  // down again after a failure, or each later run would be blocked. In the second script, exit
  // ends the script and not the test process.
  file("bad.tcl", "set ok 1\nerror boom\n");
  file("ends.tcl", "exit 4\n");
  EXPECT_EQ(call({"run", "bad"}), 0);
  EXPECT_EQ(var("ok"), "1");
  EXPECT_EQ(vormaScriptRunning, 0);
  EXPECT_EQ(call({"run", "ends"}), 0);
  EXPECT_EQ(out, "");
}

TEST_F(CmdLine, ANestedRunIsRefused) {
  // The catch keeps the outer script going after the refusal, so c holds the error code while
  // inner.tcl has set nothing.
  file("outer.tcl", "set c [catch {run inner}]");
  file("inner.tcl", "set never 1");
  EXPECT_EQ(call({"run", "outer"}), 0);
  EXPECT_EQ(var("c"), "1");
  EXPECT_NE(out.find("run: A script is running. [run] is blocked. [run] is a CLI command \r\n"), std::string::npos) << out;
  EXPECT_EQ(var("never"), "<none>");
  EXPECT_EQ(call({"load", "inner"}), 0) << "the flag ends with the script";
}

TEST_F(CmdLine, RunInsideAProcedureChangesNothing) {
  file("f.tcl", "set inside 1");
  char p[] = "prog", a[] = "one";
  char* texts[] = {p, p, a};
  // The fixture's interpreter is replaced by one with program arguments, to have known values that
  // a refused run could spoil. Its contents are released before the object itself, and ip must
  // point to the new one before anything else uses it.
  vormaFreeInterp(ip);
  delete ip;
  ip = queltNewInterp(3, texts);
  vormaAutoexec = 0;
  // Run has to fail before it changes anything: the globals, the argument variables and the loaded
  // script must all be as they were. Of the three start texts the first is not counted, so argc is
  // 2.
  EXPECT_EQ(eval("set keep 1; proc p {} {run f x}; p"), 1);
  EXPECT_EQ(message(), "run: Failed to clear variable(s)\r\n");
  EXPECT_EQ(var("keep"), "1");
  EXPECT_EQ(var("argc"), "2");
  EXPECT_EQ(var("argv0"), "prog");
  EXPECT_EQ(var("inside"), "<none>");
  EXPECT_EQ(vormaLoadedScript, "") << "nothing was loaded";
  const char* one = nullptr;
  EXPECT_EQ(queltArrayGet(ip, "argv", "1", &one, 1), 1);
  EXPECT_STREQ(one, "one");
}

TEST_F(CmdLine, RunOfAMissingFileFailsToLoad) {
  EXPECT_EQ(call({"run", "nosuch"}), 1);
  EXPECT_EQ(result(), "run: load program failed");
  EXPECT_EQ(vormaScriptRunning, 0);
}

TEST_F(CmdLine, UtilTestAnswersByTheTestScript) {
  // The key wait answers at once at the end of input.
  int saved = dup(0);
  // Standard input is swapped for the null device so that waiting for a key meets the end of input
  // at once. The saved descriptor is put back at the end, since later tests share the process.
  int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  file("tests.tcl", "set t 1");
  EXPECT_EQ(call({"util", "-test"}), 0);
  // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("util: About to run tests.tcl\r\n", 0), 0u) << out;
  EXPECT_EQ(var("t"), "1");
  file("tests.tcl", "error failed");
  // The same file now fails, which changes the answer to 1, but the script stays loaded and can
  // still be asked for by text and name.
  EXPECT_EQ(call({"util", "-test"}), 1);
  EXPECT_EQ(call({"util", "-source"}), 0);
  EXPECT_EQ(result(), "error failed");
  EXPECT_EQ(call({"util", "-scriptname"}), 0);
  EXPECT_EQ(result(), "tests.tcl");
  EXPECT_EQ(call({"util", "-what"}), 0);
  EXPECT_EQ(out.rfind("util: Unknown test command '-what'\r\n", 0), 0u) << out;
  dup2(saved, 0);
  close(saved);
}

// ---- vars ---------------------------------------------------------------------

class Vars : public ScriptTest {};

TEST_F(Vars, ListSelectsByKindPatternAndLevel) {
  ASSERT_EQ(eval("set alpha 1; set Alpine 2; set {a b} 3; const ac 4; set beta {}"), 0);
  // Names come newest first, as {a b} before Alpine before alpha shows, and a name with a blank is
  // braced. Patterns ignore case, so a* also finds Alpine. The constant ac appears with -const and
  // is left out of the plain list.
  const std::pair<std::vector<std::string>, std::string> table[] = {
      {{"vars", "a*", "-list"}, "{a b} Alpine alpha autoexec_ran"},
      {{"vars", "-list", "-const", "a*"}, "ac argc argv0"},
      {{"vars", "-all", "-list", "al*"}, "Alpine alpha"},
      {{"vars", "-list", "zz*"}, ""},
  };
  for (const auto& [words, want] : table) {
    EXPECT_EQ(call(words), 0);
    EXPECT_EQ(ip->result, want) << words[1];
  }
  // Inside a procedure the list covers its own variables, the parameter included; -level 0 in the
  // next script reaches the globals from there.
  ASSERT_EQ(eval("proc p {x} {set y 2; vars -list}; set r [p 1]"), 0);
  EXPECT_EQ(var("r"), "y x");
  ASSERT_EQ(eval("proc q {} {set z 2; vars -list -level 0 be*}; set r [q]"), 0);
  EXPECT_EQ(var("r"), "beta");
}

TEST_F(Vars, PrintsOneColumnedLinePerVariableAndAnswersTheCount) {
  ASSERT_EQ(eval("proc p {} {set n 42; set e {}; set averyveryverylongname_x x; vars}; p"), 0);
  // The name column is 21 wide: the 23-character name keeps 19 characters and gets two dots, and
  // the x right after them is the value. Values are padded to 48 (1 + 47 and 2 + 46), while
  // <empty> is not padded.
  EXPECT_EQ(out,
            "\r\nDefined variables at level 1\r\n" + std::string(75, '-') + "\r\n" +
                "string    averyveryverylongna..x" + std::string(47, ' ') + "\r\n" +
                "empty     e                    <empty>\r\n" +
                "integer   n                    42" + std::string(46, ' ') + "\r\n");
  EXPECT_EQ(ip->result, "3");
  EXPECT_EQ(eval("proc none {} {vars}; none"), 0);
  EXPECT_EQ(out, "\r\nDefined variables at level 1\r\n" + std::string(75, '-') +
                     "\r\n<no matches found> (try: vars -const)\r\n");
  EXPECT_EQ(eval("set r [vars -const -quiet]"), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(var("r"), "0");
}

TEST_F(Vars, ListOfTenThousandVariablesIsQuick) {
  for (int i = 0; i < 10000; ++i) vormaSetVar(ip, ("v" + std::to_string(i)).c_str(), "1", 0);
  // The sizes add up to 48890 characters of names and 9999 blanks, 58889 in all, so a lost name or
  // a trailing blank would show.
  EXPECT_EQ(call({"vars", "v*", "-list"}), 0);
  // Names of 2 to 5 characters and a blank between each two.
  EXPECT_EQ(ip->result.size(), 10u * 2 + 90 * 3 + 900 * 4 + 9000 * 5 + 9999);
  EXPECT_EQ(call({"vars", "v*", "-quiet"}), 0);
  EXPECT_EQ(ip->result, "10000");
}

}  // namespace

// ---- the command line on a pseudo-terminal -------------------------------------

#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>

namespace {

// A quelt-run child on a pseudo-terminal: what it writes is read back.
class Terminal {
 public:
  // After the fork both processes run this code, and the child sees 0. If the program cannot be
  // started, the child must leave by _exit, so that the copied test process does not run its exit
  // handlers; 127 is the shell's code for a command not found.
  explicit Terminal(const char* script) {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(QUELT_RUN_PATH, QUELT_RUN_PATH, "-e", script, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // A child that status has already waited for must not be killed: its process number may belong
  // to another process by then.
  ~Terminal() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Reads until the text has arrived (or five seconds have passed).
  bool wait_for(const std::string& text) {
    for (int waited = 0; waited < 5000; waited += 50) {
      // The search begins after the last match, so a second wait for "[0:ok]" needs a new one and
      // cannot be met by the old. Text that arrived too early for its wait stays in seen and is
      // still found.
      if (seen.find(text, from_) != std::string::npos) {
        from_ = seen.find(text, from_) + text.size();
        return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        // No more input will come, so what has been collected decides.
        if (n <= 0) return seen.find(text, from_) != std::string::npos;
        seen.append(buf, static_cast<size_t>(n));
      }
    }
    return false;
  }
  // The exit status, or -1 when the process did not end within five seconds.
  int status() {
    for (int waited = 0; waited < 5000; waited += 20) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        reaped_ = true;
        // A child ended by a signal is reported as shells do, 128 plus its number, so SIGKILL (9)
        // would give 137 and cannot pass for an ordinary 0 or 1.
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      wait_for("\x01never");  // drains the output meanwhile
      usleep(20000);          // once the terminal is closed the drain answers at once
    }
    return -1;
  }

  std::string seen;

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  size_t from_ = 0;
};

// Prefers the account of the effective user, then the USER variable, then an empty name. The cut
// to 24 characters has to match the length that the prompt shows.
std::string login_name() {
  struct passwd* pw = getpwuid(geteuid());
  std::string u = pw && pw->pw_name ? pw->pw_name : (std::getenv("USER") ? std::getenv("USER") : "");
  return u.substr(0, 24);
}

TEST(CommandLineTerminal, TypedLinesGetCodeLinesAndCtrlDEndsTheProcess) {
  Terminal t("option autoexec off; cli");
  ASSERT_TRUE(t.started());
  // The default prompt: user, "@", the empty host, a blank, the command count, ">".
  std::string user = login_name();
  ASSERT_TRUE(t.wait_for(user + "@ ")) << t.seen;
  ASSERT_TRUE(t.wait_for("> ")) << t.seen;
  // The Enter key sends a carriage return on a terminal, not a line feed.
  t.type("set a 0\r");
  ASSERT_TRUE(t.wait_for("[0:ok]")) << t.seen;
  t.type("set nosuch\r");
  ASSERT_TRUE(t.wait_for("Variable 'nosuch' not found")) << t.seen;
  ASSERT_TRUE(t.wait_for("[1:error]")) << t.seen;
  t.type("logo\r");
  // The logo in yellow: the terminal's colour bits are swapped (yellow is 93 there).
  ASSERT_TRUE(t.wait_for(";93;")) << t.seen;
  ASSERT_TRUE(t.wait_for("[0:ok]")) << t.seen;
  // Byte 4 is Ctrl-D, which ends the command line; cli then lets the process finish, and its
  // status can be read.
  t.type("\x04");
  EXPECT_EQ(t.status(), 0) << t.seen;
}

TEST(CommandLineTerminal, ANonZeroLastResultMakesCliAnswerOne) {
  Terminal t("option autoexec off; prompt {$g}; cli");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("> ")) << t.seen;
  // The command succeeds, hence "[0:ok]", but its result is 3. The exit status of 1 comes from
  // that result and not from an error.
  t.type("set a 3\r");
  ASSERT_TRUE(t.wait_for("[0:ok]")) << t.seen;
  t.type("\x04");
  EXPECT_EQ(t.status(), 1) << t.seen;
}

}  // namespace
