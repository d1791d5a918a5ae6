// Console routines on the virtual console, and the terminal, redirected and
// end-of-input behaviour in child processes: the program runs itself again
// with QUELT_CONSOLE_SCENARIO set, on a pseudo-terminal or on pipes.
#include "incw/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// ---- child scenarios --------------------------------------------------------

void say(const char* s) { qplat::console_write(s, std::strlen(s)); }

// The monotonic clock keeps the time limits right even if the system time is changed during a
// test.
int64_t now_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Runs in the child process. Most scenarios report through text they write, which the parent
// searches, so the formats here must match the strings the tests expect.
void scenario(const std::string& name) {
  if (name == "pty-colour") {
    say("a");
    SetTextAttr(12);
    say("b");
    ResetTextAttr();
    say("c");
    say("\xC9\xCD\xBB");
  } else if (name == "pty-cursor") {
    GotoXY(5, 3);
    say("X");
    int x = WhereX(), y = WhereY();  // the terminal does not answer its report
    // Row 3, column 5 on an 80-column screen is cell 2 * 80 + 4. The caller frees the text.
    char* cells = ReadConsoleText(0);
    ConsolePrintf("<%d,%d,%c>", x, y, cells ? cells[2 * 80 + 4] : '?');
    std::free(cells);
  } else if (name == "pty-sync") {
    int x = WhereX(), y = WhereY();
    ConsolePrintf("<%d,%d>", x, y);
  } else if (name == "pty-keys") {
    // An extended key arrives as two codes from two successive reads, so it prints two "k=" items.
    for (int k = 0; k != 'q';) {
      k = qplat::console_read_key();
      ConsolePrintf("k=%d ", k);
    }
    struct termios t {};
    tcgetattr(STDIN_FILENO, &t);
    ConsolePrintf("cooked=%d", (t.c_lflag & ICANON) && (t.c_lflag & ECHO) ? 1 : 0);
  } else if (name == "pty-readline") {
    char buf[32] = "";
    int32_t r = ConsoleReadLine(buf, 20, 0, 0);
    ConsolePrintf("[%s]%d", buf, r);
  } else if (name == "pty-signal") {
    say("ready");
    qplat::console_read_key();
  } else if (name == "pty-hangup") {
    // With the signal ignored, closing the terminal does not kill the child, and what the reads
    // return afterwards can be tested.
    signal(SIGHUP, SIG_IGN);
    say("ready");
    int first = qplat::console_read_key();
    int64_t t0 = now_ms();
    // Once the input has ended, a second read must return at once too; together with the key check
    // it has 500 ms.
    int second = qplat::console_read_key();
    bool waiting = qplat::console_key_waiting();
    // The terminal is gone by now, so the result travels in the exit status: 42 for success.
    std::exit(first == qplat::kKeyEnd && second == qplat::kKeyEnd && waiting && now_ms() - t0 < 500 ? 42 : 1);
  } else if (name == "pipe-redirected") {
    say("a\r\nb");
    SetTextAttr(12);
    say("c");
    GotoXY(3, 3);
    ClearScreen(' ', 0x1F);
    qplat::console_set_title("title");
    HideConsoleCursor();
    say("\xC9");
    char* text = ReadConsoleText(0);
    ConsolePrintf("|%d,%d,%d,%d,%d,%s", WhereX(), GetConsoleWidth(), GetConsoleHeight(), GetTextAttr(),
                  IsConsoleVisible(), text ? "text" : "null");
    std::free(text);
  } else if (name == "pipe-eof") {
    int64_t t0 = now_ms();
    // The input holds two lines, so the third read meets the end of input.
    for (int i = 0; i < 3; ++i) {
      char buf[16] = "";
      int32_t r = ConsoleReadLine(buf, 10, 0, 0);
      ConsolePrintf("[%s]%d", buf, r);
    }
    int32_t p = PauseForKey("", 0);
    int k = qplat::console_read_key();
    ConsolePrintf(" %d %d %d fast=%d", p, k, qplat::console_key_waiting() ? 1 : 0, now_ms() - t0 < 1000 ? 1 : 0);
  }
}

// This initialiser runs before main, so a child plays its scenario and exits before any test
// starts. Globals defined further down may not be constructed yet, so scenarios must not use them.
[[maybe_unused]] const int kScenario = [] {
  if (const char* s = std::getenv("QUELT_CONSOLE_SCENARIO")) {
    scenario(s);
    std::exit(0);
  }
  return 0;
}();

// Starts this same program again with the scenario named in the environment. If execv fails, _exit
// ends the child with 127 without running the parent's exit handlers or flushing its copied
// buffers.
[[noreturn]] void exec_self(const char* name) {
  setenv("QUELT_CONSOLE_SCENARIO", name, 1);
  char* argv[] = {const_cast<char*>("console_test"), nullptr};
  execv("/proc/self/exe", argv);
  _exit(127);
}

// ---- the parent's side of a pseudo-terminal --------------------------------

