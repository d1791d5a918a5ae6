// quelt-run as a process where the script tables cannot reach it: a file it
// has no permission to read. Root reads every file, so as root the child
// drops to the unprivileged user before it starts quelt-run. That user may
// not enter the build folder (a checkout in root's home), so quelt-run and
// the platform library it loads run from copies in the test's own folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Proc {
  std::string err;
  int code = -1;
};

const int kNoDrop = 125;

// Runs the quelt-run in dir on FILE with standard error collected; answers
// kNoDrop when root could not become another user.
Proc run_unprivileged(const std::string& dir, const std::string& file) {
  std::string host = dir + "/quelt-run";
  Proc r;
  int perr[2];
  if (pipe(perr)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(perr[1], 2);
    close(perr[0]);
    close(perr[1]);
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("nobody");
      uid_t uid = pw ? pw->pw_uid : 65534;
      gid_t gid = pw ? pw->pw_gid : 65534;
      if (setgid(gid) || setuid(uid) || geteuid() == 0) _exit(kNoDrop);
    }
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
    execl(host.c_str(), host.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(perr[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(perr[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
  close(perr[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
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
  EXPECT_EQ(r.err, "quelt-run: cannot read " + file + "\n");
}

}  // namespace
