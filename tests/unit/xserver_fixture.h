// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd), started once per test process and ended with it, so that
// tests run in parallel never share a screen. DISPLAY points at it.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

// After the test framework: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

class XServer {
 public:
  // The display name, or "" when Xvfb did not come up (the test fails).
  static const std::string& display() {
    static XServer server;
    return server.name_;
  }

 private:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid_ = -1;
  std::string name_;
};

// The top-level windows on the screen: the root's mapped children.
inline std::set<Window> mapped_top_level(Display* x) {
  std::set<Window> found;
  Window root, up, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &up, &children, &n)) return found;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) found.insert(children[i]);
  }
  if (children) XFree(children);
  return found;
}
