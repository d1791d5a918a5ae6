// swirlex as a process (switches, exit codes, its folder, the banner) and its
// start-up inside the process: variables, registration and the embedded script.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "quelt/script.h"
#include "quelt/startup.h"
#include "core/plugins/libhost.h"
#include "core/vars/vars.h"
#include "platform/console.h"
#include "core/preproc/preproc.h"

// The process environment, which POSIX leaves to the program to declare. EnvironmentEntries points
// it at a list of its own while an interpreter starts.
extern char** environ;

namespace {

// What a run printed, standard output and error mixed in one text, and its exit code; the code is
// -1 when the shell could not be started or did not exit normally.
struct Proc {
  std::string out;
  int code;
};

// Runs swirlex through the shell; `before` may set variables or change folder.
Proc swirlex(const std::string& args, const std::string& before = "") {
  // Nothing is put between before and the path, so before must end in a blank. The shell splits
  // args, so special characters in them need quotes. With input from /dev/null no run can wait for
  // a key.
  std::string cmd = before + std::string(SWIRLEX_PATH) + " " + args + " </dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Proc r{"", -1};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Called after the output has been read to its end, so the program never meets a closed pipe; it
  // waits for the shell and gives its wait status.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Each word carries a blank in front, so the text can follow a switch directly: words(3) is " p0
// p1 p2".
std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " p" + std::to_string(i);
  return s;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path without a slash comes back whole, because substr takes npos as everything.
std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The embedded script as swirlex runs it: through the preprocessor and the radix pass.
std::string prepared_script() {
  // A copy, because the preparation changes the text in place.
  std::string s = vormaEmbeddedScript;
  EXPECT_TRUE(queltPrepareScript(s));
  return s;
}

TEST(Swirlex, EchoPrintsTheScriptInAnyCaseAndRunsNothing) {
  for (const char* sw : {"/echo", "/ECHO", "/Echo"}) {
    Proc r = swirlex(sw);
    EXPECT_EQ(r.code, 0) << sw;
    EXPECT_EQ(r.out, prepared_script() + "\n") << sw;
  }
}

TEST(Swirlex, EchoShowsThePreparedScript) {
  Proc r = swirlex("/echo");
  // rfind with position 0 matches at the start or not at all. The raw script begins with an empty
  // line, so this also shows that the prepared text no longer does.
  EXPECT_EQ(r.out.rfind("option expression off\r\noption autoexec off\r\n", 0), 0u);
  for (const char* piece : {
           "\tset xx [expr $x +( 0.002 * ($a * $x +( $b * $y)))]\r\n",
           "\twin circle $x1 $y1 #[rgb [% $count 255] [% $count 255] [rndseq $seed_a $seed_b]] $dot_size -fill\r\n",
           "\t\twin cls #[rgb [rnd 0 150] [rnd 0 150] [rnd 0 150]]\r\n",
       })
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
  // Every line keeps its CR LF; only the final line feed of the echo stands alone.
  for (size_t i = 0; i + 1 < r.out.size(); ++i)
    if (r.out[i] == '\n') {
      EXPECT_EQ(r.out[i - 1], '\r') << "at " << i;
    }
}

TEST(Swirlex, TheScriptStartsWithAnEmptyLineEndsLinesWithCrLfAndIndentsWithTabs) {
  std::string s = vormaEmbeddedScript;
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s.substr(0, 2), "\r\n");
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      EXPECT_EQ(s[i - 1], '\r') << "at " << i;
    }
    if (s[i] == '\r') {
      // A CR as the last character would read the terminating null of the string, which is valid,
      // and fail the check.
      EXPECT_EQ(s[i + 1], '\n') << "at " << i;
    }
    // Looks at the first character of each line alone: a tab passes, a blank fails.
    if ((i == 0 || s[i - 1] == '\n') && s[i] == ' ') ADD_FAILURE() << "blank indentation at " << i;
  }
}

// Help wins although /echo comes first: the banner is printed, none of the script is, and the code
// is 0.
TEST(Swirlex, HelpBannerAfterEcho) {
  Proc r = swirlex("/echo /?");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Swirlomat 1.00", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" /ECHO                  Extract and echo the internal Tcl code to the console\r\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("option expression off"), std::string::npos);
}

