#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

extern char** environ;

namespace qplat {

std::vector<std::string> split_command_line(const std::string& line) {
  // Backslashes are literal unless they precede a double quote: 2n of them
  // then give n and the quote toggles quoting; 2n+1 give n and a literal quote.
  std::vector<std::string> args;
  size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t k = i;
        while (k < n && line[k] == '\\') ++k;
        size_t count = k - i;
        if (k < n && line[k] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2) {
            arg += '"';
            i = k + 1;
          } else {
            i = k;
          }
        } else {
          arg.append(count, '\\');
          i = k;
        }
        continue;
      }
      if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(arg);
  }
  return args;
}

int run_command_line(const std::string& line) {
  std::vector<std::string> args;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) {
    args = split_command_line(std::string(comspec) + " /C " + line);
  } else {
    args = {"/bin/sh", "-c", line};
  }
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  console_flush();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace qplat
