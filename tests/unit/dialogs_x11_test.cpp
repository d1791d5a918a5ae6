// The dialogs and the clipboard on a display of their own: an Xvfb server
// started here, the dialog windows found, typed into and answered with
// xdotool, the clipboard shared with xclip. Terminal prompts run in tmux.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <png.h>
#undef None
#undef Bool

namespace {

// Set by OnDisplay::SetUpTestSuite once the server has reported its number, for example ":99", and
// read by shell() and by each Quelt child. No window can be reached before then.
std::string g_display;
pid_t g_xvfb = 0;

// Output of a shell command with DISPLAY set to our server.
std::string shell(const std::string& cmd) {
  // The export is part of the command text, so it reaches each stage of a pipeline while the
  // environment of the test process stays as it was.
  std::string full = "export DISPLAY=" + g_display + "; " + cmd;
  FILE* p = popen(full.c_str(), "r");
  if (!p) return "";
  // Reading goes on until the last holder of the pipe's write end closes it. A command that leaves
  // a background process behind must therefore redirect its output, as the xclip -i call does, or
  // this would wait for that process too.
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The exit status is dropped. Callers judge a command by its output alone, and a failed one
  // usually shows as an empty string.
  pclose(p);
  return out;
}

// quelt-run -e SCRIPT in the background; its standard output is read by finish().
struct Quelt {
  pid_t pid = 0;
  int out = -1;

