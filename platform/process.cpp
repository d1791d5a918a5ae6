#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/system.h"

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

namespace {

// What every child gets: no descriptor of ours beyond the standard three
// (out_fd, when given, as its output and error), the default disposition of
// the signals we may have ignored, and an empty signal mask.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;

  SpawnSetup(int out_fd, bool new_group) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (out_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, out_fd, STDERR_FILENO);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigemptyset(&empty);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    // A detached program writes into a pipe nobody reads: its writes must
    // fail rather than kill it.
    if (!new_group) sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (new_group) {
      posix_spawnattr_setpgroup(&attr, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int spawn(pid_t* pid, std::vector<std::string> args) {
    if (args.empty() || args[0].empty()) return ENOENT;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(pid, argv[0], &actions, &attr, argv.data(), environ);
  }
};

int wait_child(pid_t pid, int options, int* status) {
  int r;
  while ((r = waitpid(pid, status, options)) < 0 && errno == EINTR) {
  }
  return r;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int start_detached(const std::vector<std::string>& args, int out_fd, bool new_group) {
  if (args.empty() || args[0].empty()) return ENOENT;
  SpawnSetup setup(out_fd, new_group);
  console_flush();
  pid_t middle = fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    // The intermediate: start the program and leave it to the system. An
    // ignored signal stays ignored across exec.
    if (new_group) signal(SIGPIPE, SIG_IGN);
    pid_t pid;
    int err = setup.spawn(&pid, args);
    _exit(err > 0 && err < 256 ? err : err ? EINVAL : 0);
  }
  int status = 0;
  if (wait_child(middle, 0, &status) < 0) return errno;
  if (!WIFEXITED(status)) return EINTR;
  return WEXITSTATUS(status);
}

int run_interactive(const std::vector<std::string>& args, void (*on_start)()) {
  SpawnSetup setup(-1, false);
  console_flush();
  // As system(3) does: the keys interrupt the program, not us.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid;
  int rc = -1;
  if (setup.spawn(&pid, args) == 0) {
    if (on_start) on_start();
    int status = 0;
    for (;;) {
      int r = wait_child(pid, WNOHANG, &status);
      if (r == pid) {
        rc = exit_code(status);
        break;
      }
      if (r < 0) {
        rc = 0;
        break;
      }
      pump_events();
      usleep(10 * 1000);
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return rc;
}

int run_command_line(const std::string& line) {
  std::vector<std::string> args;
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) {
    args = split_command_line(std::string(comspec) + " /C " + line);
  } else {
    args = {"/bin/sh", "-c", line};
  }
  SpawnSetup setup(-1, false);
  console_flush();
  pid_t pid;
  if (setup.spawn(&pid, args) != 0) return -1;
  int status = 0;
  if (wait_child(pid, 0, &status) < 0) return -1;
  return exit_code(status);
}

}  // namespace qplat
