// Child processes: shell runs the command processor on our own console and
// waits for it; spawn starts a program and hands its output to the script.
#include "commands/system/processes.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "platform/console.h"
#include "platform/process.h"

void queltReadPipeText(int fd, bool echo, std::string& out) {
  char block[4096];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // NUL bytes would cut the text short: only they are dropped.
    const char* p = block;
    const char* end = block + n;
    while (p < end) {
      const char* nul = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
      const char* stop = nul ? nul : end;
      out.append(p, static_cast<size_t>(stop - p));
      p = nul ? nul + 1 : end;
    }
    if (echo) {
      qplat::console_write(block, static_cast<size_t>(n));
      qplat::console_flush();
    }
  }
}

char* vormaReadPipe(int fd, uint16_t echo) {
  std::string text;
  queltReadPipeText(fd, echo != 0, text);
  if (text.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

namespace {

// The command line of shell, as the Windows build makes it; it must fit
// that build's buffer.
constexpr size_t kShellLineMax = 260;

void print_shell_notice() {
  static const char kNotice[] = "Type EXIT to exit the shell and return to Quelt\r\n\r\n";
  qplat::console_write(kNotice, sizeof kNotice - 1);
  qplat::console_flush();
}

int queltCommandShell(vormaInterp* interp, int argc, char** argv, void*) {
  int first = strcasecmp(argv[0], "shell") == 0 ? 1 : 0;
  std::string words;
  for (int i = first; i < argc; ++i) {
    if (i > first) words += ' ';
    words += argv[i];
  }
  const char* comspec = std::getenv("COMSPEC");
  std::string line = std::string(comspec ? comspec : "") + " /K " + words;
  // A cut line would run some other command.
  if (line.size() > kShellLineMax) {
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  std::vector<std::string> args;
  if (comspec && *comspec) {
    args = qplat::split_command_line(line);
  } else {
    const char* shell = std::getenv("SHELL");
    std::string processor = shell && *shell ? shell : "/bin/sh";
    args.push_back(processor);
    // With words, the processor runs them and then stays, reading our
    // standard input, as the Windows command processor does after /K.
    if (!words.empty()) args.insert(args.end(), {"-c", "command eval \"$1\"; exec \"$0\"", processor, words});
  }
  int rc = qplat::run_interactive(args, argc == 1 ? print_shell_notice : nullptr);
  if (rc < 0) {
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  vormaSetResult(interp, "0", 0);
  return VORMA_OK;
}

// Restores the console title on every way out.
struct TitleKeeper {
  std::string saved = qplat::console_title();
  ~TitleKeeper() { qplat::console_set_title(saved); }
};

int queltCommandSpawn(vormaInterp* interp, int argc, char** argv, void*) {
  bool echo = false, nowait = false;
  int start = 2;
  // The two words after the variable may be options; the program's own
  // words are never taken for them.
  while (start < argc && start < 4) {
    if (!std::strcmp(argv[start], "-echo")) echo = true;
    else if (!std::strcmp(argv[start], "-nowait")) nowait = true;
    else break;
    ++start;
  }
  if (start >= argc) return vormaWrongArgs(interp, argc, argv);
  std::string line;
  for (int i = start; i < argc; ++i) {
    if (i > start) line += ' ';
    bool blank = std::strchr(argv[i], ' ') != nullptr;
    if (blank) line += '"';
    line += argv[i];
    if (blank) line += '"';
  }
  if (vormaBackslashEscapes) {
    vormaUnescapeInPlace(line.data());
    line.resize(std::strlen(line.c_str()));
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return VORMA_ERROR;
  TitleKeeper title;
  int err = qplat::start_detached(qplat::split_command_line(line), ends[1], nowait);
  close(ends[1]);
  if (err != 0) {
    close(ends[0]);
    if (vormaVerbose || vormaDebugOn) {
      std::string advice = strprintf("%s: Error creating child process for:\n'%s'\r\nCommand:'%s'\r\n", argv[0],
                                     argv[start], line.c_str());
      advice += strprintf("%s: Try prefixing the command with: cmd.exe /c or $::env(COMSPEC) /c\r\n", argv[0]);
      qplat::console_write(advice.data(), advice.size());
      qplat::console_flush();
    }
    return VORMA_ERROR;
  }
  std::string output;
  if (!nowait) queltReadPipeText(ends[0], echo, output);
  close(ends[0]);
  bool to_result = argv[1][0] == '-';
  if (output.empty()) {
    if (to_result) {
      vormaSetResult(interp, "", 0);
      return VORMA_OK;
    }
    return vormaSetVar(interp, argv[1], "", 0);
  }
  char* escaped = vormaEscapeSpecials(output.c_str());
  if (!escaped) return VORMA_ERROR;
  std::string().swap(output);
  int code = VORMA_OK;
  if (to_result) {
    vormaSetResult(interp, escaped, 0);
  } else {
    code = vormaSetVar(interp, argv[1], escaped, 0);
    vormaSetResultStr(interp, strprintf("%zu", std::strlen(escaped)));
  }
  std::free(escaped);
  return code;
}

const vormaCommandEntry kCommands[] = {
    {"shell", queltCommandShell},
    {"spawn", queltCommandSpawn, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterProcessCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