class PtyChild {
 public:
  // The child gets the new terminal as its standard streams, and the parent keeps the other end in
  // fd_. The fixed size of 80 by 24 matters to scenarios that compute cell positions.
  explicit PtyChild(const char* name) {
    struct winsize ws {};
    ws.ws_col = 80, ws.ws_row = 24;
    pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) exec_self(name);
  }
  // Cleans up when a failed ASSERT leaves a test early: a child still running is killed and then
  // reaped. wait_exit() sets pid_ to -1, so a process already reaped is not signalled.
  ~PtyChild() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // A failed ASSERT here leaves only send(), not the calling test.
  void send(const std::string& s) { ASSERT_EQ(write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Reads until `needle` was seen (true) or the time is up or the child gone.
  bool wait_for(const std::string& needle, int ms = 5000) {
    int64_t end = now_ms() + ms;
    // Searches all output since the start, so text that arrived earlier counts at once. Callers
    // that need an order must wait for a longer string.
    while (out.find(needle) == std::string::npos) {
      int64_t left = end - now_ms();
      if (left <= 0 || !read_some(static_cast<int>(left))) return false;
    }
    return true;
  }
  // The rest of the output, then the child's wait status.
  int finish() {
    // Stops when the child's end closes or after five seconds of silence. The wait that follows
    // has no limit of its own.
    while (read_some(5000)) {
    }
    return wait_exit();
  }
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Asks through the parent's end of the terminal, where the mode set by the child can be seen.
  // Raw means that line mode and echo are both off.
  bool terminal_raw() {
    struct termios t {};
    return tcgetattr(fd_, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
  }
  // Checks every 5 ms until the mode matches or the time is up.
  bool wait_raw(bool raw, int ms = 5000) {
    for (int64_t end = now_ms() + ms; now_ms() < end; usleep(5000))
      if (terminal_raw() == raw) return true;
    return false;
  }
  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }
  // Closing the parent's end hangs up the child's terminal. The -1 keeps the destructor from
  // closing the descriptor again.
  void hang_up() {
    close(fd_);
    fd_ = -1;
  }
  std::string out;

 private:
  // A timeout, an error and the end of output all answer false; callers do not learn which it was.
  bool read_some(int ms) {
    struct pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  pid_t pid_ = -1;
};

// A child on pipes: standard input from `input`, standard output captured.
std::string run_on_pipes(const char* name, const std::string& input, int* status) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) return "<pipe>";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // The child must drop its copy of the writing end, or its own standard input would never reach
    // the end.
    close(in[1]);
    close(out[0]);
    exec_self(name);
  }
  close(in[0]);
  // With the parent's copy still open, the read loop below would never see the end of the output.
  close(out[1]);
  // The whole input is written before any output is read. This suits the few bytes used here; a
  // long exchange could fill both pipes and leave each side waiting.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return "<write>";
  close(in[1]);  // the end of input
  std::string got;
  char buf[4096];
  // Reads until the child has closed its output and only then waits for it, so a child with much
  // to write is not blocked.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  waitpid(pid, status, 0);
  return got;
}

// ---- terminal, redirected and end-of-input tests ------------------------------

TEST(TerminalConsole, ColoursAndCodePage437) {
  // Attribute 12 is red 4 plus intensity 8 on background 0, which gives 91 and 40. finish()
  // collects all output before it is searched.
  PtyChild t("pty-colour");
  ASSERT_TRUE(t.started());
  EXPECT_EQ(WEXITSTATUS(t.finish()), 0);
  // Red is 4 in the Windows bits and 1 for the terminal; intensity is 90+.
  EXPECT_NE(t.out.find("a\x1b[0;91;40mb\x1b[0mc"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << t.out;  // ╔═╗
}

TEST(TerminalConsole, CursorMoveAndReadBack) {
  PtyChild t("pty-cursor");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for(">"));  // the cursor report goes unanswered: the shadow answers
  // GotoXY takes the column first, but the terminal sequence puts the row first: 5,3 becomes 3;5.
  // Writing X then moves the cursor on to column 6.
  EXPECT_NE(t.out.find("\x1b[3;5HX"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("<6,3,X>"), std::string::npos) << t.out;
}

TEST(TerminalConsole, CursorLearnedFromTheTerminal) {
  PtyChild t("pty-sync");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("\x1b[6n"));
  // The reply is sent only after the child's request was seen. It names row 10 and column 7, which
  // the child prints as x,y.
  t.send("\x1b[10;7R");
  ASSERT_TRUE(t.wait_for(">"));
  EXPECT_NE(t.out.find("<7,10>"), std::string::npos) << t.out;
}

TEST(TerminalConsole, KeysAnswerTheOriginalCodes) {
  PtyChild t("pty-keys");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_raw(true));
  // Arrow and paging keys give 224 and then a code, F1 gives 0 and then 59, and plain keys give a
  // single code.
  struct { const char* send; const char* want; } steps[] = {
      {"\x1b[A", "k=224 k=72 "},
      {"\x1b", "k=27 "},  // ESC alone, after the wait for a sequence
      {"a", "k=97 "},
      {"\x03", "k=3 "},  // Ctrl-C is a key while keys are read
      {"\x1bOP", "k=0 k=59 "},
      {"\x1b[6~", "k=224 k=81 "},
      {"\x7f", "k=8 "},
      {"\r", "k=13 "},
      {"\xC3\xA9", "k=130 "},  // é is 130 in code page 437
      {"q", "k=113 "},
  };
  std::string want;
  for (const auto& s : steps) {
    // A byte sent before the child is in raw mode would meet the terminal's own line handling;
    // 0x03, for one, would raise a signal instead of arriving as a key.
    ASSERT_TRUE(t.wait_raw(true));
    t.send(s.send);
    want += s.want;
    // The expected text grows with each step, so a surplus or misplaced code also makes the wait
    // fail.
    ASSERT_TRUE(t.wait_for(want)) << t.out;
  }
  ASSERT_TRUE(t.wait_for("cooked=1")) << t.out;  // the mode is back once reading ends
}

