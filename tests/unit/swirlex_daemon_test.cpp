// swirlex started by a screen-saver daemon: it draws into the window the
// daemon names in XSCREENSAVER_WINDOW, opens none of its own, and ends when
// the daemon ends it (a signal, or the window destroyed).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "xserver_fixture.h"

namespace {

class DaemonTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(XServer::display().empty()) << "Xvfb did not start";
    x = XOpenDisplay(XServer::display().c_str());
    ASSERT_NE(x, nullptr);
    tops = mapped_top_level(x);
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 100, 400, 300, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (x) {
      if (window) XDestroyWindow(x, window);
      XCloseDisplay(x);
    }
  }

  // swirlex as the daemon starts it: the window named, its output nowhere.
  void start() {
    pid = fork();
    if (pid == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      setenv("XSCREENSAVER_WINDOW", std::to_string(window).c_str(), 1);
      execl(SWIRLEX_PATH, "swirlex", "/S", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Pixels of the daemon's window that are not black.
  int lit() {
    XImage* img = XGetImage(x, window, 0, 0, 400, 300, AllPlanes, ZPixmap);
    if (!img) return -1;
    int n = 0;
    for (int yy = 0; yy < 300; ++yy)
      for (int xx = 0; xx < 400; ++xx) n += (XGetPixel(img, xx, yy) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return n;
  }
  bool drawn_within(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (lit() >= 100) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The wait status once the program ended, -1 when it still ran after the time.
  int ended_within(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  Display* x = nullptr;
  Window window = 0;
  std::set<Window> tops;
  pid_t pid = 0;
};

TEST_F(DaemonTest, DrawsInTheDaemonsWindowAndEndsOnTheSignal) {
  start();
  ASSERT_TRUE(drawn_within(20000)) << "lit pixels: " << lit();
  std::set<Window> now = mapped_top_level(x);
  now.erase(window);
  EXPECT_EQ(now, tops) << "a window of its own";
  kill(pid, SIGTERM);
  int status = ended_within(5000);
  ASSERT_NE(status, -1) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  XWindowAttributes a;
  EXPECT_TRUE(XGetWindowAttributes(x, window, &a)) << "the daemon's window stays";
}

TEST_F(DaemonTest, EndsWithCodeZeroWhenTheDaemonDestroysTheWindow) {
  start();
  ASSERT_TRUE(drawn_within(20000)) << "lit pixels: " << lit();
  XDestroyWindow(x, window);
  XSync(x, False);
  window = 0;
  int status = ended_within(5000);
  ASSERT_NE(status, -1) << "still running with its window gone";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
