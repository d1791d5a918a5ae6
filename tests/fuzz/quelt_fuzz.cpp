// libFuzzer target: every input is a script for a fresh interpreter made as
// quelt-run makes it, evaluated in a scratch folder on the virtual console
// (no output, key reads answer at once). No input may reach anything outside
// that folder: every interpreter made (children and the preprocessor's own
// too) loses the commands that start programs, write or remove files or open
// connections, autoexec stays off, standard input is empty and no display is
// reached.
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/lang/cmdline.h"
#include "core/interp/cmdtable.h"
#include "core/eval/eval.h"
#include "core/expr/expr.h"
#include "core/interp/interp.h"
#include "core/vars/options.h"
#include "quelt/startup.h"
#include "incw/console.h"
#include "platform/console.h"
#include "core/preproc/preproc.h"

namespace {

// Taken out of every interpreter made (children and the preprocessor's own
// too): the commands that start a program, load native code, write or
// remove files, open a connection or the sound device, or change what
// outlives the input (the current folder, the environment). A family with
// such commands adds them here; names not registered are passed over.
const char* const kRefused[] = {
    // programs and native code
    "@", "exec", "shell", "spawn", "elevate", "lib",
    // files written, moved or removed ("open" opens for writing too)
    "open", "writefile", "copyfile", "movefile", "ren", "unlink", "mkdir", "mkdirs", "md", "rmdir", "mktemp",
    // connections, and the sound device
    "http", "beep", "play_wav",
    // the scratch folder stays current; the environment outlives the input
    "cd", "chdir", "setenv",
};

// Commands kept under a guard: first words refused as above, and autoexec
// off again after each call (while it is on, an unknown word runs as a
// program). The handler and data are the command's own; the guard's entry
// carries no data, which the table would take for a procedure record.
struct Guarded {
  const char* name;
  const char* const* refused;  // null-ended, or null
  vormaCommandProcType proc;
  void* data;
};
const char* const kFileRefused[] = {"open", "delete", "mkdir", "rename", "unlink", nullptr};
Guarded kGuarded[] = {
    {"option", nullptr, nullptr, nullptr},
    {"autoexec", nullptr, nullptr, nullptr},
    {"file", kFileRefused, nullptr, nullptr},
};

template <size_t I>
int guarded_call(vormaInterp* interp, int argc, char** argv, void*) {
  const Guarded& g = kGuarded[I];
  for (const char* const* r = g.refused; r && *r && argc >= 2; ++r)
    if (strcasecmp(argv[1], *r) == 0) return queltError(interp, "%s: '%s' is refused while fuzzing", argv[0], *r);
  int code = g.proc(interp, argc, argv, g.data);
  vormaAutoexec = 0;
  return code;
}
template <size_t... I>
constexpr std::array<vormaCommandProcType, sizeof...(I)> guards(std::index_sequence<I...>) {
  return {guarded_call<I>...};
}
constexpr auto kGuards = guards(std::make_index_sequence<std::size(kGuarded)>());

void keep_inside(vormaInterp* interp) {
  for (const char* name : kRefused) vormaUnregisterCommand(interp, name);
  for (size_t i = 0; i < std::size(kGuarded); ++i) {
    Guarded& g = kGuarded[i];
    vormaCommand* c = queltGetCommand(interp, g.name);
    if (!c || c->proc == kGuards[i]) continue;
    g.proc = c->proc;
    g.data = c->data;
    uint32_t counts = c->counts;
    vormaUnregisterCommand(interp, g.name);
    vormaRegisterCommand(interp, g.name, kGuards[i], nullptr, 0);
    vormaSetCommandCounts(interp, g.name, counts);
  }
}

// The switches a script may turn, back at their start values before each
// input so that one input does not change the next.
int32_t* const kSwitches[] = {
    &vormaAutoexec,     &vormaBackslashEscapes, &vormaFlowUsesEval,   &vormaPreprocessorOn,
    &vormaConsoleEcho,  &vormaBreakpointsOn,    &vormaNdebug,         &vormaFoldConstants,
    &vormaTraceToFile,  &vormaVerbose,          &vormaDebugOn,        &vormaStackTraceOn,
    &vormaSingleStep,   &vormaQuietError,       &vormaOnErrorActive,  &vormaExprDirectCalls,
    &vormaExprReplay,   &vormaScriptRunning,
};
int32_t start_values[std::size(kSwitches)];
std::string start_trace_file;

// Inputs run in the scratch folder; libFuzzer reads and writes its files
// from the folder it was started in.
std::filesystem::path home, scratch;

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}