TEST(TerminalConsole, LineEditing) {
  PtyChild t("pty-readline");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_raw(true));
  // DEL removes the "i", echoed as back, blank, back, and "o" takes its place. The line becomes
  // "ho" and the answer is 13, the code of the key that ended it.
  t.send("hi\x7fo\r");
  ASSERT_TRUE(t.wait_for("13")) << t.out;
  EXPECT_NE(t.out.find("hi\b \bo"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("[ho]13"), std::string::npos) << t.out;
}

TEST(TerminalConsole, SignalRestoresTheTerminal) {
  PtyChild t("pty-signal");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("ready"));
  ASSERT_TRUE(t.wait_raw(true));  // raw while the key is awaited
  int slave = open(ptsname(t.fd()), O_RDWR | O_NOCTTY);  // keeps the terminal's mode readable
  ASSERT_GE(slave, 0);
  kill(t.pid(), SIGTERM);
  // The child must die from the signal itself, not leave with an ordinary exit status, and must
  // have restored the terminal before that.
  int status = t.wait_exit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  struct termios m {};
  ASSERT_EQ(tcgetattr(slave, &m), 0);
  EXPECT_TRUE((m.c_lflag & ICANON) && (m.c_lflag & ECHO) && (m.c_lflag & ISIG));
  close(slave);
}

TEST(TerminalConsole, HangUpIsTheEndOfInput) {
  PtyChild t("pty-hangup");
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("ready"));
  // Waits until the first read is under way, so the hang-up meets a read that is already waiting.
  ASSERT_TRUE(t.wait_raw(true));
  t.hang_up();
  // The descriptor is closed, so there is no output left to collect and only the exit status is
  // awaited.
  int status = t.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
}