TEST(Swirlex, ParameterCount) {
  // Ten parameters are the most allowed: p0 to p9 pass, and p10 in the next run ends the program
  // with code 1.
  Proc ten = swirlex("/echo" + words(10));
  EXPECT_EQ(ten.code, 0);
  Proc eleven = swirlex("/echo" + words(11));
  EXPECT_EQ(eleven.code, 1);
  EXPECT_EQ(eleven.out, "Too many parameters: use Swirlomat /? for help\n");
  // Switches are no parameters; the eleventh parameter ends before a later "/?".
  EXPECT_EQ(swirlex("/echo /debug /s" + words(10)).code, 0);
  // The words are taken in order: p10 is one too many and ends the run with 1 before "/?" could
  // turn it into help with 0.
  EXPECT_EQ(swirlex(words(11) + " /?").code, 1);
}

TEST(Swirlex, DoubleQuoteEndsWithCode4BeforeOtherTests) {
  // The single quotes are for the shell; the program receives a"b. The eleven words after it would
  // give code 1 by themselves, so 4 shows that the quote is tested first.
  Proc r = swirlex("/echo 'a\"b'" + words(11));
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "Syntax error: Embedded \" found. Don't end quoted paths with a \\ character\n");
  // The quote also wins over the help switch it is attached to.
  EXPECT_EQ(swirlex("'/?\"'").code, 4);
}

// The data folder is the platform's local data folder, never one relative to
// the working folder.
TEST(Swirlex, MakesItsFolderInTheLocalDataFolder) {
  // mkdtemp writes the name over the six X characters, so this must be a writable array.
  char tmpl[] = "/tmp/swirlex-home-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string home = tmpl;
  std::string work = home + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  // Ends in a blank so that another assignment can follow. The shell then runs cd '.../work' &&
  // HOME='...' XDG_DATA_HOME=relative and the program, with both variables set for that one
  // command.
  std::string env = "cd '" + work + "' && HOME='" + home + "' ";
  // A relative XDG_DATA_HOME is passed over for .local/share under HOME; taken as written it would
  // make a folder under work, which the check below rules out.
  EXPECT_EQ(swirlex("/echo", env + "XDG_DATA_HOME=relative ").code, 0);
  EXPECT_TRUE(is_dir(home + "/.local/share/swirlex"));
  EXPECT_FALSE(is_dir(work + "/relative"));
  // Every missing parent is made.
  EXPECT_EQ(swirlex("/echo", env + "XDG_DATA_HOME='" + home + "/a/b' ").code, 0);
  EXPECT_TRUE(is_dir(home + "/a/b/swirlex"));
  // The checks since the work folder was made are EXPECTs, so the clean-up is reached even when
  // one of them fails.
  std::string clean = "rm -rf '" + home + "'";
  EXPECT_EQ(std::system(clean.c_str()), 0);
}

