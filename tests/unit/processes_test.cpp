// Child processes: no child is left behind, a detached start does not wait,
// and the pipe reader keeps every byte but the NULs of output of any size.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "commands/system/processes.h"
#include "interp_fixture.h"

namespace {

// Processes whose parent is this one, zombies included.
int children_of_this_process() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) ++count;
  }
  closedir(proc);
  return count;
}

using Clock = std::chrono::steady_clock;

class SpawnTest : public ScriptTest {};

TEST_F(SpawnTest, NoChildIsLeftBehindWhileTheInterpreterGoesOn) {
  ASSERT_EQ(children_of_this_process(), 0);
  // A detached child, one that closes its output and runs on, and a plain one.
  ASSERT_EQ(eval("spawn - -nowait sh -c {sleep 0.2}"), VORMA_OK);
  ASSERT_EQ(eval("spawn v sh -c {exec >&- 2>&-; sleep 0.3}"), VORMA_OK);
  ASSERT_EQ(eval("spawn w sh -c {echo x}"), VORMA_OK);
  EXPECT_EQ(children_of_this_process(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(children_of_this_process(), 0);
}

TEST_F(SpawnTest, DetachedStartReturnsAtOnceAndPlainStartWaitsForTheOutput) {
  auto t0 = Clock::now();
  ASSERT_EQ(eval("spawn v -nowait sh -c {sleep 2; echo late}"), VORMA_OK);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(var("v"), "");
  EXPECT_EQ(ip->result, "");
  t0 = Clock::now();
  ASSERT_EQ(eval("spawn v sh -c {sleep 0.3; echo done}"), VORMA_OK);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(var("v"), "done\n");
}

// Output that is not a whole number of blocks, NULs at block edges and
// every byte value: the text is the bytes without the NULs.
TEST(ReadPipe, KeepsEveryByteButTheNuls) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{3 << 20}}) {
    std::string bytes(size, 'x');
    std::mt19937 gen(static_cast<unsigned>(size));
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    if (size > 4096) bytes[4095] = bytes[4096] = 0;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(ends[1]);
    });
    char* text = vormaReadPipe(ends[0], 0);
    writer.join();
    close(ends[0]);
    std::string expected;
    for (char c : bytes)
      if (c) expected += c;
    if (expected.empty()) {
      EXPECT_EQ(text, nullptr) << size;
    } else {
      ASSERT_NE(text, nullptr) << size;
      EXPECT_EQ(std::string(text), expected) << size;
    }
    std::free(text);
  }
}

}  // namespace