TEST(RedirectedConsole, BytesExactlyAsWritten) {
  int status = 0;
  // Colour, cursor, clearing, title and hiding must leave no bytes in the pipe, and \xC9 passes
  // through unconverted.
  std::string out = run_on_pipes("pipe-redirected", "", &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // No escape sequences; screen queries answer as for a handle that is no console.
  EXPECT_EQ(out, "a\r\nbc\xC9|0,80,24,0,1,null");
}

TEST(RedirectedConsole, EndOfInputNeverWaits) {
  int status = 0;
  // \r\n and \n each end one line, so the first two reads answer 13. The third finds nothing and
  // answers 10 with an empty buffer; the pause then gives 27 and the key read -1.
  std::string out = run_on_pipes("pipe-eof", "ab\r\ncd\n", &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "ab[ab]13cd[cd]13[]10 27 -1 1 fast=1");
}

// ---- the routines on the virtual console --------------------------------

std::string g_tapped;
// The size of each single write, so tests can see how output was split and not just what it was.
std::vector<size_t> g_writes;
void tap(const char* b, size_t n) {
  g_tapped.append(b, n);
  g_writes.push_back(n);
}

// Runs the routines on an in-memory screen while a tap records everything written. Tests call
// fresh() again when they need another size or empty records.
class VirtualConsole : public testing::Test {
 protected:
  void SetUp() override { fresh(80, 25); }
  // The tap is set on the console itself, not on the fixture, so it has to be removed for the next
  // test.
  void TearDown() override { qplat::console_set_tap(nullptr); }
  // The tap goes in last, after the console was opened and the records emptied, so only the test's
  // own output is recorded.
  void fresh(int w, int h) {
    qplat::console_use_virtual(w, h);
    ConsoleState = ConsoleStateRecord{};
    OpenConsole(0);
    g_tapped.clear();
    g_writes.clear();
    qplat::console_set_tap(tap);
  }
  // The row is zero-based, unlike the routines under test. The width has to be given when the
  // screen is not 80 wide.
  static std::string row(int y, int w = 80) {
    std::string s(static_cast<size_t>(w), 0);
    qplat::console_read_chars(0, y, s.data(), w);
    return s;
  }
  static uint16_t attr_at(int x, int y) {
    uint16_t a = 0;
    qplat::console_read_attrs(x, y, &a, 1);
    return a;
  }
  static void keys(const std::string& k) { qplat::console_push_keys(k.data(), k.size()); }
};

TEST_F(VirtualConsole, ColourNames) {
  // Case is ignored and an unknown name gives 7, while empty and null give 0. Text that reads as a
  // number is cut to a whole one, so "1.5" is 1, but "1.2.3" is no number and falls back to 7.
  struct { const char* name; int32_t attr; } cases[] = {
      {"Yellow", 14}, {"darkgray", 8}, {"12", 12}, {"pink", 7}, {"", 0}, {nullptr, 0}, {"WHITE", 15},
      {"Grey", 7}, {"DarkGrey", 8}, {"darkblue", 1}, {"+3", 3}, {"1.5", 1}, {"1.2.3", 7}, {"-1", -1}};
  for (const auto& c : cases) EXPECT_EQ(ColourNameToAttr(c.name), c.attr) << (c.name ? c.name : "null");
  // Blue is 9, and 9 * 16 = 144. For 300 the answer is 704, which is 44 * 16, where 44 is 300
  // modulo 256.
  EXPECT_EQ(ColourNameToBgAttr("blue"), 144);
  EXPECT_EQ(ColourNameToBgAttr("300"), 704);

  // 0x1E is foreground 14 on background 1. Setting the foreground keeps the 1, and the background
  // is passed already shifted, as 0x70.
  SetTextAttr(0x1E);
  SetTextFg(4);
  EXPECT_EQ(GetTextAttr(), 0x14);
  SetTextBg(0x70);
  EXPECT_EQ(GetTextAttr(), 0x74);
  say("z");
  EXPECT_EQ(attr_at(0, 0), 0x74);
  ResetTextAttr();
  EXPECT_EQ(GetTextAttr(), 7);
}

TEST_F(VirtualConsole, CursorAndTextInfo) {
  // Positions below 1 are raised to 1. The checks pack column and row into one number, column *
  // 100 + row, so 101 is the top left corner.
  GotoXY(0, 0);
  EXPECT_EQ(WhereX() * 100 + WhereY(), 101);
  GotoXY(5, 3);
  EXPECT_EQ(WhereX() * 100 + WhereY(), 503);
  // From column 5, "ab" reaches column 7, the line break goes to column 1 of row 4, the tab to
  // column 9, and "c" leaves the cursor at column 10.
  say("ab\r\n\tc");
  EXPECT_EQ(WhereX() * 100 + WhereY(), 1004);
  EXPECT_EQ(row(3).substr(0, 9), std::string(8, ' ') + "c");

  ConsoleTextInfo ti{};
  ASSERT_EQ(GetTextInfo(&ti), 1);
  EXPECT_EQ(ti.screenwidth, 80);
  EXPECT_EQ(ti.screenheight, 25);
  EXPECT_EQ(ti.winright, 79);
  EXPECT_EQ(ti.currmode, 255);
  EXPECT_EQ(ti.curx, 10);
  EXPECT_EQ(ti.cury, 4);
  EXPECT_EQ(GetTextInfo(nullptr), 0);

  ConsoleCursor c;
  EXPECT_EQ(c.column * 100 + c.row, 1004);
  c.move(ConsoleCursor::kSave);
  c.move(ConsoleCursor::kEnd | ConsoleCursor::kUp | ConsoleCursor::kSave);  // saves after moving
  EXPECT_EQ(WhereX() * 100 + WhereY(), 8003);
  EXPECT_EQ(c.savedcolumn * 100 + c.savedrow, 8003);
  // Sets the saved position by hand, so that the restore at the end has somewhere to go other than
  // where the cursor already is.
  c.savedcolumn = 10, c.savedrow = 4;
  c.move(ConsoleCursor::kHome | ConsoleCursor::kLeft);  // only the first horizontal move
  // The cursor was at column 80, so 79 shows that the left step was taken and the jump to the
  // start was not.
  EXPECT_EQ(WhereX(), 79);
  c.move(ConsoleCursor::kHome);
  c.move(ConsoleCursor::kLeft);
  EXPECT_EQ(WhereX(), 1);  // never beyond column 1
  c.move(ConsoleCursor::kRestore);
  EXPECT_EQ(WhereX() * 100 + WhereY(), 1004);
}

TEST_F(VirtualConsole, WrapAndScroll) {
  fresh(10, 3);
  say("0123456789AB");  // the eleventh character starts the next row
  EXPECT_EQ(row(0, 10), "0123456789");
  EXPECT_EQ(row(1, 10).substr(0, 2), "AB");
  // "x" takes the third and last row, so the break before "y" scrolls: "AB" moves up to row 0 and
  // "y" stands on the bottom row.
  say("\r\nx\r\ny");  // past the last row the buffer scrolls
  EXPECT_EQ(row(0, 10).substr(0, 2), "AB");
  EXPECT_EQ(row(2, 10).substr(0, 1), "y");
  // After "y" the first backspace returns to column 1 and the second has nowhere to go, so "z"
  // overwrites "y".
  say("\b\bz");
  EXPECT_EQ(row(2, 10).substr(0, 1), "z");
}

TEST_F(VirtualConsole, ClearScreenFillsAndHomes) {
  GotoXY(10, 10);
  ClearScreen('.', 0x2A);
  EXPECT_EQ(row(0), std::string(80, '.'));
  EXPECT_EQ(row(24), std::string(80, '.'));
  EXPECT_EQ(attr_at(79, 24), 0x2A);
  EXPECT_EQ(WhereX() * 100 + WhereY(), 101);
  // The fill attribute applies to the cleared cells only; the attribute for later text stays 7.
  EXPECT_EQ(GetTextAttr(), 7);
  // An attribute of -1 takes the current one instead of a given value.
  ClearScreen(' ', -1);
  EXPECT_EQ(attr_at(0, 0), 7);
}

TEST_F(VirtualConsole, ClearToEol) {
  GotoXY(75, 1);
  ClearToEol('-');
  // 80 - 75 = 5 copies fill columns 75 to 79, and column 80 stays blank.
  EXPECT_EQ(row(0).substr(70), "    -----" " ");  // width minus column copies
  GotoXY(1, 2);
  ClearToEol(0);
  // The tap kept counting: 5 characters from the first call and 80 - 1 = 79 from the second.
  EXPECT_EQ(g_tapped.size(), 5u + 79u);
}

TEST_F(VirtualConsole, ReadConsoleTextWrapsEveryEightyCharacters) {
  char* none = ReadConsoleText(1);
  EXPECT_EQ(none, nullptr);  // only blanks
  char* raw = ReadConsoleText(0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::strlen(raw), 2000u);  // the 80x25 buffer holds fewer than 4000 cells
  std::free(raw);

  fresh(80, 50);
  ClearScreen('#', -1);
  char* text = ReadConsoleText(1);
  ASSERT_NE(text, nullptr);
  std::string s = text;
  std::free(text);
  size_t breaks = 0;
  for (size_t p = s.find("\r\n"); p != std::string::npos; p = s.find("\r\n", p + 2)) ++breaks;
  // 4000 characters make 50 rows with a break between rows but none after the last: 49 breaks, 98
  // extra characters.
  EXPECT_EQ(breaks, 49u);
  EXPECT_EQ(s.size(), 4000u + 98u);
  EXPECT_EQ(s.substr(78, 5), "##\r\n#");
}

TEST_F(VirtualConsole, ScrollRegion) {
  fresh(80, 10);
  // Gives each row its own letter, A to J, so that firsts() shows in one string where every row
  // went.
  auto paint = [] {
    for (int y = 0; y < 10; ++y) qplat::console_fill(0, y, 80, 'A' + y, 7);
  };
  auto firsts = [] {
    std::string s;
    for (int y = 0; y < 10; ++y) s += row(y)[0];
    return s;
  };
  paint();
  ScrollConsoleRegion(1, 1, 80, 5, 0);
  EXPECT_EQ(firsts(), "ABCDEFGHIJ");
  // The fifth row is pushed out of the region, so E disappears, and the freed top row is blank
  // with attribute 8.
  ScrollConsoleRegion(1, 1, 80, 5, 1);  // down by one inside rows 1..5
  EXPECT_EQ(firsts(), " ABCDFGHIJ");
  EXPECT_EQ(attr_at(0, 0), 8);
  paint();
  // Moving up leaves the last row of the region in place: A to D become C, D and two blanks, while
  // E stays.
  ScrollConsoleRegion(1, 1, 80, 5, -2);  // up by two
  EXPECT_EQ(firsts(), "CD  EFGHIJ");
  paint();
  ScrollConsoleRegion(3, 2, 2, 3, 1);  // a narrow rectangle moves alone
  EXPECT_EQ(row(1).substr(0, 5), "BB  B");
  EXPECT_EQ(row(2).substr(0, 5), "CCBBC");
}

TEST_F(VirtualConsole, AttributesReadAndWritten) {
  int32_t count = 0;
  // The count comes back as the number of cells in the whole buffer, and the caller frees the
  // array.
  uint16_t* attrs = ReadConsoleAttrs(&count);
  ASSERT_NE(attrs, nullptr);
  EXPECT_EQ(count, 80 * 25);
  EXPECT_EQ(attrs[0], 7);
  std::free(attrs);
  uint16_t mine[3] = {0x1F, 0x2E, 0x4C};
  // Here the count goes in, as the number of cells to write from the top left corner. A count of 0
  // or a null array writes nothing and answers 0.
  count = 3;
  EXPECT_EQ(WriteConsoleAttrs(mine, &count), 3);
  EXPECT_EQ(attr_at(2, 0), 0x4C);
  count = 0;
  EXPECT_EQ(WriteConsoleAttrs(mine, &count), 0);
  EXPECT_EQ(WriteConsoleAttrs(nullptr, &count), 0);
}

TEST_F(VirtualConsole, SafeWriteFileChunks) {
  // Text of exactly one chunk must go out in a single write, with no empty one after it. One
  // character more makes a second write of size 1.
  std::string exact(kConsoleWriteChunk, 'w');
  EXPECT_TRUE(SafeWriteFile(exact.c_str()));
  EXPECT_EQ(g_writes, std::vector<size_t>({52224}));
  g_writes.clear();
  std::string more = exact + "!";
  EXPECT_TRUE(SafeWriteFile(more.c_str()));
  EXPECT_EQ(g_writes, std::vector<size_t>({52224, 1}));
  EXPECT_FALSE(SafeWriteFile(nullptr));
}

TEST_F(VirtualConsole, ConsolePrintfCutsAndCounts) {
  EXPECT_EQ(ConsolePrintf("%d-%s", 5, "x"), 3);
  EXPECT_EQ(g_tapped, "5-x");
  g_tapped.clear();
  std::string big(20000, 'p');
  // Longer output is cut at 10204 characters, and the answer counts what was written, not the
  // 20000 asked for.
  EXPECT_EQ(ConsolePrintf("%s", big.c_str()), 10204);
  EXPECT_EQ(g_tapped.size(), 10204u);
  EXPECT_EQ(ConsolePrintf(nullptr), 0);
}

TEST_F(VirtualConsole, ConsoleReadLine) {
  // Each case gives the starting buffer, the keys and three outcomes: the code that ended the
  // line, the final buffer and the exact echo. F1 answers 15104, which is its second code 59 times
  // 256. Trailing blanks in "ab   " are shown and then backed over, so "c" follows "b" directly.
  struct Case {
    const char* initial;
    int32_t limit, mask;
    std::string keys;
    int32_t answer;
    std::string buffer, echo;
  } cases[] = {
      {"", 0, 0, "ab\r", 13, "a", "a\a"},  // a limit of 0 takes one character
      {"keep", 10, 0, "xy\x1b", 27, "keep", "keepxy"},  // Esc leaves the buffer as it was
      {"old", 10, 0, "\b\b\b\r", 10, "", "old\b \b\b \b\b \b"},  // an empty line answers 10
      {"", 10, 0, "ab\x03", 3, "", "ab"},
      {"", 10, 0, "ab\x7f" "c\r", 13, "ac", "ab\b \bc"},
      {"", 10, 0, "\x7fq\r", 13, "q", "\aq"},
      {"", 10, 1, "pw\r", 13, "pw", "**"},
      {"ab   ", 10, 0, "c\r", 13, "abc", "ab   \b\b\bc"},
      {"", 10, 0, "x\x1bOP", 15104, "x", "x"},  // F1
      {"keep", 10, 0, "x\x1b[21~", 27, "keep", "keepx"},  // F10 counts as Esc
      {"", 10, 0, "x\x1b[15~", 0, "x", "x"},  // another function key
      {"", 10, 0, "a\x1b[Db\r", 13, "ab", "ab"},  // cursor keys are ignored
      {"", 10, 0, "q\t", 9, "q", "q"},
      {"", 10, 0, "z\x1a", 26, "z", "z"},
      {"", 10, 0, "zz", 26, "zz", "zz"},  // the end of input ends the line
      {"", 10, 0, "a\nb\x01\r", 13, "ab", "ab"},  // other control characters are ignored
      {"", 10, 0, "\xC3\xA9\xCE\xB1\r", 13, "\x82\xE0", "\x82\xE0"},  // é and α of code page 437
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    fresh(80, 25);
    char buf[300];
    // The filler makes a missing terminator show, because the compared text would then run on into
    // the Zs.
    std::memset(buf, 'Z', sizeof buf);
    std::strcpy(buf, c.initial);
    keys(c.keys);
    EXPECT_EQ(ConsoleReadLine(buf, c.limit, c.mask, '*'), c.answer);
    EXPECT_EQ(std::string(buf), c.buffer);
    EXPECT_EQ(g_tapped, c.echo);
  }
  // A limit of 300 takes 255 characters and rings for the rest.
  fresh(80, 25);
  char buf[300] = "";
  keys(std::string(300, 'k') + "\r");
  EXPECT_EQ(ConsoleReadLine(buf, 300, 0, 0), 13);
  EXPECT_EQ(std::string(buf), std::string(255, 'k'));
  // The buffer is full after 255 of the 300 keys, so the remaining 45 each ring the bell.
  EXPECT_EQ(g_tapped, std::string(255, 'k') + std::string(45, '\a'));
}

TEST_F(VirtualConsole, PauseForKey) {
  ConsoleState.open = 0;
  keys("\x1b[A");
  // The arrow key gives 224 and then 72, and only the first is answered. If the second were left
  // queued, the next pause would return it at once.
  EXPECT_EQ(PauseForKey("Press", 1), 224);
  EXPECT_EQ(g_tapped, "Press\n");
  OpenConsole(0);
  g_tapped.clear();
  EXPECT_EQ(PauseLine("More", 0, 0), 27);  // the second code was discarded; then the end of input
  EXPECT_EQ(g_tapped, "More\r\n");
}

TEST_F(VirtualConsole, WindowStateIsKept) {
  EXPECT_EQ(IsConsoleVisible(), 1);
  EXPECT_EQ(HideConsole(), 1);
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(ShowConsole(), 1);
  EXPECT_EQ(IsConsoleVisible(), 1);
  EXPECT_EQ(MaximiseConsole(), 1);
  EXPECT_TRUE(qplat::console_window_state().maximised);
  EXPECT_EQ(MinimiseConsole(), 1);
  EXPECT_TRUE(qplat::console_window_state().minimised);
  EXPECT_EQ(FullScreenConsole(), 1);
  EXPECT_TRUE(qplat::console_window_state().fullscreen);

  EXPECT_EQ(SetConsoleFrame(1), 0);  // nothing saved yet
  EXPECT_EQ(SetConsoleFrame(0), 1);
  // Removing the frame clears these style bits and the scroll bar; putting it back must restore
  // the same bits.
  EXPECT_EQ(qplat::console_window_state().style & 0xCF0000u, 0u);
  EXPECT_FALSE(qplat::console_window_state().vscroll);
  EXPECT_EQ(SetConsoleFrame(1), 1);
  EXPECT_EQ(qplat::console_window_state().style, 0xCF0000u);

  EXPECT_EQ(CentreConsole(), 1);  // 640x400 pixels on the 1920x1080 desktop
  // Half of what is left over on each side: (1920 - 640) / 2 = 640 and (1080 - 400) / 2 = 340.
  EXPECT_EQ(qplat::console_window_state().x, 640);
  EXPECT_EQ(qplat::console_window_state().y, 340);

  // The buffer is widened before the window, because the buffer may not be smaller than the
  // window. Resizing then trims the spare column, so both end at 100 by 30.
  EXPECT_EQ(SetConsoleBufferSize(101, 30), 1);
  EXPECT_EQ(ResizeConsole(100, 30), 1);
  EXPECT_EQ(GetConsoleWidth(), 100);
  EXPECT_EQ(GetConsoleHeight(), 30);
  qplat::ConsoleInfo info;
  ASSERT_TRUE(qplat::console_info(&info));
  EXPECT_EQ(info.buffer_width * 1000 + info.buffer_height, 100030);
  EXPECT_EQ(SetConsoleBufferSize(50, 10), 0);  // smaller than the window
  // No side above 32766 and no more than 16,777,216 cells, whatever fits.
  EXPECT_EQ(SetConsoleBufferSize(32767, 30), 0);
  EXPECT_EQ(SetConsoleBufferSize(100, 32767), 0);
  // 32766 * 513 is 16,808,958 cells and too many, while 32766 * 512 is 16,776,192 and just fits.
  EXPECT_EQ(SetConsoleBufferSize(32766, 513), 0);
  EXPECT_EQ(SetConsoleBufferSize(32766, 512), 1);
  // Back to the earlier size, which the refusals below are checked against.
  EXPECT_EQ(SetConsoleBufferSize(100, 30), 1);
  // Sizes the console refuses leave it as it was.
  for (int32_t bad : {0, -5}) {
    EXPECT_EQ(ResizeConsole(bad, bad), 0) << bad;
    EXPECT_EQ(GetConsoleWidth() * 1000 + GetConsoleHeight(), 100030) << bad;
  }
  // One bad side is enough for a refusal; the valid width must not be applied on its own.
  EXPECT_EQ(ResizeConsole(100, 0), 0);
  EXPECT_EQ(GetConsoleWidth() * 1000 + GetConsoleHeight(), 100030);

  HideConsoleCursor();
  bool visible = true;
  int size = 0;
  qplat::console_cursor_shape(&visible, &size);
  EXPECT_FALSE(visible);
  ShowConsoleCursor();
  qplat::console_cursor_shape(&visible, &size);
  EXPECT_TRUE(visible);
  EXPECT_EQ(size, 25);
}

// Setting a colour fetches the output handle but leaves the console marked as not open.
// OpenConsole(0) then reuses what is there, and only the forced call marks the console as
// allocated by the program.
TEST_F(VirtualConsole, OpenConsoleCachesAndForces) {
  ConsoleState = ConsoleStateRecord{};
  SetTextAttr(0x1F);  // takes the standard output handle without opening
  EXPECT_EQ(ConsoleState.hout, 2);
  EXPECT_EQ(ConsoleState.open, 0);
  EXPECT_EQ(OpenConsole(0), 2);
  EXPECT_EQ(ConsoleState.open, 1);
  EXPECT_EQ(ConsoleState.allocated, 0);  // the console was there already
  EXPECT_NE(ConsoleState.hwnd, 0u);
  EXPECT_EQ(OpenConsole(0), 2);
  EXPECT_EQ(OpenConsole(1), 2);  // freed and allocated anew
  EXPECT_EQ(ConsoleState.allocated, 1);
  EXPECT_EQ(ConsoleState.open, 1);
  ResetTextAttr();
}

TEST_F(VirtualConsole, TitleAndClose) {
  UpdateConsoleTitle("script.qs");
  std::string t = qplat::console_title();
  EXPECT_EQ(t.substr(0, 5), "Quelt");
  // Both endings are 12 characters long, the separator of 3 and a name of 9.
  EXPECT_EQ(t.substr(t.size() - 12), " - script.qs");
  UpdateConsoleTitle(nullptr);
  t = qplat::console_title();
  EXPECT_EQ(t.substr(t.size() - 12), " - <No file>");
  UpdateConsoleTitle(std::string(200, 'n').c_str());
  // At most 80 of the 200 characters may reach the title.
  EXPECT_EQ(qplat::console_title().find(std::string(81, 'n')), std::string::npos);
  EXPECT_NE(GetConsoleHwnd(), 0u);
  EXPECT_NE(FindConsoleByTitle(), 0u);
  EXPECT_EQ(ClearConsoleIcons(), 1);
  EXPECT_EQ(qplat::console_title(), "Quelt");

  CloseConsole();
  EXPECT_EQ(ConsoleState.open, 0);
  EXPECT_EQ(GetConsoleHwnd(), 0u);
  // Without a console the window routines answer 0 at once: no title search
  // with its waits, and the title is left alone.
  int64_t t0 = now_ms();
  // Twenty calls have to finish within 200 ms, which shows that none of them waits.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(IsConsoleVisible(), 0);
    EXPECT_EQ(HideConsole(), 0);
  }
  EXPECT_LT(now_ms() - t0, 200);
  EXPECT_EQ(qplat::console_title(), "Quelt");
  EXPECT_TRUE(SafeWriteFile("back"));  // the next output opens a console again
  EXPECT_EQ(ConsoleState.open, 1);
  // Allocated is 1 this time because the console had been closed and writing had to create one.
  EXPECT_EQ(ConsoleState.allocated, 1);
  EXPECT_NE(GetConsoleHwnd(), 0u);
}