// On a terminal of 25 rows the banner is paged: the prompt comes after 23
// lines, PgDn shows the rest, only Esc at the end prompt closes it, and the
// product name is left as the console's title.
TEST(Swirlex, BannerIsPagedOnATerminal) {
  int fd = -1;
  struct winsize ws {};
  ws.ws_col = 80, ws.ws_row = 25;
  // The child gets the new terminal as its input, output and error, with the size from ws; fd is
  // the parent's end, where the test reads the screen and types keys.
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(SWIRLEX_PATH, SWIRLEX_PATH, "/?", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit keeps the child from going on as a second copy of the
    // test program.
    _exit(127);
  }
  std::string out;
  // Reads until the text appears (or the program goes quiet for 5 s).
  auto read_until = [&](const std::string& text) {
    char buf[4096];
    while (out.find(text) == std::string::npos) {
      struct pollfd p {fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<size_t>(n));
    }
    return true;
  };
  // The ASSERT leaves just this lambda when it fails, not the test around it.
  auto send = [&](const char* keys) {
    ASSERT_EQ(write(fd, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  };
  ASSERT_TRUE(read_until("-- More (PgUp, PgDn, Home, End, Esc quits) --")) << out;
  size_t more = out.find("-- More");
  // Line 23 of the banner is shown before the first prompt, line 24 is not.
  EXPECT_NE(out.rfind(" Not recommended for ReactOS", more), std::string::npos);
  // On 25 rows the first page has no room for this text, so finding it here would mean that the
  // paging broke off too late.
  EXPECT_EQ(out.find("Free to use"), std::string::npos) << out;
  // The title line in bright white on blue.
  EXPECT_NE(out.find("\x1b[0;97;44mSwirlomat 1.00 (released 2026-12-18)   "), std::string::npos);
  // The sequence terminals send for PgDn.
  send("\x1b[6~");
  ASSERT_TRUE(read_until("-- End - ESC to Close --")) << out;
  // Searched from the first prompt on, so the match belongs to the page that PgDn brought.
  EXPECT_NE(out.find("https://", more), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;30;47m-- End"), std::string::npos);  // black on grey
  // A lone Esc byte, which is also the first byte of the PgDn sequence above; the program has to
  // tell the two apart.
  send("\x1b");
  // This byte is not expected, so the call reads until the program closes the terminal; its answer
  // is ignored on purpose.
  read_until("\x01");  // to the end of the output
  // Closing this end hangs up the terminal, so a program that still ran would get SIGHUP instead
  // of holding up waitpid.
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t end = out.find("-- End");
  // ESC ] 0 ; text BEL is the sequence that sets a terminal's title.
  size_t title = out.find("\x1b]0;Swirlomat\a");
  ASSERT_NE(title, std::string::npos) << out;
  // Both positions are first occurrences, so the title was set after the end prompt appeared and
  // not at the start of the banner.
  EXPECT_GT(title, end);
}

// ---- start-up inside the process -------------------------------------------

struct Interp {
  // Owned and freed by the destructor, so an Interp must not be copied: two copies would free the
  // same interpreter.
  vormaInterp* ip;
  // The host's own name goes in front of args, so args[0] is what scripts see as argv0, and an
  // empty list means a start without a program. The texts are literals with const cast away:
  // start-up must not write into them.
  explicit Interp(std::vector<const char*> args) {
    std::vector<char*> texts{const_cast<char*>("swirlex.exe")};
    for (const char* a : args) texts.push_back(const_cast<char*>(a));
    ip = queltNewInterp(static_cast<int>(texts.size()), texts.data());
  }
  ~Interp() {
    vormaFreeInterp(ip);
    delete ip;
  }
  vormaVar* var(const char* name) { return queltGetVar(ip, name, -1); }
  std::string value(const char* name) {
    vormaVar* v = var(name);
    return v ? v->value : "<none>";
  }
  std::string element(const char* name, const char* key) {
    const char* v = nullptr;
    return queltArrayGet(ip, name, key, &v, 0) && v ? v : "<none>";
  }
};

TEST(Startup, ConstantsAndPlainVariables) {
  Interp in({"prog"});
  struct Row {
    const char* name;
    const char* value;
    bool constant;
  };
  const Row rows[] = {
      {"tcl_precision", "2", true},
      {"tcl_version", "1.27", true},
      {"tcl_threaded", "0", true},
      {"tcl_cli", "0", true},
      {"win64", "False", true},
      {"NAN", "-1.#IND00000000000", true},
      {"pi", "3.14159265358979323", true},
      {"qbf", "The quick brown fox jumps over the lazy dog", true},
      {"eof", "-1", true},
      {"true", "1", true},
      {"false", "0", true},
      {"autoexec_ran", "0", false},
      {"tcl_cgi", "0", false},
  };
  for (const Row& r : rows) {
    vormaVar* v = in.var(r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->value, r.value) << r.name;
    EXPECT_EQ(v->is_constant != 0, r.constant) << r.name;
    // In this table constant and protected go together, so one column serves both checks.
    EXPECT_EQ(v->is_protected != 0, r.constant) << r.name;
  }
  EXPECT_EQ(in.var("tcl_config"), nullptr);  // no configuration file is named
  // yyyy/Mmm/dd@hh:mm:ss
  std::string date = in.value("tcl_date");
  // 4 + 1 + 3 + 1 + 2 + 1 + 8 = 20 characters. The ASSERT comes first because the fixed positions
  // below need the full length.
  ASSERT_EQ(date.size(), 20u) << date;
  EXPECT_EQ(date[4], '/');
  EXPECT_EQ(date[8], '/');
  EXPECT_EQ(date[11], '@');
  EXPECT_TRUE(isupper(static_cast<unsigned char>(date[5])) && islower(static_cast<unsigned char>(date[6])));
  // Positions 14 and 17 are the colons of the time; joined they are compared in one go.
  EXPECT_EQ(date.substr(14, 1) + date.substr(17, 1), "::");
}

TEST(Startup, ProgramPathArgumentsAndTheirEscapes) {
  Interp in({"./bin/prog", "/c:12", "a$b", "x{y}"});
  EXPECT_EQ(in.value("argc"), "4");  // the program counts
  EXPECT_EQ(in.value("argv0"), "./bin/prog");
  EXPECT_EQ(in.element("argv", "0"), "./bin/prog");  // as typed
  EXPECT_EQ(in.element("argv", "1"), "/c:12");
  // The three characters a$b are stored as four, with a backslash before the dollar sign; braces
  // get the same below.
  EXPECT_EQ(in.element("argv", "2"), "a\\$b");
  EXPECT_EQ(in.element("argv", "3"), "x\\{y\\}");
  EXPECT_EQ(in.element("argv", "4"), "<none>");
  for (const char* name : {"argv", "env"}) {
    vormaVar* v = in.var(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->type, VT_ARRAY) << name;
    EXPECT_TRUE(v->is_constant && v->is_protected && v->ignore_case) << name;
  }
  for (const char* name : {"argc", "argv0", "exe_name"}) {
    vormaVar* v = in.var(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_TRUE(v->is_constant && v->is_protected) << name;
  }
  // The array is constant, so the set fails, and the element keeps its earlier text.
  EXPECT_NE(queltEval(in.ip, "set argv(1) /s"), VORMA_OK);
  EXPECT_EQ(in.element("argv", "1"), "/c:12");

  // Without the program: no argv, argc 0, argv0 empty.
  Interp none({});
  EXPECT_EQ(none.var("argv"), nullptr);
  // The host's name is still passed here but not counted, hence 0 and not 1.
  EXPECT_EQ(none.value("argc"), "0");
  EXPECT_EQ(none.value("argv0"), "");
}

TEST(Startup, EnvironmentEntries) {
  std::vector<std::string> entries = {"QT_PLAIN=a=b", "QT_Specials=$x[1]{2}\\", "=QT:=C:\\dir", "QT_NOEQUALS"};
  // Points into entries, which must stay unchanged while environ refers to it; the closing null
  // marks the end of the list.
  std::vector<char*> fake;
  for (std::string& e : entries) fake.push_back(e.data());
  fake.push_back(nullptr);
  char** real = environ;
  environ = fake.data();
  Interp in({"prog"});
  // Put back at once, because getenv and the programs started by other tests depend on the real
  // list.
  environ = real;
  EXPECT_EQ(in.element("env", "QT_PLAIN"), "a=b");  // split at the first "="
  const char* v = nullptr;
  EXPECT_TRUE(queltArrayGet(in.ip, "env", "qt_plain", &v, 0) && v && std::string(v) == "a=b");  // case-blind
  // Each of the characters $ [ ] { } and the backslash gains a backslash; the letters and digits
  // stay as they are.
  EXPECT_EQ(in.element("env", "QT_Specials"), "\\$x\\[1\\]\\{2\\}\\\\");
  // An entry that begins with "=" is its own key; the value follows its first "=".
  EXPECT_EQ(in.element("env", "=QT:=C:\\dir"), "QT:=C:\\\\dir");
  // Without an "=" there is no name to split off, and the entry is left out.
  EXPECT_EQ(in.element("env", "QT_NOEQUALS"), "<none>");
}

TEST(Startup, ProgramFileAndFolders) {
  char buf[8192];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  // readlink writes no terminating null, so the length has to come from n.
  std::string self(buf, static_cast<size_t>(n));
  Interp in({"prog"});
  EXPECT_EQ(in.value("exe_name"), self);  // the build path holds no special characters

  char* dir = getexedir(nullptr);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(dir), folder_of(self));
  // getexedir hands over memory that the caller releases with free.
  std::free(dir);

  // A loaded module's folder comes from the loader.
  Dl_info info{};
  // Any function of the platform code would do: its address tells the loader which file holds it.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&qplat::console_flush), &info), 0);
  // RTLD_NOLOAD gives a handle just for a module that is already loaded. It still adds a
  // reference, which the dlclose below returns.
  void* module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << info.dli_fname;
  char* libdir = getexedir(module);
  dlclose(module);
  ASSERT_NE(libdir, nullptr);
  // The loader may know the file by a relative path or through a link, so both sides are resolved
  // before they are compared.
  char* real = realpath(info.dli_fname, nullptr);
  ASSERT_NE(real, nullptr);
  char* reallib = realpath(libdir, nullptr);
  ASSERT_NE(reallib, nullptr);
  EXPECT_EQ(std::string(reallib), folder_of(real));
  std::free(real);
  std::free(reallib);
  std::free(libdir);
}

TEST(Startup, ExitIsRegisteredLastAndOnlyForFlagZero) {
  for (int flag : {0, 1}) {
    // A local object, so it is set up by vormaInitInterp and emptied by vormaFreeInterp, with no
    // delete.
    vormaInterp ip;
    vormaInitInterp(&ip);
    vormaRegisterCommands(&ip, flag);
    // A nonzero flag leaves exit out, while die is there either way.
    EXPECT_EQ(queltGetCommand(&ip, "exit") != nullptr, flag == 0) << flag;
    EXPECT_NE(queltGetCommand(&ip, "die"), nullptr) << flag;
    vormaFreeInterp(&ip);
  }
}

// ---- the embedded script, with the plug-in's and later commands stood in --

const char* const kStandIns = R"(
set ::log ""
set ::active 0
proc note {text} {set ::log "$::log|$text"}
proc console {what} {note "console $what"}
proc msgbox {text} {note "msgbox $text"}
proc puts {text} {note "puts $text"}
proc pause {} {note pause}
foreach c {lib rnd rndseq} {if {is_command $c} {rename $c {}}}
proc lib {args} {
	note "lib $args"
	if {== $::lib_fails 1} {error "no plugin"}
	return 1
}
proc rgb {r g b} {return "$r-$g-$b"}
proc rnd {low high} {
	note "rnd $low $high"
	if {== $::rnd_high 1} {return $high}
	return $low
}
proc rndseq {low high} {return $low}
proc win {what args} {
	if {eq $what width} {return 800}
	if {eq $what height} {return 600}
	if {eq $what active} {
		set ::active [+ $::active 1]
		if {== $::active 1} {if {> $::start 0} {set ::count $::start}}
		return [<= $::active $::passes]
	}
	note "win $what $args"
	if {eq $what create} {return 7}
	return ""
}
)";

struct ScriptRun {
  const char* name;
  std::vector<const char*> args;
  int passes;      // answers 1 of "win active"
  // Set inside the first "win active" call, after the script has given count its own start value,
  // which would otherwise overwrite it.
  int start;       // count set before the first pass (0: left alone)
  int rnd_high;    // rnd answers its upper bound, else its lower one
  int lib_fails;
  bool have_win;   // false: no win command, as without the plug-in
  int code;
  // Every note adds "|" and its text, so one comparison checks which commands ran, with what words
  // and in what order.
  const char* log;
};

// The figures follow from the loop. With x 0, y 60 and b 10, as realmemo_test.cpp repeats it, one
// step makes x 0.002 * 600 = 1.2, drawn at 1.2 * 10 + 400 = 412. Colours take count modulo 255
// before it is raised: 29999 gives 164 and 30000 gives 165. Raised to 30000 the count is kept;
// raised to 30001 it starts a new picture, whose first point is #0-0-10 while the curve itself
// goes on at 412.
const ScriptRun kRuns[] = {
    {"settings switch with a window number", {"prog", "/c:1234"}, 0, 0, 0, 0, true, VORMA_EXIT,
     "|console hide|msgbox No Settings for This Screensaver|console show"},
    {"settings switch in capitals", {"prog", "/s", "/C"}, 0, 0, 0, 0, true, VORMA_EXIT,
     "|console hide|msgbox No Settings for This Screensaver|console show"},
    {"preview switch", {"prog", "/p", "1234"}, 0, 0, 0, 0, true, VORMA_EXIT, "|console hide|console show"},
    {"plug-in fails to load", {"prog", "/s"}, 0, 0, 0, 1, true, VORMA_EXIT,
     "|console hide|lib quelt_win -nocomplain|console show"
     "|puts Failed to load plugin quelt_win.dll. Ensure it's in the same folder|pause"},
    {"no win command: on_error shows the console", {"prog", "/s"}, 0, 0, 0, 0, false, VORMA_ERROR,
     "|console hide|lib quelt_win -nocomplain|console show"},
    {"two points", {"prog", "/s"}, 2, 0, 0, 0, true, VORMA_OK,
     "|console hide|lib quelt_win -nocomplain|win create -w 600 -h 600 -fullscreen -movequit"
     "|win cursor hide|win textcolor 40-120-40"
     "|win circle 400 240 #0-0-100 4 -fill|rnd 0 3"
     "|win circle 412.000000000000000 242.133333333333326 #1-1-100 4 -fill|rnd 0 3"
     "|win cursor show|win close 7|lib quelt_win -unload -nocomplain"},
    {"rnd 0 3 answering 3 draws a new c", {"prog"}, 1, 0, 1, 0, true, VORMA_OK,
     "|console hide|lib quelt_win -nocomplain|win create -w 600 -h 600 -fullscreen -movequit"
     "|win cursor hide|win textcolor 40-120-40"
     "|win circle 400 240 #0-0-100 4 -fill|rnd 0 3|rnd 2 60"
     "|win cursor show|win close 7|lib quelt_win -unload -nocomplain"},
    {"a program path that begins like a switch is no switch", {"/proj/prog"}, 1, 29999, 0, 0, true, VORMA_OK,
     "|console hide|lib quelt_win -nocomplain|win create -w 600 -h 600 -fullscreen -movequit"
     "|win cursor hide|win textcolor 40-120-40"
     "|win circle 400 240 #164-164-100 4 -fill|rnd 0 3"
     "|win cursor show|win close 7|lib quelt_win -unload -nocomplain"},
    {"count 30000 is kept", {"prog"}, 1, 29999, 0, 0, true, VORMA_OK,
     "|console hide|lib quelt_win -nocomplain|win create -w 600 -h 600 -fullscreen -movequit"
     "|win cursor hide|win textcolor 40-120-40"
     "|win circle 400 240 #164-164-100 4 -fill|rnd 0 3"
     "|win cursor show|win close 7|lib quelt_win -unload -nocomplain"},
    {"count above 30000 starts a new picture", {"prog"}, 2, 30000, 1, 0, true, VORMA_OK,
     "|console hide|lib quelt_win -nocomplain|win create -w 600 -h 600 -fullscreen -movequit"
     "|win cursor hide|win textcolor 40-120-40"
     "|win circle 400 240 #165-165-100 4 -fill"
     "|rnd 0 150|rnd 0 150|rnd 0 150|win cls #150-150-150|rnd 2 60|rnd 0 3|rnd 2 60"
     "|win circle 412.000000000000000 242.133333333333326 #0-0-10 4 -fill|rnd 0 3|rnd 2 60"
     "|win cursor show|win close 7|lib quelt_win -unload -nocomplain"},
};

// The stand-ins replace the built-in commands of the same names.
std::string stand_ins(vormaInterp* ip) {
  std::string text = kStandIns;
  for (size_t at = text.find("\nproc "); at != std::string::npos; at = text.find("\nproc ", at + 1)) {
    size_t from = at + 6, to = text.find(' ', from);
    vormaUnregisterCommand(ip, text.substr(from, to - from).c_str());
  }
  return text;
}

TEST(EmbeddedScript, StepByStep) {
  std::string script = prepared_script();
  for (const ScriptRun& r : kRuns) {
    // A new interpreter for each run, so that no log, count or renamed command carries over.
    Interp in(r.args);
    std::string setup = stand_ins(in.ip) + "set ::passes " + std::to_string(r.passes) + "\nset ::start " +
                        std::to_string(r.start) + "\nset ::rnd_high " + std::to_string(r.rnd_high) +
                        "\nset ::lib_fails " + std::to_string(r.lib_fails) + "\n";
    if (!r.have_win) setup += "undef win\n";
    ASSERT_EQ(queltEval(in.ip, setup.c_str()), VORMA_OK) << r.name << ": " << in.ip->result;
    // An exit in the script comes back as a code and does not end the test program, so the log can
    // still be read.
    EXPECT_EQ(queltEval(in.ip, script.c_str()), r.code) << r.name;
    EXPECT_EQ(in.value("log"), r.log) << r.name;
  }
}

// The one pass draws at count 30000, passes the limit and starts a new picture. As rnd answers its
// lower bound, c becomes 2, from "rnd 2 60", and with no second pass the count stays at 0.
TEST(EmbeddedScript, TheNewPictureTakesNewSeedsAndCount) {
  Interp in({"prog"});
  std::string setup = stand_ins(in.ip) + "set ::passes 1\nset ::start 30000\nset ::rnd_high 0\nset ::lib_fails 0\n";
  ASSERT_EQ(queltEval(in.ip, setup.c_str()), VORMA_OK);
  EXPECT_EQ(queltEval(in.ip, prepared_script().c_str()), VORMA_OK);
  EXPECT_EQ(in.value("count"), "0");
  EXPECT_EQ(in.value("seed_a"), "10");
  EXPECT_EQ(in.value("seed_b"), "160");
  EXPECT_EQ(in.value("c"), "2");
  EXPECT_EQ(in.value("h"), "640");
  EXPECT_EQ(in.value("w"), "400");
}

}  // namespace
