// The window-graphics plug-in loaded into a whole interpreter, and its
// window under an X server of the test's own.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "interp_fixture.h"
#include "platform/window.h"
#include "xserver_fixture.h"
// After the test framework: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool

// Fontconfig keeps the patterns of open fonts through encoded offsets that
// the leak checker cannot follow: a font kept open is no leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The plug-in loaded into a whole interpreter; vars and run stand in for
// the host commands that do not exist yet.
class PluginTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_EQ(eval("lib quelt_win"), VORMA_OK) << out;
    ASSERT_EQ(ip->result, "5");
  }
  void TearDown() override {
    eval("win close");
    EXPECT_EQ(eval("lib quelt_win -unload"), VORMA_OK) << out;
    ScriptTest::TearDown();
  }
  std::string run(const char* script) {
    EXPECT_EQ(eval(script), VORMA_OK) << script << "\n" << out;
    return ip->result;
  }
};

// A window on the test's own server.
class WindowTest : public PluginTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(XServer::display().empty()) << "Xvfb did not start";
    PluginTest::SetUp();
    x = XOpenDisplay(XServer::display().c_str());
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
    PluginTest::TearDown();
  }

  qplat::WindowId create(const char* options) {
    std::string script = std::string("win create ") + options;
    EXPECT_EQ(eval(script.c_str()), VORMA_OK) << out;
    return static_cast<qplat::WindowId>(std::stoul(ip->result));
  }
  void xdotool(const std::string& args) {
    std::string command = "xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // win active over a while, as a drawing loop calls it: true when it
  // answered 0 within the time.
  bool ends_within(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      if (run("win active") == "0") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  // The display count of the pointer, shared with the plug-in.
  int cursor_count() {
    qplat::cursor_show(true);
    return qplat::cursor_show(false);
  }
  void move(qplat::WindowId w, int px, int py) {
    xdotool("mousemove --sync --window " + std::to_string(w) + " " + std::to_string(px) + " " + std::to_string(py));
  }

  Display* x = nullptr;
};