  // The script travels as a single exec argument, so no shell quoting applies to it, unlike the
  // text given to keys() and type(). The constructor returns without waiting for the program, so a
  // test has to find its window before sending keys.
  Quelt(const std::string& script, const std::string& dir = ".") {
    int fds[2];
    if (pipe(fds)) return;
    pid = fork();
    if (pid == 0) {
      // Descriptor 1 becomes the write end before both originals are closed. It is then the one
      // copy the child holds, so the reader sees the end of the output when the program exits.
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      // Reads from standard input end at once instead of taking input meant for the test run.
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, 0);
      // Changing folder after the fork leaves the test's own folder alone. Failures leave through
      // _exit, which skips the exit handlers and buffered output inherited from the test process;
      // finish() then returns an empty text.
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("DISPLAY", g_display.c_str(), 1);
      std::string text = "option autoexec off; " + script;
      execl(QUELT_RUN_PATH, "quelt-run", "-e", text.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent has to drop its write end. Otherwise read() in finish() would never report the
    // end and each test would run into the 30 second limit.
    close(fds[1]);
    out = fds[0];
  }
  // Everything printed, once the program ended (killed after 30 s).
  std::string finish() {
    std::string text;
    char buf[512];
    // One deadline covers the whole run, not each read, so a program that keeps printing is
    // stopped as well. The 100 ms poll below sets how often a silent program is checked against
    // it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      pollfd p{out, POLLIN, 0};
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        // The mark stays in the returned text, so a comparison with the expected answer fails and
        // shows why.
        text += "[timed out]";
        break;
      }
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(out);
    // Reaps the child in both cases, ended or killed. The descriptor is closed by now, so finish()
    // is to be called once per object.
    waitpid(pid, nullptr, 0);
    return text;
  }
};

// Waits for the window with the title; its id, empty when it never came.
std::string window(const std::string& title) {
  // A search that meets a window going away as it reads it (the previous
  // dialog closing) ends at once with nothing: it is asked again.
  std::string id;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    id = shell("timeout 20 xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (id.empty() && std::chrono::steady_clock::now() < until);
  // Mapped and focused before keys are sent, however busy the machine is.
  if (!id.empty()) shell("timeout 10 xdotool windowfocus --sync " + id + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return id;
}

// The names are left unquoted on purpose: "Tab Tab Return" becomes three arguments, pressed in
// turn. No window is named here or in type(), so the keys go to whatever has the focus, and
// window() must come first.
void keys(const std::string& k) { shell("xdotool key --delay 20 " + k); }
// Single quotes keep spaces and dollar signs as they are, so the text itself must not contain a
// single quote.
void type(const std::string& t) { shell("xdotool type --delay 20 '" + t + "'"); }

// The server is started once per suite, not per test. FileDialogs inherits the static functions,
// so googletest runs them again for that suite and it gets a server of its own.
class OnDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With -displayfd the server picks a free display number itself and writes it, with a newline,
    // once it accepts clients. Reading the pipe thus gives the number and waits for readiness in
    // one step.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    g_xvfb = fork();
    if (g_xvfb == 0) {
      // Only the read end is closed. The write end has to stay open across exec, because its
      // number is what the server receives as an argument.
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Without this the loop below would block forever if the server failed to start. With it,
    // read() returns 0, the number stays empty and the assertion reports the failure.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    g_display = ":" + number;
  }
  static void TearDownTestSuite() {
    // The guard matters: kill() with 0 signals the whole process group, and with -1, the result of
    // a failed fork, every process it may reach.
    if (g_xvfb > 0) {
      kill(g_xvfb, SIGTERM);
      waitpid(g_xvfb, nullptr, 0);
    }
  }
};

TEST_F(OnDisplay, ToolsArePresent) {
  // A missing tool makes shell() return an empty text, which elsewhere looks like a wrong answer;
  // here it is named.
  for (const char* tool : {"xdotool", "xclip", "tmux"})
    EXPECT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0) << tool;
}

TEST_F(OnDisplay, ScreenSize) {
  // The size comes from the 1024x768x24 argument in SetUpTestSuite. Changing that also affects the
  // limits and the centred position expected further down.
  Quelt r("K \"[screen width] [screen height]\"");
  EXPECT_EQ(r.finish(), "1024 768\n");
}

TEST_F(OnDisplay, MessageBoxKeys) {
  // The flags combine a button set with a default: 260 is 4 + 0x100, the Yes No box with its
  // second button as default. The answers are the Win32 button codes, such as 6 for Yes and 7 for
  // No.
  struct Case {
    const char* flags;
    const char* keys;
    const char* answer;
  } cases[] = {
      {"4", "Return", "6"},    // Yes No: Enter takes the default, Yes
      {"260", "Return", "7"},  // the default from 0x100: No
      {"3", "Escape", "2"},    // Esc: Cancel
      {"4", "Escape", "7"},    // Yes No without Cancel: No
      {"2", "Escape", "3"},    // Abort
      {"4", "y", "6"},
      {"2", "i", "5"},
      {"6", "c", "11"},        // Continue
      {"0", "Return", "1"},
  };
  // finish() returns only after the program has ended, so the next round's title search cannot
  // find the box of the round before.
  for (const Case& c : cases) {
    Quelt r(std::string("msgbox {Something happened} Boxed ") + c.flags);
    ASSERT_FALSE(window("Boxed").empty()) << c.flags;
    keys(c.keys);
    EXPECT_EQ(r.finish(), std::string(c.answer) + "\n") << c.flags << " " << c.keys;
  }
}

TEST_F(OnDisplay, MessageBoxWithALongTextFitsTheScreen) {
  std::string text;
  // 400 times five characters gives 2000 on a single line, far more than 1024 pixels can hold, so
  // the box has to wrap.
  for (int i = 0; i < 400; ++i) text += "word ";
  Quelt r("msgbox {" + text + "} Long");
  std::string id = window("Long");
  ASSERT_FALSE(id.empty());
  std::string geometry = shell("xdotool getwindowgeometry " + id);
  // A scan that matched nothing would leave zeros, which pass both upper limits; the lower limit
  // on h catches that.
  int w = 0, h = 0;
  size_t at = geometry.find("Geometry: ");
  // The position is added to a pointer next, so a missing match has to end the test here.
  ASSERT_NE(at, std::string::npos);
  std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h);
  EXPECT_LE(w, 1024);
  EXPECT_LE(h, 768);
  EXPECT_GT(h, 100);  // wrapped onto several lines
  keys("Return");
  EXPECT_EQ(r.finish(), "1\n");
}