TEST_F(VirtualConsole, Widetostr) {
  // The accented letter and the euro sign have single bytes in the code page. The Chinese
  // character becomes "?", and the surrogate pair at the end is one character, so it becomes one
  // "?" and not two.
  const char16_t text[] = {u'A', 0xE9, 0x20AC, 0x4E2D, 0xD83D, 0xDE00, 0};
  char* s = widetostr(text, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s), "A\xE9\x80??");
  std::free(s);
  EXPECT_EQ(widetostr(text, 4), nullptr);
  // U+0080 has no byte (0x80 is the euro sign); U+0081, left undefined by the
  // code page, keeps its own byte.
  const char16_t controls[] = {0x80, 0x81, 0x9D, 0x153, 0};
  s = widetostr(controls, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s), "?\x81\x9D\x9C");
  std::free(s);
  EXPECT_EQ(widetostr(nullptr, 0), nullptr);
}

// ---- fgetstr ------------------------------------------------------------

FILE* stream_of(const std::string& s) {
  // A temporary file takes any byte, 0xFF included, and disappears when closed. It is rewound
  // because writing left the position at the end.
  FILE* f = tmpfile();
  std::fwrite(s.data(), 1, s.size(), f);
  std::rewind(f);
  return f;
}

TEST_F(VirtualConsole, Fgetstr) {
  struct Read { int32_t answer; const char* text; };
  // The answer is the byte that ended the read, or -1 when nothing was left; a last line without a
  // break still answers 10. With size 3, "abcdef" stops at "c", but with skip set the rest of the
  // line is dropped and the answer is 10. A tab width of 4 turns a tab into up to four blanks, and
  // 0 keeps the tab.
  struct Case {
    std::string data;
    int32_t size, tab, skip;
    std::vector<Read> reads;
  } cases[] = {
      {"a\tb\n", 20, 4, 0, {{10, "a    b"}}},
      {"last", 20, 0, 0, {{10, "last"}, {-1, ""}}},
      {"x\r\ny\n", 20, 0, 0, {{10, "x"}, {10, "y"}, {-1, ""}}},
      {"abcdef\n", 3, 0, 0, {{'c', "abc"}, {'f', "def"}, {10, ""}}},  // a full buffer stops
      {"abcdef\nxy\n", 3, 0, 1, {{10, "abc"}, {10, "xy"}}},
      {"ab\xFFzz\nnext\n", 1, 0, 1, {{10, "a"}, {10, "n"}}},  // byte 255 does not stop the skip
      {"\xFF\xFE\n", 1, 0, 0, {{255, "\xFF"}, {254, "\xFE"}, {10, ""}}},  // bytes are unsigned
      {"\tz\n", 2, 4, 0, {{9, "  "}, {10, "z"}}},
      {"\tz\n", 4, 0, 0, {{10, "\tz"}}},
      {"", 20, 0, 0, {{-1, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    FILE* f = stream_of(c.data);
    for (const auto& r : c.reads) {
      // The size counts characters without the terminator, so the buffer needs one more.
      std::vector<char> buf(static_cast<size_t>(c.size) + 1, 'Q');
      EXPECT_EQ(fgetstr(f, buf.data(), c.size, c.tab, c.skip), r.answer);
      // At the end of the stream only the answer is checked, not the buffer.
      if (r.answer != -1) {
        EXPECT_STREQ(buf.data(), r.text);
      }
    }
    std::fclose(f);
  }
  FILE* f = stream_of("ab");
  EXPECT_EQ(fgetstr(f, nullptr, 5, 0, 0), 0);
  std::fclose(f);

  // An endless rest of line trips the guard.
  f = stream_of(std::string(300000, 'r') + "\n");
  char small[2];
  EXPECT_EQ(fgetstr(f, small, 1, 0, 1), -1);
  // Only the beginning of the message is compared, because a line number follows it.
  EXPECT_EQ(g_tapped.rfind("FATAL: Loop guard in incw/console.cpp:fgetstr, line: ", 0), 0u) << g_tapped;
  std::fclose(f);
}

}  // namespace