// A crash or a time-out writes its input while the scratch folder is
// current: the artifact flags get the starting folder (the default prefix
// too), and the folder's name goes into the arguments libFuzzer reads.
void absolute_artifacts(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  const std::string flags[] = {"-artifact_prefix=", "-exact_artifact_path="};
  bool prefix_given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    for (const std::string& flag : flags) {
      if (a.compare(0, flag.size(), flag) != 0) continue;
      prefix_given = prefix_given || flag == flags[0];
      if (a.size() == flag.size() || a[flag.size()] != '/')
        a = flag + (home / a.substr(flag.size())).string();
    }
    texts.push_back(a);
  }
  if (!prefix_given) texts.push_back(flags[0] + home.string() + "/");
  for (std::string& t : texts) args.push_back(t.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = args.data();
}

int run(const std::string& script) {
  std::error_code ec;
  std::filesystem::current_path(scratch, ec);
  if (ec) {
    std::fprintf(stderr, "quelt-fuzz: the scratch folder %s is gone\n", scratch.c_str());
    std::exit(1);
  }
  for (size_t i = 0; i < std::size(kSwitches); ++i) *kSwitches[i] = start_values[i];
  vormaTraceFileName = start_trace_file;
  char* texts[] = {const_cast<char*>("swirlex.exe")};
  vormaInterp* interp = queltNewInterp(1, texts);
  std::string text = script;
  if (queltPrepareScript(text)) queltEval(interp, text.c_str());
  // Whatever way the script ended, every level it entered has been left.
  if (vormaEvalDepth != 0 || interp->callframe != interp->globalframe) {
    std::fprintf(stderr, "quelt-fuzz: the evaluation left depth %d and %s frame behind\n", vormaEvalDepth,
                 interp->callframe == interp->globalframe ? "the global" : "a procedure's");
    std::abort();
  }
  vormaFreeInterp(interp);
  delete interp;
  std::filesystem::current_path(home, ec);
  return 0;
}

// One thread with the deep stack the interpreter always runs on (for its
// nesting limits) takes every input in turn: a thread per input would cost
// more than most inputs take. The lock and the signal are never destroyed:
// the thread still waits on them while the program exits.
std::mutex& lock = *new std::mutex;
std::condition_variable& wake = *new std::condition_variable;
const std::string* pending = nullptr;
bool finished = false;

int serve() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [] { return pending && !finished; });
    run(*pending);
    finished = true;
    wake.notify_all();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::error_code ec;
  home = std::filesystem::current_path(ec);
  // TMPDIR names where the scratch folders go (the make target keeps them in its build folder).
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/quelt-fuzz.XXXXXX";
  if (ec || !mkdtemp(tmpl.data())) {
    std::perror("quelt-fuzz: scratch folder");
    std::exit(1);
  }
  scratch = std::filesystem::absolute(tmpl, ec);
  std::atexit(remove_scratch);
  absolute_artifacts(argc, argv);
  queltAfterRegistration = keep_inside;
  // No input reads what the fuzzer was started with or reaches a display:
  // console keys answer at once, reads of standard input meet its end.
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd > 0) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  unsetenv("DISPLAY");
  qplat::console_use_virtual(80, 25);
  OpenConsole(0);  // as quelt-run does
  vormaAutoexec = 0;
  for (size_t i = 0; i < std::size(kSwitches); ++i) start_values[i] = *kSwitches[i];
  start_trace_file = vormaTraceFileName;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  static std::once_flag started;
  std::call_once(started, [] { std::thread([] { queltRunInterpreterThread(serve); }).detach(); });
  std::unique_lock<std::mutex> hold(lock);
  pending = &script;
  finished = false;
  wake.notify_all();
  wake.wait(hold, [] { return finished; });
  pending = nullptr;
  return 0;
}
