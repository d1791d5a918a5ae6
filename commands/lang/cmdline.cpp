// The interactive command line (read, evaluate, print), and the commands
// typed at it: load, run, result, prompt, logo, cli and util.
#include "commands/lang/cmdline.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "core/preproc/preproc.h"
#include "incw/console.h"
#include "incw/dates.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/console.h"
#include "platform/system.h"

std::string vormaPromptTemplate = "$u@$h$s$k$g";
std::string vormaLoadedScript;
int32_t vormaScriptRunning = 0;

int queltCallRegistered(vormaInterp* interp, std::vector<std::string> words) {
  if (words.empty() || !queltGetCommand(interp, words[0].c_str())) return -1;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return vormaCallCommand(interp, static_cast<int>(words.size()), argv.data());
}

namespace {

constexpr const char* kDefaultPrompt = "$u@$h$s$k$g";
constexpr size_t kPromptMax = 255;

void print(const std::string& s) { qplat::console_write(s.data(), s.size()); }

// The named buffers belong to the store command; without it there are none
// to empty.
void empty_store(vormaInterp* interp) { queltCallRegistered(interp, {"store", "clear"}); }

// Every element of argv goes; the array command does it when it is there,
// else the element table is emptied here.
void unset_argv_elements(vormaInterp* interp) {
  if (queltCallRegistered(interp, {"array", "unset", "argv", "-nocomplain"}) >= 0) return;
  vormaVar* v = vormaFindVarInFrame(interp->callframe, "argv");
  if (v && v->type == VT_ARRAY && v->table) v->table->clear();
}

// Removes the global variables that are not protected. The clear command
// does it when it is there; else plain removal, which is all that the
// variable kinds built so far need.
int clear_globals(vormaInterp* interp) {
  int code = queltCallRegistered(interp, {"clear"});
  if (code >= 0) return code;
  vormaCallFrame* g = interp->globalframe;
  for (vormaVar* v = g ? g->vars : nullptr; v;) {
    vormaVar* next = v->next;
    if (!v->is_protected && v->type != VT_FIELD) vormaRemoveVar(g, v);
    v = next;
  }
  return VORMA_OK;
}

void reset_error_vars(vormaInterp* interp) {
  vormaSetVar(interp, "errorCode", "0", 0);
  vormaSetVar(interp, "errorInfo", "", 0);
  vormaSetVar(interp, "errorLine", "0", 0);
  vormaSetVar(interp, "errorMsg", "", 0);
}

std::string grouped(size_t n) {
  const char* g = formatintgrouped(static_cast<int32_t>(n), 0, ',', 3, 0);
  return g ? g : std::to_string(n);
}

// Keeps a switch's value for the time of a scope.
struct SavedSwitch {
  int32_t& ref;
  int32_t saved;
  explicit SavedSwitch(int32_t& r) : ref(r), saved(r) {}
  ~SavedSwitch() { ref = saved; }
};

std::string user_name() {
  std::string u = qplat::user_name();
  return u.size() > 24 ? u.substr(0, 24) : u;
}

std::string current_folder() {
  std::vector<char> buf(256);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// One line of standard input without its line end; false at the end of
// input or on a read error. A terminal hands over a whole line per read;
// other input is read a byte at a time so that nothing beyond the line is
// taken from key reads that follow.
bool read_line(std::string& line) {
  line.clear();
  bool tty = isatty(STDIN_FILENO);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, tty ? sizeof buf : 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line.empty();
    line.append(buf, static_cast<size_t>(n));
    if (line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

bool holds_escape(const std::string& line) {
  for (const char* s : {"\\t", "\\\\", "\\\"", "\\n"})
    if (line.find(s) != std::string::npos) return true;
  return false;
}

// A line that begins with source (after blanks, "{" and "[") runs a script.
bool begins_with_source(const std::string& line) {
  size_t i = line.find_first_not_of(" \t{[");
  if (i == std::string::npos || line.size() < i + 7) return false;
  return strncasecmp(line.c_str() + i, "source", 6) == 0 && std::strchr(" \t}]", line[i + 6]);
}

}  // namespace

std::string queltPromptText(vormaInterp* interp, const char* host, const char* tmpl) {
  std::string user = user_name();
  if (!tmpl || !*tmpl) {
    if (!user.empty() && host && *host) return user + "@" + host + ">";
    return "Quelt>";
  }
  char* t = nullptr;
  appendstr(&t, tmpl, 0);
  auto put = [&](const char* name, const std::string& value) { replacemacro(&t, name, value.c_str()); };
  put("$s", " ");
  put("$c", "(");
  put("$f", ")");
  put("$g", ">");
  put("$h", host ? host : "");
  put("$d", "<D>");
  put("<D>", "$dd-$mm-$yyyy");
  put("$t", "<T>");
  put("<T>", "$hh:$ii:$ss");
  expandnowmacros(&t);
  put("$k", std::to_string(interp ? interp->cmdcount : 0));
  put("$l", "<");
  std::string folder = current_folder();
  if (!folder.empty()) {
    put("$p", folder);
    if (folder.size() > 1 && folder[1] == ':') put("$n", folder.substr(0, 1));
  }
  put("$u", user);
  put("$_", "\n");
  std::string r = t ? t : "";
  freestr(&t);
  return r;
}

int32_t vormaCommandLineLoop(vormaInterp* interp, const char* host, const char* prompt) {
  vormaScriptName.clear();
  ShowConsoleCursor();
  SavedSwitch escapes(vormaBackslashEscapes);
  int32_t last = 0, exitnum = 0;
  std::string line;
  for (;;) {
    vormaScriptRunning = 0;
    if (!vormaConfigFile.empty()) {
      int32_t flag = 0;
      if (inireadbool(vormaConfigFile.c_str(), "Config", "BackslashEscapes", &flag)) vormaBackslashEscapes = flag ? 1 : 0;
    }
    if (vormaAutoexec) vormaBackslashEscapes = 0;
    interp->lastbracketcode = 0;
    std::string tmpl = prompt ? std::string(prompt).substr(0, kPromptMax) : std::string();
    print(queltPromptText(interp, host, tmpl.c_str()) + " ");
    qplat::console_flush();
    UpdateConsoleTitle(vormaScriptName.c_str());
    // The end of input ends the loop as exit does; no code line for it.
    if (!read_line(line)) break;
    if (!line.empty()) {
      if (vormaPreprocessorOn) queltPrepareScript(line);
    }
    if (!line.empty()) {
      if (!vormaBackslashEscapes && holds_escape(line))
        print("Note: Backslash escapes are disabled in the CLI with autoexec ON + escape OFF\n");
      reset_error_vars(interp);
      if (begins_with_source(line)) vormaScriptRunning = 1;
      last = queltEval(interp, line.c_str());
      SetTextAttr(7);
      if (vormaAutoexec) vormaBackslashEscapes = 0;
      if (!interp->result.empty()) exitnum = readint32(interp->result.c_str());
      if (last == VORMA_EXIT) break;
      if (vormaConsoleEcho && !interp->result.empty()) print(interp->result + "\r\n");
    }
    const char* name = vormaCodeName(interp, last);
    print(strprintf("[%d:%s]\r\n", last, name));
  }
  qplat::console_flush();
  return exitnum;
}

// ---- load and run -----------------------------------------------------------

static int vormaCommandLoad(vormaInterp* interp, int argc, char** argv, void*) {
  if (vormaScriptRunning) return queltError(interp, "%s: Command is only available from the CLI", argv[0]);
  if (argc == 1) {
    if (vormaLoadedScript.empty()) print("No script loaded\r\n");
    else print(strprintf("%s - %s byte(s)\r\n", vormaScriptName.c_str(), grouped(vormaLoadedScript.size()).c_str()));
    return VORMA_OK;
  }
  vormaScriptName.clear();
  if (std::strcmp(argv[1], "-clear") == 0) {
    vormaLoadedScript.clear();
    return VORMA_OK;
  }
  bool quiet = false;
  const char* varname = nullptr;
  for (int i = 2; i < argc && !varname; ++i) {
    if (std::strcmp(argv[i], "-quiet") == 0) quiet = true;
    else if (argv[i][0] != '-') varname = argv[i];
  }
  std::string path = argv[1];
  if (!*extpart(path.c_str())) path += ".tcl";
  vormaLoadedScript.clear();
  char* buffer = nullptr;
  int64_t n = readwholefile(path.c_str(), &buffer, 0, "rb", 1);
  std::string text;
  if (buffer && n > 0) text.assign(buffer, static_cast<size_t>(n));
  std::free(buffer);
  if (text.empty()) return queltError(interp, "%s: Error reading source file '%s'", argv[0], argv[1]);
  vormaScriptName = path;
  SavedSwitch escapes(vormaBackslashEscapes);
  vormaBackslashEscapes = 1;
  vormaNdebug = 0;
  if (vormaPreprocessorOn && !queltPrepareScript(text)) {
    ResetTextAttr();
    queltError(interp, "%s: %s preprocessing file '%s'", argv[0], "Error", argv[1]);
    ResetTextAttr();
    return VORMA_ERROR;
  }
  size_t end = text.find_last_not_of("\r\n\t ");
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (!quiet) print(strprintf("Loaded %s OK %s byte(s)\r\n", path.c_str(), grouped(text.size()).c_str()));
  if (!varname) {
    vormaLoadedScript = std::move(text);
    UpdateConsoleTitle(vormaScriptName.c_str());
    return VORMA_OK;
  }
  return vormaSetVarChecked(interp, argv[0], varname, text.c_str());
}

namespace {

// The steps of run; *script gets the script's own code (-1 when it did not
// run), which util -test answers by.
int run_script(vormaInterp* interp, int argc, char** argv, int* script) {
  *script = -1;
  if (vormaScriptRunning) {
    vormaSetErrorMsg(interp, "%s: A script is running. [run] is blocked. [run] is a CLI command\r\n", argv[0]);
    return VORMA_ERROR;
  }
  // The script starts as a fresh program: only at the global level, and
  // checked before anything is loaded or wiped.
  if (vormaCurrentLevel(interp) != 0) {
    queltError(interp, "%s: Valid only at global level", "clear");
    vormaSetErrorMsg(interp, "%s: Failed to clear variable(s)\r\n", argv[0]);
    return VORMA_ERROR;
  }
  if (argc >= 2) {
    vormaLoadedScript.clear();
    char* words[] = {const_cast<char*>("load"), argv[1], const_cast<char*>("-quiet"), nullptr};
    if (vormaCommandLoad(interp, 3, words, nullptr) != VORMA_OK) {
      vormaSetResult(interp, "run: load program failed", 0);
      vormaScriptRunning = 0;
      return VORMA_ERROR;
    }
  }
  vormaScriptRunning = 1;
  if (vormaLoadedScript.empty()) {
    print("No script loaded\r\n");
    vormaScriptRunning = 0;
    return VORMA_ERROR;
  }
  empty_store(interp);
  vormaClearConst(interp, "argv");
  unset_argv_elements(interp);
  vormaClearConst(interp, "argv0");
  vormaClearConst(interp, "argc");
  vormaCreateConst(interp, "argv0", "", 1, 1);
  vormaCreateConst(interp, "argc", "0", 1, 1);
  if (argc >= 2) {
    queltArraySet(interp, "argv", "0", argv[1], -1, 1, 1);
    vormaClearConst(interp, "argv0");
    vormaCreateConst(interp, "argv0", argv[1], 1, 1);
    for (int i = 2; i < argc; ++i) {
      char* e = vormaEscapeSpecials(argv[i]);
      queltArraySet(interp, "argv", std::to_string(i - 1).c_str(), e ? e : "", -1, 1, 1);
      std::free(e);
    }
    vormaSetConst(interp, "argv");
    vormaClearConst(interp, "argc");
    vormaCreateConst(interp, "argc", std::to_string(argc - 1).c_str(), 1, 1);
  }
  int code = clear_globals(interp);
  if (code != VORMA_OK) {
    vormaSetErrorMsg(interp, "%s: Failed to clear variable(s)\r\n", argv[0]);
    vormaScriptRunning = 0;
    return code;
  }
  {
    SavedSwitch autoexec(vormaAutoexec), escapes(vormaBackslashEscapes);
    vormaAutoexec = 0;
    vormaBackslashEscapes = 1;
    reset_error_vars(interp);
    std::string name = vormaScriptName;
    std::string text = vormaLoadedScript;
    code = queltEval(interp, text.c_str());
    if (!name.empty()) vormaScriptName = name;
  }
  vormaScriptRunning = 0;
  *script = code;
  if (code != VORMA_OK && code != VORMA_EXIT) print(interp->result + "\r\n");
  return VORMA_OK;
}

}  // namespace

static int vormaCommandRun(vormaInterp* interp, int argc, char** argv, void*) {
  int script = 0;
  return run_script(interp, argc, argv, &script);
}

// ---- result, prompt, logo, cli, util ----------------------------------------

static int vormaCommandResult(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t code = interp->lastbracketcode;
  if (argc == 1) {
    if (const char* name = vormaResultCodeName(code)) {
      vormaSetResult(interp, name, 0);
      return VORMA_OK;
    }
    queltError(interp, "%s: Unknown error code %li", argv[0], static_cast<long>(code));
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  if (std::strcmp(argv[1], "-code") != 0) return queltError(interp, "%s: Unknown option '%s'", argv[0], argv[1]);
  vormaSetResultStr(interp, std::to_string(code));
  return VORMA_OK;
}

static int vormaCommandPrompt(vormaInterp*, int argc, char** argv, void*) {
  if (argc == 1) return VORMA_OK;
  if (queltHasOption(argc, argv, 1, "-reset")) vormaPromptTemplate = kDefaultPrompt;
  else vormaPromptTemplate = std::string(argv[1]).substr(0, kPromptMax);
  return VORMA_OK;
}

namespace {
// "Quelt" in slanted block letters, backslashes doubled.
const char* const kLogo[4] = {
    "  ____            __ __ ",
    " / __ \\\\__ _____  / // /_",
    "/ /_/ / // / -_)/ // __/",
    "\\\\___\\\\_\\\\_,_/\\\\__//_/ \\\\__/ ",
};
}  // namespace

static int vormaCommandLogo(vormaInterp*, int argc, char** argv, void*) {
  int32_t column = WhereX(), row = WhereY();
  int32_t colour = 14, shade = 12;
  bool shading = false;
  for (int p = 1; p < argc; ++p) {
    if (std::strcmp(argv[p], "-shade") == 0 && p + 1 < argc) {
      shading = true;
      shade = ColourNameToAttr(argv[++p]);
      continue;
    }
    if (std::strcmp(argv[p], "-") == 0) continue;
    if (p == 1) colour = ColourNameToAttr(argv[p]);
    else if (p == 3) column = std::max(readint32(argv[p]), 1);
    else if (p == 4) row = std::max(readint32(argv[p]), 1);
  }
  SetTextAttr(colour);
  for (int k = 0; k < 4; ++k) {
    char* line = nullptr;
    appendstr(&line, kLogo[k], 0);
    vormaUnescapeInPlace(line);
    GotoXY(column, row + k);
    if (k == 3 && shading) SetTextAttr(shade);
    print(std::string(line ? line : "") + "\r\n");
    freestr(&line);
  }
  ResetTextAttr();
  return VORMA_OK;
}

static int vormaCommandCli(vormaInterp* interp, int, char**, void*) {
  return vormaCommandLineLoop(interp, "", vormaPromptTemplate.c_str()) ? VORMA_ERROR : VORMA_OK;
}

static int vormaCommandUtil(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "", 0);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-source") == 0) {
      vormaSetResultStr(interp, vormaLoadedScript);
      return VORMA_OK;
    }
    if (std::strcmp(argv[i], "-scriptname") == 0) {
      vormaSetResultStr(interp, vormaScriptName);
      return VORMA_OK;
    }
    if (std::strcmp(argv[i], "-test") == 0) {
      print(strprintf("%s: About to run tests.tcl\r\n", argv[0]));
      PauseForKey("Press a key...", 0);
      char* words[] = {const_cast<char*>("run"), const_cast<char*>("tests.tcl"), nullptr};
      int script = 0;
      int code = run_script(interp, 2, words, &script);
      if (code != VORMA_OK) return code;
      return script == VORMA_OK || script == VORMA_EXIT ? VORMA_OK : VORMA_ERROR;
    }
  }
  print(strprintf("%s: Unknown test command '%s'\r\n", argv[0], argv[1]));
  PauseForKey("Press a key...", 0);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"cli", vormaCommandCli},       {"load", vormaCommandLoad},
    {"logo", vormaCommandLogo},     {"prompt", vormaCommandPrompt},
    {"result", vormaCommandResult}, {"run", vormaCommandRun},
    {"util", vormaCommandUtil, 2},
};

VORMA_STARTUP void vormaRegisterCmdLineCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
