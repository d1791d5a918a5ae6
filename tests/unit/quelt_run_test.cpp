// quelt-run as a process where the script tables cannot reach it: a file it
// has no permission to read, a limit on its memory, and the peak of its
// resident memory, and the libraries it maps. Root reads every file, so as root the child drops to the
// unprivileged user before it starts quelt-run. That user may not enter the
// build folder (a checkout in root's home), so there quelt-run and the
// platform library it loads run from copies in the test's own folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/interp/sanitizer.h"

namespace {

namespace fs = std::filesystem;

struct Proc {
  std::string text;  // what the child wrote to the descriptor collected
  int code = -1;     // its exit code, -1 for a signal
  int64_t peak_kb = 0;  // its most resident memory
};

const int kNoDrop = 125;

// Runs the quelt-run at host with the words after its name, collecting
// descriptor fd (1 or 2). In the child, ready runs first: a non-zero answer
// is the exit code to give up with.
Proc run_quelt(int fd, const std::function<int()>& ready, std::vector<const char*> words,
               const char* host = QUELT_RUN_PATH) {
  Proc r;
  int p[2];
  if (pipe(p)) return r;
  words.insert(words.begin(), host);
  words.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], fd);
    close(p[0]);
    close(p[1]);
    if (int why = ready()) _exit(why);
    execv(host, const_cast<char* const*>(words.data()));
    _exit(127);
  }
  close(p[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) r.text.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_kb = ru.ru_maxrss;  // kilobytes on Linux
  return r;
}

// The quelt-run in dir on FILE with standard error collected; kNoDrop when
// root could not become another user.
Proc run_unprivileged(const std::string& dir, const std::string& file) {
  auto drop = [&dir] {
    if (geteuid() != 0) return 0;
    const passwd* pw = getpwnam("nobody");
    uid_t uid = pw ? pw->pw_uid : 65534;
    gid_t gid = pw ? pw->pw_gid : 65534;
    if (setgid(gid) || setuid(uid) || geteuid() == 0) return kNoDrop;
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    return 0;
  };
  std::string host = dir + "/quelt-run";
  return run_quelt(2, drop, {file.c_str()}, host.c_str());
}

TEST(QueltRun, AFileWithoutReadPermissionCannotBeRead) {
  char tmpl[] = "/tmp/quelt-run-XXXXXX";
  char* dir = mkdtemp(tmpl);
  ASSERT_NE(dir, nullptr);
  // The folder is searchable by the unprivileged user; only the file is shut.
  chmod(dir, 0755);
  for (const char* built : {QUELT_RUN_PATH, QUELT_PLATFORM_PATH})
    ASSERT_TRUE(fs::copy_file(built, fs::path(dir) / fs::path(built).filename()));
  std::string file = std::string(dir) + "/locked.qt";
  std::ofstream(file) << "option autoexec off\nexit\n";
  chmod(file.c_str(), 0);
  Proc r = run_unprivileged(dir, file);
  fs::remove_all(dir);
  if (r.code == kNoDrop) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.text, "quelt-run: cannot read " + file + "\n");
}

// quelt-run -e TEXT with standard output collected and its address space
// limited to limit bytes.
Proc run_limited(const std::string& text, rlim_t limit) {
  auto cap = [limit] {
    rlimit rl{limit, limit};
    return setrlimit(RLIMIT_AS, &rl) ? 126 : 0;
  };
  return run_quelt(1, cap, {"-e", text.c_str()});
}

TEST(QueltRun, RunningOutOfMemoryEndsTheCommandNotTheProgram) {
  // The sanitizer's allocator reports a failed allocation and ends the
  // process instead of throwing; the unit tests of the evaluator's guard
  // cover that build with the library's own refusals.
  if (vormaAddressSanitizer) GTEST_SKIP() << "the address sanitizer does not throw std::bad_alloc";
  // split needs four bytes a character, more than the limit leaves.
  Proc r = run_limited("option autoexec off; list [catch {split [tab 200000000] {}}] [catch {tab 1500000000}] [tab 3]x",
                       rlim_t{1} << 30);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.text,
            "\r\nException in 'split' at line 0 (std::bad_alloc)\r\n"
            "\r\nException in 'tab' at line 0 (std::bad_alloc)\r\n"
            "1 1 {   x}\n");
}

TEST(QueltRun, ALongTextIsMadeOnceForTheResult) {
  // The sanitizer build's byte-by-byte loops are slow: a smaller text there.
  const int64_t n = vormaAddressSanitizer ? 60000000 : 300000000;
  const std::string count = std::to_string(n);
  auto to_nowhere = [] {
    int fd = open("/dev/null", O_WRONLY);
    return fd >= 0 && dup2(fd, 1) == 1 ? 0 : 126;
  };
  auto peak = [&](const std::string& script) {
    Proc r = run_quelt(2, to_nowhere, {"-e", ("option autoexec off; " + script).c_str()});
    EXPECT_EQ(r.code, 0) << script;
    return r.peak_kb * 1024;
  };
  const int64_t base = peak("list 1");
  struct Case {
    std::string script;
    double copies;  // how many copies of the text may be resident at once
  };
  const Case cases[] = {
      // The text is made in place and handed to the result: one copy.
      {"tab " + count + "; list 1", 1.5},
      {"makestr " + count + "; list 1", 1.5},
      {"string repeat x " + count + "; list 1", 1.5},
      // Printed, the console holds one more in passing (and the sanitizer's
      // shadow of both is resident too).
      {"tab " + count, vormaAddressSanitizer ? 2.6 : 2.1},
  };
  for (const Case& c : cases) {
    int64_t used = peak(c.script) - base;
    EXPECT_LT(used, static_cast<int64_t>(c.copies * static_cast<double>(n)))
        << c.script << ": " << used / 1000000 << " MB over the interpreter's own " << base / 1000000 << " MB";
  }
}

// The mappings of a quelt-run that has evaluated the script and waits.
std::string maps_after(const std::string& script) {
  std::string text = "option autoexec off; " + script + "; puts ready; sleep 20000";
  int p[2];
  if (pipe(p)) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    close(p[0]);
    close(p[1]);
    execl(QUELT_RUN_PATH, QUELT_RUN_PATH, "-e", text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[1]);
  std::string out;
  char c;
  while (out.find("ready") == std::string::npos && read(p[0], &c, 1) == 1) out += c;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(p[0]);
  return maps;
}

TEST(QueltRun, TheXSideIsLoadedOnlyWhenAScriptNeedsIt) {
  std::string idle = maps_after("set x 1");
  EXPECT_NE(idle.find("/libquelt_platform.so"), std::string::npos) << idle;
  for (const char* lib : {"libquelt_platform_x11.so", "libX11", "libXft", "libfontconfig", "libpng"})
    EXPECT_EQ(idle.find(lib), std::string::npos) << lib << " mapped by a script that opens no window";
  // The clipboard, even the one inside the process, is the X side's.
  std::string clip = maps_after("clipboard set x");
  EXPECT_NE(clip.find("libquelt_platform_x11.so"), std::string::npos) << clip;
}

}  // namespace