TEST_F(OnDisplay, InputBoxIsCentredAtItsAutomaticSize) {
  Quelt r("inputbox Prompt Sized");
  std::string id = window("Sized");
  ASSERT_FALSE(id.empty());
  std::string geometry = shell("xdotool getwindowgeometry " + id);
  // Half the free space on each axis: (768 - 130) / 2 is 319, and (1024 - 307) / 2 is 358.5,
  // expected as 359.
  EXPECT_NE(geometry.find("Position: 359,319"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 307x130"), std::string::npos) << geometry;
  keys("Escape");
  EXPECT_EQ(r.finish(), "\n");
}

TEST_F(OnDisplay, InputBoxAnswers) {
  // The rows rely on the cursor standing after the preset text with nothing selected: X gives
  // "startX", and two BackSpaces turn "start" into "sta". Tab moves from the text to OK and then
  // to Cancel.
  struct Case {
    const char* options;
    const char* text;  // typed first
    const char* keys;
    const char* answer;
  } cases[] = {
      {"", "Ann", "Return", "Ann"},
      {"start", "", "BackSpace BackSpace Return", "sta"},
      {"start", "X", "Return", "startX"},
      {"start -password", "Y", "Return", "startY"},
      {"start", "", "Escape", ""},
      {"ab", "", "BackSpace BackSpace Return", ""},  // confirmed empty
      {"text", "", "Tab Tab Return", ""},               // Enter on Cancel cancels
      {"text", "", "Tab Tab alt+o", "text"},            // Alt+o confirms from any control
      {"text", "", "Tab Return", "text"},               // Enter on OK
      {"text", "", "alt+c", ""},
  };
  for (const Case& c : cases) {
    Quelt r(std::string("inputbox Prompt Asked ") + c.options);
    ASSERT_FALSE(window("Asked").empty()) << c.options;
    if (*c.text) type(c.text);
    keys(c.keys);
    // An answer confirmed empty and a cancelled box print the same empty line, so the rows cannot
    // tell these two apart.
    EXPECT_EQ(r.finish(), std::string(c.answer) + "\n") << c.options << " / " << c.keys;
  }
}

TEST_F(OnDisplay, InputBoxKeepsAtMost255Characters) {
  // Nine doublings turn one character into 512, about twice the limit, so the answer shows where
  // the preset text is cut.
  Quelt r("set t x; set i 0; while {< $i 9} {set t $t$t; ++ i}; inputbox Prompt Long $t");
  ASSERT_FALSE(window("Long").empty());
  keys("Return");
  EXPECT_EQ(r.finish(), std::string(255, 'x') + "\n");
}

class FileDialogs : public OnDisplay {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    dir = std::filesystem::temp_directory_path() / ("quelt-dialogs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "a";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(FileDialogs, TypedNamesEscAndTheCancelText) {
  std::string d = dir.string();
  // Where the script gives no title, the row holds the dialog's own, such as "Open File". An
  // absolute name typed in wins over the starting folder, as the /etc/hostname row shows.
  struct Case {
    std::string script, title, typed, keys, answer;
  } cases[] = {
      {"get_fileopen *.txt", "Open File", "a.txt", "Return", d + "/a.txt"},
      {"get_fileopen *.txt Pick", "Pick", "sub", "Return", ""},  // a folder is entered, then Esc
      {"get_fileopen - - " + d + "/sub", "Open File", "/etc/hostname", "Return", "/etc/hostname"},
      {"get_filesave", "Save File", "new.txt", "Return", d + "/new.txt"},
      {"get_filesave - - - - {not saved}", "Save File", "", "Escape", "not saved"},
      {"get_fileopen", "Open File", "", "Escape", ""},
      {"get_folder -title Where", "Where", "sub", "Return", d + "/sub"},
      {"get_folder -initdir " + d + "/sub", "Select a folder", "", "Return", d + "/sub"},
  };
  for (const Case& c : cases) {
    // The program runs inside d, which is why the bare name "a.txt" is expected back as d +
    // "/a.txt".
    Quelt r(c.script, d);
    ASSERT_FALSE(window(c.title).empty()) << c.script;
    if (!c.typed.empty()) type(c.typed);
    keys(c.keys);
    // The row is recognised by its exact script text, so both places must change together.
    // Entering a folder leaves the dialog open; without the Escape, finish() would wait out its
    // limit.
    if (c.script == "get_fileopen *.txt Pick") {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      keys("Escape");
    }
    EXPECT_EQ(r.finish(), c.answer + "\n") << c.script;
  }
}

TEST_F(FileDialogs, TheListShowsFoldersAndMatchingFiles) {
  std::ofstream(dir / "b.doc") << "b";
  // Tab order: list, name, OK, Cancel; the list holds "../", "sub/", "a.txt"
  // and not b.doc. Down past the end stays on the last row.
  Quelt r("get_fileopen *.txt", dir.string());
  ASSERT_FALSE(window("Open File").empty());
  // The focus starts in the name field, so three Tabs pass OK and Cancel and wrap round to the
  // list. Three Downs then reach the last of three rows, whichever was selected first.
  keys("Tab Tab Tab Down Down Down Return");
  EXPECT_EQ(r.finish(), (dir / "a.txt").string() + "\n");
}

TEST_F(OnDisplay, ClipboardAcrossClients) {
  // Quelt owns the selection while it pumps; xclip reads it.
  Quelt owner("clipboard set fromquelt; set i 0; while {< $i 300} {doevents 1 -sleep; ++ i}");
  std::string got;
  // The program starts on its own time, so the clipboard is asked repeatedly until the text is
  // there. X keeps no copy: each request is answered by the owner, and timeout covers one that
  // does not respond.
  for (int i = 0; i < 50 && got != "fromquelt"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = shell("timeout 5 xclip -selection clipboard -o 2>/dev/null");
  }
  EXPECT_EQ(got, "fromquelt");
  EXPECT_NE(shell("timeout 5 xclip -selection clipboard -o -t TARGETS").find("UTF8_STRING"), std::string::npos);
  // Killing the owner saves waiting for its 300 rounds. finish() then reads to the end of the pipe
  // and reaps the process.
  kill(owner.pid, SIGKILL);
  owner.finish();

  // xclip owns it; Quelt reads, appends and clears.
  shell("printf fromxclip | xclip -selection clipboard -i >/dev/null 2>&1");
  for (int i = 0; i < 50 && got != "fromxclip"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = shell("timeout 5 xclip -selection clipboard -o 2>/dev/null");
  }
  ASSERT_EQ(got, "fromxclip");
  // The braces keep the space before "more". The four printed fields are the text read, 0 for not
  // empty, the text after appending, and 1 once cleared.
  Quelt reader("set a [clipboard get]; set b [clipboard isempty]; clipboard set { more} -append; "
             "set c [clipboard get]; clipboard clear; K \"$a|$b|$c|[clipboard isempty]\"");
  EXPECT_EQ(reader.finish(), "fromxclip|0|fromxclip more|1\n");
}

// A picture read back from PNG bytes as rows of red, green and blue.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool decode_png(const std::string& bytes, Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
}

TEST_F(OnDisplay, PrintScreenServesTheScreenAsPng) {
  // Two patches of known colours on the screen, apart in every channel.
  Display* x = XOpenDisplay(g_display.c_str());
  ASSERT_NE(x, nullptr);
  struct Patch {
    int x, y;
    uint32_t rgb;
  } patches[] = {{100, 50, 0xFF8000}, {900, 700, 0x1040C0}};
  for (const Patch& p : patches) {
    Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), p.x, p.y, 80, 60, 0, 0, p.rgb);
    XMapWindow(x, w);
  }
  XSync(x, False);

  // Quelt serves the picture while it pumps, until the clipboard holds "done".
  Quelt owner("clipboard printscreen; set r \"<[clipboard get]> [clipboard isempty]\"; set i 0; "
              "while {< $i 2000} {if {eq [clipboard get] done} {break}; doevents 1 -sleep; ++ i}; "
              "K \"$r <[clipboard get]>\"");
  std::string targets;
  for (int i = 0; i < 200 && targets.find("image/png") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    targets = shell("timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null");
  }
  EXPECT_EQ(targets, "TARGETS\nimage/png\n");
  Picture pic;
  ASSERT_TRUE(decode_png(shell("timeout 5 xclip -selection clipboard -o -t image/png 2>/dev/null"), pic));
  EXPECT_EQ(pic.width, 1024);
  EXPECT_EQ(pic.height, 768);
  for (const Patch& p : patches) {
    const uint8_t* px = pic.at(p.x + 40, p.y + 30);
    EXPECT_EQ((uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2], p.rgb) << p.x;
  }
  // A picture is no text.
  EXPECT_EQ(shell("timeout 5 xclip -selection clipboard -o >/dev/null 2>&1; echo $?"), "1\n");
  shell("printf done | xclip -selection clipboard -i >/dev/null 2>&1");
  EXPECT_EQ(owner.finish(), "<> 0 <done>\n");
  XCloseDisplay(x);
}

