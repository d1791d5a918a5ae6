// Files on disk: tests, sizes, moves, reading, links, special folders and
// INI reading, against fixtures in a temporary folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "incw/heapstr.h"
#include "incw/paths.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so an expectation about content also
// fails when the file is missing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
// the caller's next line. An existing file is replaced, not extended.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Works on its own copy, so the slashed path stays usable next to the backslashed one.
std::string backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// A folder with: empty.txt (0 bytes), data.bin (100 bytes), sub/inner.txt.
class FilesTest : public testing::Test {
 protected:
  // Every test gets a fresh folder, so tests may move or overwrite the fixtures freely. mkdtemp
  // writes the final name into its argument, which is why the template is a local array and not a
  // literal.
  void SetUp() override {
    char tmpl[] = "/tmp/qfilesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    put(p("empty.txt"), "");
    std::string data;
    // Byte i is the letter i % 26, so a partial read can be checked by content: the first 10 bytes
    // are A to J, the first 16 A to P.
    for (int i = 0; i < 100; ++i) data += static_cast<char>('A' + i % 26);
    put(p("data.bin"), data);
    fs::create_directory(p("sub"));
    put(p("sub/inner.txt"), "inner\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string p(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// One table runs four predicates over the same path; the columns follow the order of the calls in
// the loop below. The last two differ on wildcards only: direxists judges the first match,
// direxistsplain takes no pattern. "*.txt" finds just empty.txt, a file, so even direxists answers
// 0.
TEST_F(FilesTest, ExistenceAndDirectories) {
  struct {
    std::string path;
    int32_t exists, isdir, direx, plain;
  } cases[] = {
      {p("data.bin"), 1, 0, 0, 0},
      {p("empty.txt"), 1, 0, 0, 0},
      {p("missing"), 0, 0, 0, 0},
      {p("sub"), 1, 1, 1, 1},
      {p("sub") + "\\", 1, 1, 1, 1},
      {"c:" + backslashed(p("sub\\inner.txt")), 1, 0, 0, 0},
      {p("*.txt"), 1, 0, 0, 0},
      {p("*.*"), 1, 0, 1, 0},  // the first match is "."
      {p("*.nomatch"), 0, 0, 0, 0},
      {p("d?ta.bin"), 1, 0, 0, 0},
      {p("sub/*"), 1, 0, 1, 0},
      {"\\", 1, 1, 1, 1},
      {".", 1, 1, 1, 1},
      {"c:", 1, 1, 1, 1},
      {"c:\\", 1, 1, 1, 1},
      {"q:\\", 0, 0, 0, 0},
      {"\\\\server\\share", 0, 0, 0, 0},
      {"nul", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileexists(c.path.c_str()), c.exists);
    EXPECT_EQ(isdirectory(c.path.c_str()), c.isdir);
    EXPECT_EQ(direxists(c.path.c_str()), c.direx);
    EXPECT_EQ(direxistsplain(c.path.c_str()), c.plain);
  }
  EXPECT_EQ(fileexists(nullptr), 0);
  EXPECT_EQ(direxists(nullptr), 0);
}

TEST_F(FilesTest, DrivesAndDiskSpace) {
  EXPECT_EQ(getdrivetype("c:\\x"), 3);
  EXPECT_EQ(getdrivetype(dir.c_str()), 3);
  EXPECT_EQ(getdrivetype("q:"), 1);
  EXPECT_EQ(getdrivetype(""), 0);
  // True is -1 here, not 1, so callers have to compare with zero.
  EXPECT_EQ(isvaliddrive("C:"), -1);
  EXPECT_EQ(isvaliddrive("q:"), 0);
  EXPECT_GT(getdiskfree("c:"), 0);
  EXPECT_GT(getdiskfree(dir.c_str()), 0);
  EXPECT_EQ(getdiskfree("q:"), 0);
  EXPECT_EQ(getdiskfree(""), 0);
  // Compared with each other and not with fixed numbers, because free space can change between any
  // two calls.
  EXPECT_GE(getdisktotal(dir.c_str()), getdiskfree(dir.c_str()));
  EXPECT_EQ(getdisktotal(p("missing/x").c_str()), 0);
}

// All of these answer 0 for an empty file, a missing one and an empty name alike, so a size of 0
// says nothing about existence.
TEST_F(FilesTest, Sizes) {
  std::string data = p("data.bin");
  EXPECT_EQ(filesize64(data.c_str()), 100);
  EXPECT_EQ(filesize32(data.c_str()), 100u);
  EXPECT_EQ(findfilesize(data.c_str()), 100u);
  EXPECT_EQ(filesizebyseek(data.c_str()), 100);
  for (const std::string& none : {p("empty.txt"), p("missing"), std::string()}) {
    EXPECT_EQ(filesize64(none.c_str()), 0) << none;
    EXPECT_EQ(findfilesize(none.c_str()), 0u) << none;
    EXPECT_EQ(filesizebyseek(none.c_str()), 0) << none;
  }
  // A wildcard: no size from filesize64, the first match's from findfilesize.
  EXPECT_EQ(filesize64(p("d*.bin").c_str()), 0);
  // Only data.bin fits the pattern, so the first match does not depend on the order in which the
  // folder is listed.
  EXPECT_EQ(findfilesize(p("d*.bin").c_str()), 100u);
  EXPECT_EQ(filesizebyseek(p("sub").c_str()), 0);

  FILE* f = std::fopen(p("stream").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("0123456789", 1, 10, f);  // still buffered: streamsize flushes
  EXPECT_EQ(streamsize(f), 10);
  EXPECT_EQ(isvalidstream(f), 1);
  std::fclose(f);
  EXPECT_EQ(streamsize(nullptr), 0);
  EXPECT_EQ(isvalidstream(nullptr), 0);
}

// The answer counts the folders newly made: x is there already, so x/y/z adds y and z and gives 2.
// Refused paths give 0 as well, the same as a path that already exists in full.
TEST_F(FilesTest, CreateDirPath) {
  fs::create_directory(p("x"));
  EXPECT_EQ(createdirpath(backslashed(p("x/y/z")).c_str()), 2);
  EXPECT_TRUE(fs::is_directory(p("x/y/z")));
  EXPECT_EQ(createdirpath(p("x/y/z").c_str()), 0);  // nothing left to create
  // The drive prefix is dropped and the closing backslash adds no folder, so c1 and c2 make 2.
  EXPECT_EQ(createdirpath(("C:" + backslashed(p("c1\\c2\\"))).c_str()), 2);
  EXPECT_TRUE(fs::is_directory(p("c1/c2")));
  EXPECT_EQ(createdirpath(""), 0);
  EXPECT_EQ(createdirpath(nullptr), 0);
  EXPECT_EQ(createdirpath("\\\\server\\share\\x"), 0);
  EXPECT_EQ(createdirpath(("/" + std::string(QPATH_MAX, 'l')).c_str()), 0);
}

// The answers are 1 for moved, -1 for a missing source, -2 for a taken target, and 0 for a taken
// target when overwriting was asked for. The order matters: the refused moves must leave a.txt in
// place for the moves that follow.
TEST_F(FilesTest, MoveFile) {
  put(p("a.txt"), "a");
  put(p("b.txt"), "b");
  EXPECT_EQ(movefile(p("missing").c_str(), p("n.txt").c_str(), 0), -1);
  EXPECT_EQ(movefile(p("a.txt").c_str(), p("b.txt").c_str(), 0), -2);
  // Overwrite asked for, but an existing target is never replaced.
  EXPECT_EQ(movefile(p("a.txt").c_str(), p("b.txt").c_str(), 1), 0);
  EXPECT_EQ(slurp(p("b.txt")), "b");
  EXPECT_EQ(slurp(p("a.txt")), "a");
  // Into a folder under its own name, with either separator.
  EXPECT_EQ(movefile(backslashed(p("a.txt")).c_str(), p("sub").c_str(), 0), 1);
  EXPECT_EQ(slurp(p("sub/a.txt")), "a");
  EXPECT_FALSE(fs::exists(p("a.txt")));
  EXPECT_EQ(movefile(p("sub/a.txt").c_str(), p("renamed.txt").c_str(), 0), 1);
  EXPECT_EQ(slurp(p("renamed.txt")), "a");
  // A folder moves too.
  EXPECT_EQ(movefile(p("sub").c_str(), p("sub2").c_str(), 0), 1);
  EXPECT_TRUE(fs::exists(p("sub2/inner.txt")));
}

// A rename cannot cross file systems, so here the contents have to be copied and the source
// removed. That is why both the size at the target and the absence of the source are checked.
TEST_F(FilesTest, MoveAcrossFileSystems) {
  struct stat a, b;
  // The device numbers are compared last, since a and b are filled only once both stat calls have
  // succeeded.
  if (stat("/dev/shm", &b) != 0 || stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  char tmpl[] = "/dev/shm/qmoveXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = tmpl;
  put(other + "/taken", "old");
  EXPECT_EQ(movefile(p("data.bin").c_str(), (other + "/moved.bin").c_str(), 0), 1);
  EXPECT_EQ(slurp(other + "/moved.bin").size(), 100u);
  EXPECT_FALSE(fs::exists(p("data.bin")));
  // A taken target must stop the move before anything is lost: the error is set, the old contents
  // stay, and the source is still there.
  EXPECT_FALSE(qplat::move_noreplace(p("empty.txt").c_str(), (other + "/taken").c_str()));
  EXPECT_EQ(qplat::last_error(), qplat::ERR_ALREADY_EXISTS);
  EXPECT_EQ(slurp(other + "/taken"), "old");
  EXPECT_TRUE(fs::exists(p("empty.txt")));
  // This folder lies outside dir, so TearDown would not remove it.
  fs::remove_all(other);
}

// The last argument selects replacing (1) or appending (0): "hello" and then " world" with 0 give
// "hello world", and the next write with 1 leaves only its own three bytes.
TEST_F(FilesTest, WriteBufFile) {
  std::string f = p("w.txt");
  EXPECT_EQ(writebuffile(f.c_str(), "hello", 5, 1), 1);
  EXPECT_EQ(writebuffile(f.c_str(), " world", 6, 0), 1);
  EXPECT_EQ(slurp(f), "hello world");
  EXPECT_EQ(writebuffile(f.c_str(), "x\0y", 3, 1), 1);
  // The length is given explicitly because a string built from the literal alone would end at the
  // zero byte.
  EXPECT_EQ(slurp(f), std::string("x\0y", 3));
  EXPECT_EQ(writebuffile(f.c_str(), nullptr, 3, 1), 0);
  EXPECT_EQ(writebuffile("", "x", 1, 1), 0);
  EXPECT_EQ(writebuffile(p("sub").c_str(), "x", 1, 1), 0);
  // A write that cannot complete is a failure, even when buffered.
  EXPECT_EQ(writebuffile("/dev/full", "x", 1, 1), 0);
}

ino_t inode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const int kNoDrop = 125;

// The exit status of body run in a child process. A size limit makes every
// write past that many bytes of a file fail, as on a full disk; unprivileged,
// root first becomes the unprivileged user (kNoDrop when it cannot).
template <class Body>
int in_child(Body body, rlim_t size_limit, bool unprivileged) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    if (size_limit && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
      limit.rlim_cur = size_limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (unprivileged && geteuid() == 0) {
      const passwd* pw = getpwnam("nobody");
      if (setgid(pw ? pw->pw_gid : 65534) || setuid(pw ? pw->pw_uid : 65534) || geteuid() == 0) _exit(kNoDrop);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FilesTest, WriteBufFileOnAFullDiskLeavesTheOldFile) {
  put(p("keep.txt"), "old text");
  chmod(p("keep.txt").c_str(), 0640);
  std::vector<std::string> before = names_in(dir);
  std::string big(4096, 'n');
  for (const char* name : {"keep.txt", "new.txt"}) {
    std::string f = p(name);
    EXPECT_EQ(in_child([&] { return writebuffile(f.c_str(), big.data(), static_cast<int64_t>(big.size()), 1); }, 64, false), 0)
        << name;
  }
  EXPECT_EQ(slurp(p("keep.txt")), "old text");
  struct stat st;
  ASSERT_EQ(stat(p("keep.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Neither a new file nor a temporary one is left.
  EXPECT_EQ(names_in(dir), before);
  // Appending stays in place: what fits is written.
  EXPECT_EQ(in_child([&] { return writebuffile(p("keep.txt").c_str(), big.data(), 100, 0); }, 64, false), 0);
  EXPECT_EQ(slurp(p("keep.txt")), "old text" + big.substr(0, 56));
}

TEST_F(FilesTest, WriteBufFileKeepsTheModeAndWritesLinksAndDevicesInPlace) {
  // The mode and the owner stay; root gives the file to another user first.
  std::string f = p("data.bin");
  const passwd* pw = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  uid_t uid = pw ? pw->pw_uid : geteuid();
  gid_t gid = pw ? pw->pw_gid : getegid();
  ASSERT_EQ(chown(f.c_str(), uid, gid), 0);
  chmod(f.c_str(), 0751);
  EXPECT_EQ(writebuffile(f.c_str(), "mode", 4, 1), 1);
  EXPECT_EQ(slurp(f), "mode");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);

  // A new file: 0666 less the umask.
  mode_t mask = umask(027);
  EXPECT_EQ(writebuffile(p("new.txt").c_str(), "new", 3, 1), 1);
  umask(mask);
  ASSERT_EQ(stat(p("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(p("new.txt")), "new");

  // Through a symbolic link, dangling or not, the link stays and its target
  // gets the text.
  fs::create_symlink(f, p("link"));
  fs::create_symlink(p("missing.txt"), p("dangling"));
  for (const char* link : {"link", "dangling"}) {
    EXPECT_EQ(writebuffile(p(link).c_str(), link, static_cast<int64_t>(std::strlen(link)), 1), 1) << link;
    EXPECT_TRUE(fs::is_symlink(p(link))) << link;
    EXPECT_EQ(slurp(p(link)), link);
  }
  EXPECT_EQ(slurp(f), "link");
  EXPECT_EQ(slurp(p("missing.txt")), "dangling");

  // Both names of a hard link see the text.
  fs::create_hard_link(p("empty.txt"), p("twin.txt"));
  ino_t twin = inode(p("twin.txt"));
  EXPECT_EQ(writebuffile(p("twin.txt").c_str(), "both", 4, 1), 1);
  EXPECT_EQ(slurp(p("empty.txt")), "both");
  EXPECT_EQ(inode(p("twin.txt")), twin);
  EXPECT_EQ(fs::hard_link_count(p("twin.txt")), 2u);

  ASSERT_EQ(writebuffile("/dev/null", "x", 1, 1), 1);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ino_t own = inode(p("new.txt"));
  EXPECT_EQ(writebuffile(p("new.txt").c_str(), "+", 1, 0), 1);
  EXPECT_EQ(slurp(p("new.txt")), "new+");
  EXPECT_EQ(inode(p("new.txt")), own);

  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"dangling", "data.bin", "empty.txt", "link", "missing.txt",
                                                      "new.txt", "sub", "twin.txt"}));
}

TEST_F(FilesTest, WriteBufFileAsAnUnprivilegedUser) {
  // A folder that takes no new file holding a file anyone may write: written
  // in place. A read-only file in a folder anyone may write to: refused.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  fs::create_directory(p("shut"));
  put(p("shut/open.txt"), "old");
  fs::create_directory(p("free"));
  put(p("free/locked.txt"), "old");
  chmod(p("shut/open.txt").c_str(), 0666);
  chmod(p("shut").c_str(), 0555);
  chmod(p("free/locked.txt").c_str(), 0444);
  chmod(p("free").c_str(), 0777);
  ino_t open = inode(p("shut/open.txt"));
  int wrote = in_child([&] { return writebuffile(p("shut/open.txt").c_str(), "new", 3, 1); }, 0, true);
  int refused = in_child([&] { return writebuffile(p("free/locked.txt").c_str(), "new", 3, 1); }, 0, true);
  chmod(p("shut").c_str(), 0755);
  if (wrote == kNoDrop) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(wrote, 1);
  EXPECT_EQ(slurp(p("shut/open.txt")), "new");
  EXPECT_EQ(inode(p("shut/open.txt")), open);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(slurp(p("free/locked.txt")), "old");
  EXPECT_EQ(names_in(p("free")), std::vector<std::string>{"locked.txt"});
}

TEST_F(FilesTest, ReadWholeFile) {
  std::string data = p("data.bin");
  char* buf = nullptr;
  // A null pointer asks the function to allocate the block, which the caller then frees. The
  // maximum cuts the 100 bytes to 10, and the string comparison below relies on a zero byte after
  // them.
  EXPECT_EQ(readwholefile(data.c_str(), &buf, 10, "rb", 0), 10);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(std::string(buf), "ABCDEFGHIJ");
  std::free(buf);
  buf = nullptr;
  // With an allocated block, a maximum of 0 means the whole file.
  EXPECT_EQ(readwholefile(backslashed(data).c_str(), &buf, 0, "rb", 0), 100);
  EXPECT_EQ(std::strlen(buf), 100u);
  std::free(buf);

  // Nothing to read: the pointer stays null.
  for (const std::string& none : {p("empty.txt"), p("missing"), p("sub")}) {
    buf = nullptr;
    EXPECT_EQ(readwholefile(none.c_str(), &buf, 0, "rb", 0), 0) << none;
    EXPECT_EQ(buf, nullptr) << none;
  }
  EXPECT_EQ(readwholefile(data.c_str(), nullptr, 0, "rb", 0), 0);

  // A caller's block: never more than the maximum, never without one.
  char block[24];
  // The filler shows how far the read wrote. After 16 bytes block[16] is still '#', so a caller's
  // block gets no closing zero, unlike an allocated one.
  std::memset(block, '#', sizeof block);
  char* mine = block;
  EXPECT_EQ(readwholefile(data.c_str(), &mine, 16, "rb", 0), 16);
  EXPECT_EQ(std::string(block, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(block[16], '#');
  // Here 0 cannot mean the whole file, since the size of the caller's block is unknown; nothing is
  // read and the pointer is kept.
  EXPECT_EQ(readwholefile(data.c_str(), &mine, 0, "rb", 0), 0);
  EXPECT_EQ(mine, block);
}

TEST_F(FilesTest, OpenRetriesOnlyWhileTheFailureCanPass) {
  using clock = std::chrono::steady_clock;
  char* buf = nullptr;
  // A refused mode cannot pass: one try, no pause, whatever the retries.
  auto t0 = clock::now();
  EXPECT_EQ(readwholefile(p("data.bin").c_str(), &buf, 0, "z", 100), 0);
  EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(buf, nullptr);

  // Out of descriptors can pass: two tries, one pause between them.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // dup returns the lowest free descriptor. With 0 to 4 open that is 5, and a limit of 5 allows
  // only 0 to 4, so the next open must fail.
  int next = dup(0);
  ASSERT_GE(next, 0);
  close(next);
  struct rlimit low = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // privileges.
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  t0 = clock::now();
  int64_t got = readwholefile(p("data.bin").c_str(), &buf, 0, "rb", 2);
  auto waited = clock::now() - t0;
  // Restored before the expectations, so that neither their reporting nor later tests run short of
  // descriptors.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(got, 0);
  // The bounds fit one pause of about a second: none would fall below the lower, two would pass
  // the upper.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::milliseconds(1900));
}

TEST_F(FilesTest, ReadFileLines) {
  std::string longline(10000, 'L');
  put(p("lines.txt"), "first\r\n\r\nREM skipped\nrem also\n" + longline + "\nremark\r\n\nlast");
  char** lines = nullptr;
  int32_t err = -1;
  // Blank lines are dropped, and so is every line starting with "rem" in either case. It is a
  // plain prefix, so "remark" goes too, and 3 of the 8 lines remain.
  int32_t n = readfilelines(p("lines.txt").c_str(), &lines, &err, 0, "r", "rem", 0, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(lines[0], "first");
  EXPECT_EQ(lines[1], longline);  // never split
  EXPECT_STREQ(lines[2], "last");
  freestrarray(&lines, n);

  // Without a prefix and with blank lines kept, all 8 lines come back. The "\r" is removed even in
  // binary mode.
  n = readfilelines(p("lines.txt").c_str(), &lines, &err, 0, "rb", nullptr, 1, 0);
  ASSERT_EQ(n, 8);
  const char* want[] = {"first", "", "REM skipped", "rem also", longline.c_str(), "remark", "", "last"};
  for (int32_t i = 0; i < n; ++i) EXPECT_STREQ(lines[i], want[i]) << i;
  freestrarray(&lines, n);

  // A junk pointer that is never followed: it shows that the function clears the caller's pointer
  // when there are no lines. The error code separates the cases: 0 for an empty file, 2 for a
  // missing one, 1 for unusable arguments.
  lines = reinterpret_cast<char**>(1);
  EXPECT_EQ(readfilelines(p("empty.txt").c_str(), &lines, &err, 0, "r", nullptr, 1, 0), 0);
  EXPECT_EQ(lines, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(readfilelines(p("missing").c_str(), &lines, &err, 0, "r", nullptr, 0, 0), 0);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(readfilelines("", &lines, &err, 0, "r", nullptr, 0, 0), 0);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(readfilelines(p("lines.txt").c_str(), nullptr, &err, 0, "r", nullptr, 0, 0), 0);
  EXPECT_EQ(err, 1);
}

// A relative target is resolved against the link's own folder, ".." parts are folded away, and the
// target need not exist. resolvelnk also insists on the .lnk ending, in either case.
TEST_F(FilesTest, ShortcutsAreSymbolicLinks) {
  ASSERT_EQ(symlink("data.bin", p("rel.lnk").c_str()), 0);
  ASSERT_EQ(symlink(p("sub/../sub/inner.txt").c_str(), p("ABS.LNK").c_str()), 0);
  ASSERT_EQ(symlink("gone", p("dangling.lnk").c_str()), 0);
  ASSERT_EQ(symlink("data.bin", p("plain").c_str()), 0);

  char* t = ResolveShortcut(p("rel.lnk").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, p("data.bin").c_str());
  // The result is a system string and goes back through its own release function, not free.
  qplat::sysstr_free(t);
  EXPECT_EQ(ResolveShortcut(p("data.bin").c_str()), nullptr);
  EXPECT_EQ(ResolveShortcut(""), nullptr);

  char out[QPATH_BUF];
  EXPECT_EQ(resolvelnk(p("ABS.LNK").c_str(), out, QPATH_MAX), 1);
  EXPECT_STREQ(out, p("sub/inner.txt").c_str());
  EXPECT_EQ(resolvelnk(p("dangling.lnk").c_str(), out, QPATH_MAX), 1);
  EXPECT_STREQ(out, p("gone").c_str());
  EXPECT_EQ(resolvelnk(p("plain").c_str(), out, QPATH_MAX), 0);  // not a .lnk name
  EXPECT_EQ(resolvelnk(p("rel.lnk").c_str(), out, 5), 0);        // no room
  EXPECT_EQ(BrowseForFolder(nullptr, 0, dir.c_str(), "t"), nullptr);
}

// Sets an environment variable for one test and puts it back.
class EnvVar {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer from
  // getenv. An empty optional means the variable was unset, which differs from set but empty. The
  // name is kept as a pointer and must outlive the object.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// HOME points into the fixture and both XDG variables are removed, so the answers come from the
// defaults under HOME and the file written here. The folders named need not exist.
TEST_F(FilesTest, SpecialFoldersFromXdg) {
  EnvVar home("HOME", dir.c_str()), config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr);
  fs::create_directory(p(".config"));
  put(p(".config/user-dirs.dirs"), "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                   "XDG_MUSIC_DIR=\"/srv/music\"\n");
  auto folder = [](int32_t csidl) {
    char* s = getfolderpath(csidl);
    std::string r = s ? s : "<null>";
    qplat::sysstr_free(s);
    return r;
  };
  EXPECT_EQ(folder(0x10), p("Schreibtisch"));
  EXPECT_EQ(folder(0x00), p("Schreibtisch"));
  EXPECT_EQ(folder(0x0D), "/srv/music");
  // The file has no line for this folder, so the default name under HOME is used.
  EXPECT_EQ(folder(0x05), p("Documents"));
  EXPECT_EQ(folder(0x1A), p(".config"));
  EXPECT_EQ(folder(0x1C), p(".local/share"));
  EXPECT_EQ(folder(0x28), dir);
  EXPECT_EQ(folder(0x8028), dir);  // flags above the number are ignored
  EXPECT_EQ(folder(0x24), "<null>");
  {
    // The changed variable takes effect at once, so the answer is not kept from the earlier call.
    // The inner scope then unsets it again.
    EnvVar d("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(folder(0x1C), "/srv/data");
  }
}

class IniTest : public FilesTest {
 protected:
  void SetUp() override {
    // The base part must run first: p() needs the folder it creates.
    FilesTest::SetUp();
    ini = p("t.ini");
    put(ini,
        "; settings\n"
        "key=before any section\n"
        "[ Other ]\n"
        "key=other\n"
        "[Main]\n"
        "key = spaced\n"
        "Key2=value;comment\n"
        "key3= lead\n"
        "   Indented=yes\n"
        "KEY4= \tpadded\t ; note\n"
        "key5=trail   \n"
        "b1=TRUE\n"
        "b2=2\n"
        "b3=\"Yes\" ; quoted\n"
        "b4=\n"
        "long=" + std::string(600, 'v') + "\n"
        "[]\n"
        "after=hidden\n"
        "[next]\r\n"
        "after=1\r\n");
  }
  std::string get(const char* section, const char* key) {
    // The answer is copied straight into a string and not freed here; null becomes a marker that
    // no value in the file equals.
    const char* v = iniread(ini.c_str(), section, key);
    return v ? v : "<null>";
  }
  std::string ini;
};

// Sections and keys match in any case, and blanks inside the brackets or before a key are ignored.
// A ';' cuts the value and trims both sides, so KEY4 gives "padded"; without one only trailing
// blanks go, so key5 gives "trail" while key3 keeps its leading blank.
TEST_F(IniTest, Values) {
  struct {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"Main", "key", "<null>"},  // a blank before '=' never matches
      {"main", "KEY2", "value"},
      {"Main", "key3", " lead"},  // without ';' the value stays as it is
      {"Main", "indented", "yes"},
      {"Main", "key4", "padded"},
      {"Main", "key5", "trail"},
      {"other", "key", "other"},
      {"NEXT", "after", "1"},
      {"Main", "after", "<null>"},  // the next section ends the search
      {"Main", "long", std::string(600, 'v')},
      {"Missing", "key", "<null>"},
      {"Main", "Key", "<null>"},
      {"Main", "", "<null>"},
      {"", "key", "<null>"},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.section, c.key), c.want) << c.section << "/" << c.key;
  EXPECT_EQ(iniread(p("missing.ini").c_str(), "Main", "key3"), nullptr);
  EXPECT_EQ(iniread("", "Main", "key3"), nullptr);
}

// The answer tells whether a non-empty value was found, the flag whether it reads as true: "2"
// gives 1 and 0, an empty value 0 and 0. Quotes around a value do not matter.
TEST_F(IniTest, Booleans) {
  struct {
    const char* key;
    int32_t answer, flag;
  } cases[] = {
      {"b1", 1, 1}, {"b2", 1, 0}, {"b3", 1, 1}, {"Indented", 1, 1}, {"b4", 0, 0}, {"nokey", 0, 0},
  };
  for (const auto& c : cases) {
    // Starting from 7 proves that the flag is written in every case, even when the key is missing.
    int32_t flag = 7;
    EXPECT_EQ(inireadbool(ini.c_str(), "Main", c.key, &flag), c.answer) << c.key;
    EXPECT_EQ(flag, c.flag) << c.key;
  }
}

}  // namespace
