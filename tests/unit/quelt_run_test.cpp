// quelt-run as a process where the script tables cannot reach it: a file it
// has no permission to read. Root reads every file, so as root the child
// drops to the unprivileged user before it starts quelt-run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Proc {
  std::string err;
  int code = -1;
};

const int kNoDrop = 125;

// Runs quelt-run FILE with standard error collected; answers kNoDrop when
// root could not become another user.
Proc run_unprivileged(const std::string& file) {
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
    execl(QUELT_RUN_PATH, QUELT_RUN_PATH, file.c_str(), static_cast<char*>(nullptr));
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
  std::string file = std::string(dir) + "/locked.qt";
  std::ofstream(file) << "option autoexec off\nexit\n";
  chmod(file.c_str(), 0);
  Proc r = run_unprivileged(file);
  unlink(file.c_str());
  rmdir(dir);
  if (r.code == kNoDrop) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "quelt-run: cannot read " + file + "\n");
}

}  // namespace