// ---- terminal prompts, in a tmux session of our own ------------------------

class OnTerminal : public testing::Test {
 protected:
  // The name selects a separate tmux server through -L, so kill-server in TearDown leaves other
  // sessions alone. script_file is built from it, and members are initialised in order of
  // declaration, so this one must stay first.
  std::string socket = "quelt-dialogs-" + std::to_string(getpid());
  std::string tmux(const std::string& args) { return shell("tmux -L " + socket + " " + args); }
  // Starts quelt-run in a 100 by 30 pane with no display; its output stays on the pane.
  std::string script_file = "/tmp/" + socket + ".tcl";
  void start(const std::string& script) {
    // Writing the script to a file avoids nested quoting: "$(cat ...)" hands it over as one
    // argument and its contents are not expanded again. The stream closes at the end of the
    // statement, so the file is complete before tmux starts.
    std::ofstream(script_file) << "option autoexec off\n" << script << "\n";
    // The sleep keeps the pane alive after the program ends; otherwise the session would close
    // before its output could be captured.
    std::string cmd = std::string("env -u DISPLAY ") + QUELT_RUN_PATH + " -e \"$(cat " + script_file + ")\"; sleep 30";
    std::ofstream("/tmp/" + socket + ".sh") << cmd << "\n";
    tmux("new-session -d -x 100 -y 30 'sh /tmp/" + socket + ".sh'");
  }
  // The pane's text once it shows `marker` (empty after 10 s).
  std::string screen_with(const std::string& marker) {
    for (int i = 0; i < 600; ++i) {  // 30 s: the sanitizer build on a busy machine
      // The script comes from a file and is not echoed on the pane. A marker such as "answer="
      // therefore shows up only as output, and a prompt marker means the program is ready for
      // keys.
      std::string pane = tmux("capture-pane -p");
      if (pane.find(marker) != std::string::npos) return pane;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  void TearDown() override {
    tmux("kill-server 2>/dev/null");
    std::remove(script_file.c_str());
    std::remove(("/tmp/" + socket + ".sh").c_str());
  }
};

TEST_F(OnTerminal, MessageBoxReadsOneKey) {
  start("K \"answer=[msgbox {Save changes?} Editor 3]\"");
  std::string pane = screen_with("[Y]es [N]o Cancel");
  EXPECT_NE(pane.find("Editor"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Save changes?"), std::string::npos) << pane;
  tmux("send-keys x n");  // x means nothing here
  EXPECT_NE(screen_with("answer=").find("answer=7"), std::string::npos);
}

TEST_F(OnTerminal, MessageBoxEnterTakesTheDefault) {
  start("K \"answer=[msgbox {Go on?} Q 0x4]\"");
  ASSERT_NE(screen_with("Go on?").find("OK"), std::string::npos);
  tmux("send-keys Enter");
  EXPECT_NE(screen_with("answer=").find("answer=1"), std::string::npos);  // "0x4" reads as 0: OK
}

TEST_F(OnTerminal, InputBoxReadsALine) {
  start("K \"got=<[inputbox {Your name:} Names Jo]>\"");
  ASSERT_NE(screen_with("Your name:").find("Jo"), std::string::npos);
  // With -l the characters are typed literally instead of being looked up as key names, so "hn"
  // completes the preset "Jo". Enter is sent separately because it has to be a key.
  tmux("send-keys -l hn");
  tmux("send-keys Enter");
  EXPECT_NE(screen_with("got=").find("got=<John>"), std::string::npos);
}

TEST_F(OnTerminal, InputBoxEscCancels) {
  start("K \"got=<[inputbox {Your name:}]>\"");
  ASSERT_FALSE(screen_with("Your name:").empty());
  tmux("send-keys -l abc");
  tmux("send-keys Escape");
  EXPECT_NE(screen_with("got=").find("got=<>"), std::string::npos);
}

TEST_F(OnTerminal, FileDialogPromptsForAPath) {
  // The title and the starting folder make up the prompt, and the relative name typed is joined to
  // that folder. The file itself need not exist.
  start("K \"got=<[get_filesave - Keep /tmp]>\"");
  ASSERT_FALSE(screen_with("Keep [/tmp]:").empty());
  tmux("send-keys -l notes.txt");
  tmux("send-keys Enter");
  EXPECT_NE(screen_with("got=").find("got=</tmp/notes.txt>"), std::string::npos);
}

TEST_F(OnTerminal, ConsoleCursorAndSize) {
  // A fresh pane has its cursor in the top left corner, so 1,1 shows that positions count from 1.
  // The size is the one given in start().
  start("K \"at=[console curx],[console cury],[console width],[console height]\"");
  EXPECT_NE(screen_with("at=").find("at=1,1,100,30"), std::string::npos);
}

}  // namespace
