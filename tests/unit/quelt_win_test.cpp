// The window-graphics plug-in: its exports, and its window under an X server
// of the test's own, driven with xdotool and a small Xlib client.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "plugin_fixture.h"
#include "platform/window_detail.h"

namespace {

// Runs the command through the shell and returns what it wrote to standard output. A pipe that
// cannot be opened gives an empty string, and the exit status from pclose is dropped, so a command
// that fails shows only through its missing output.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(QueltWinModule, ExportsExactlyItsThirteenNamesAndNeedsNothingOfTheHost) {
  std::string defined = command_output("nm -D --defined-only " QUELT_WIN_PATH);
  std::set<std::string> names;
  char name[256];
  for (const char* line = defined.c_str(); *line;) {
    // A line of nm for a defined symbol has three columns: address, type and name. The first two
    // are skipped and the third is kept; 255 leaves room for the terminator in name. The set makes
    // the order in which nm lists them irrelevant.
    if (std::sscanf(line, "%*s %*s %255s", name) == 1) names.insert(name);
    const char* next = std::strchr(line, '\n');
    // A last line without a newline moves to the terminator, which ends the loop.
    line = next ? next + 1 : line + std::strlen(line);
  }
  const std::set<std::string> expected = {
      "_get_dll_version",  "_get_dll_date",  "_get_function_list", "_get_command_list",  "_get_export_count",
      "_get_dll_comment",  "_lib_cleanup",   "_export_common_routines", "vormaCommandWin", "vormaGetCSIDL",
      "vormaINI",          "vormaCommandBellcode", "vormaCommandRGB"};
  // The sets must be equal, so an additional export fails the test just as a lost one does.
  EXPECT_EQ(names, expected) << defined;
  std::string undefined = command_output("nm -D --undefined-only " QUELT_WIN_PATH);
  // This is a substring search over the whole listing: an undefined symbol with one of these words
  // anywhere in its name fails the test.
  for (const char* host : {"vorma", "quelt", "Tcl"}) EXPECT_EQ(undefined.find(host), std::string::npos) << host;
}

TEST_F(PluginTest, WithoutADisplayCreationFails) {
  // The last argument 1 replaces a DISPLAY that is already set. The empty name leaves the plug-in
  // without a server to open its window on.
  setenv("DISPLAY", "", 1);
  EXPECT_EQ(eval("win create"), VORMA_ERROR);
  EXPECT_EQ(ip->result, "0");
  EXPECT_NE(out.find("CreateWindowEx@"), std::string::npos) << out;
  EXPECT_NE(out.find("win create: Failed to create a window\r\n"), std::string::npos) << out;
  // No window is open: the plug-in may go.
  EXPECT_EQ(run("win active"), "0");
}


// Ended and closed are two states. A key ends the window, but it still counts as open until win
// close, and only then can the next round of the loop create another.
TEST_F(WindowTest, EscapeAndSpaceEndTheWindowAndCreateWaitsForClose) {
  for (const char* key : {"Escape", "space"}) {
    qplat::WindowId w = create("-x 10 -y 20 -w 300 -h 200");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(run("win active"), "1");
    // The letter goes first, while the window is alive, so that the end seen later can only come
    // from the key under test.
    xdotool("key --window " + std::to_string(w) + " a");
    EXPECT_FALSE(ends_within(150)) << "a letter ends nothing";
    xdotool(std::string("key --window ") + std::to_string(w) + " " + key);
    EXPECT_TRUE(ends_within(2000)) << key;
    // Ended, but open until win close: create refuses, the plug-in is busy.
    EXPECT_EQ(eval("win create"), VORMA_ERROR);
    EXPECT_EQ(ip->result, "");
    EXPECT_NE(out.find("win create: A window is already open\r\n"), std::string::npos) << out;
    EXPECT_EQ(eval("lib quelt_win -unload"), VORMA_ERROR);
    EXPECT_NE(out.find("lib: Module quelt_win is busy. Can't be unloaded"), std::string::npos) << out;
    EXPECT_EQ(run("win close"), "");
  }
}

// Each move is measured against the last stored position, not the first one. From 100 to 119 and
// from 119 to 138 are 19 each and are stored in turn; from 138 to 158 is 20 and ends the window. A
// slow drift therefore never adds up to an end.
TEST_F(WindowTest, MovementStoresBelowTwentyPixelsAndEndsAtTwentyWithMovequit) {
  qplat::WindowId w = create("-w 400 -h 300 -movequit");
  move(w, 100, 100);  // the first position is only stored
  EXPECT_FALSE(ends_within(150));
  move(w, 119, 119);  // 19 in both: stored
  EXPECT_FALSE(ends_within(150));
  move(w, 138, 138);  // 19 from the stored position, 38 from the first
  EXPECT_FALSE(ends_within(150));
  // Read just before the last move, since the move that ends the window must also raise the cursor
  // count by exactly one.
  int shown = cursor_count();
  move(w, 158, 138);  // 20 in one axis
  EXPECT_TRUE(ends_within(2000));
  EXPECT_EQ(cursor_count(), shown + 1);
}

TEST_F(WindowTest, WithoutMovequitAFarMoveOnlyShowsThePointer) {
  qplat::WindowId w = create("-w 400 -h 300");
  run("win cursor hide");
  // Taken after the hide, so the expected counts are relative to it, whatever the count was at the
  // start.
  int hidden = cursor_count();
  move(w, 50, 50);
  EXPECT_FALSE(ends_within(150));
  move(w, 150, 50);
  EXPECT_FALSE(ends_within(150));
  EXPECT_EQ(cursor_count(), hidden + 1);
  // The far position was not stored: the next far move shows it again.
  move(w, 150, 150);
  EXPECT_FALSE(ends_within(150));
  EXPECT_EQ(cursor_count(), hidden + 2);
}

TEST_F(WindowTest, AMoveWithAButtonHeldEndsTheWindowUnlessPreviewing) {
  qplat::WindowId w = create("-w 400 -h 300");
  move(w, 50, 50);
  EXPECT_FALSE(ends_within(100));
  // Parent 0 embeds the window nowhere but still switches to previewing, which is all this half
  // needs.
  run("win preview 0");
  // Press, move and release go in one xdotool call so that the motion happens with the button
  // down. The move from 50 to 60 is only 10 pixels, so distance plays no part in the result.
  xdotool("mousedown 1 mousemove --sync --window " + std::to_string(w) + " 60 60 mouseup 1");
  EXPECT_FALSE(ends_within(150)) << "previewing";
  run("win close");
  // Preview cleared the click flag for good: a new window keeps it clear,
  // so this part runs in a fresh plug-in.
  ASSERT_EQ(eval("lib quelt_win -unload"), VORMA_OK);
  ASSERT_EQ(eval("lib quelt_win"), VORMA_OK);
  w = create("-w 400 -h 300");
  move(w, 50, 50);
  // Five pixels with button 3 held: the button alone ends the window, without -movequit.
  xdotool("mousedown 3 mousemove --sync --window " + std::to_string(w) + " 55 55 mouseup 3");
  EXPECT_TRUE(ends_within(2000));
}

TEST_F(WindowTest, LostFocusEndsTheWindowWithCloseOnLostFocus) {
  qplat::WindowId w = create("-fullscreen -closeonlostfocus");
  EXPECT_FALSE(ends_within(100));
  // The focus is checked first because a window that never had it could not lose it, and the rest
  // of the test would show nothing.
  Window focus;
  int revert;
  XGetInputFocus(x, &focus, &revert);
  EXPECT_EQ(focus, w) << "a full-screen window takes the focus";
  Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(x, other);
  XSync(x, False);
  // X refuses the focus to a window that is not viewable, so the other window is mapped and synced
  // before this.
  XSetInputFocus(x, other, RevertToParent, CurrentTime);
  XSync(x, False);
  EXPECT_TRUE(ends_within(2000));
  XDestroyWindow(x, other);
}

TEST_F(WindowTest, PreviewGuardsAgainstLostFocusAndEmbedsTheWindow) {
  // The odd size 152 by 112 is what the embedded window must take over below, in place of its
  // full-screen size.
  Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 100, 152, 112, 0, 0, 0);
  XMapWindow(x, parent);
  XSync(x, False);
  qplat::WindowId w = create("-fullscreen -closeonlostfocus");
  EXPECT_EQ(run(("win preview " + std::to_string(parent)).c_str()), "");
  XSync(x, False);
  Window root, up, *children = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(x, w, &root, &up, &children, &n));
  // Xlib allocates the list of children and the caller frees it; it is null when there are none.
  if (children) XFree(children);
  EXPECT_EQ(up, parent);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.width, 152);
  EXPECT_EQ(a.height, 112);
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(x, w, &title));
  EXPECT_STREQ(title, "Preview");
  XFree(title);
  // Moving the focus away ends a -closeonlostfocus window, as the test before shows. While
  // previewing it must stay alive.
  XSetInputFocus(x, parent, RevertToParent, CurrentTime);
  XSync(x, False);
  EXPECT_FALSE(ends_within(200));
  EXPECT_EQ(eval("win preview"), VORMA_ERROR);
  EXPECT_EQ(ip->result, "quelt_win: Unknown error");
}

// Sends the message a window manager sends when the user closes a window: type WM_PROTOCOLS,
// format 32, with the WM_DELETE_WINDOW atom as the first long.
TEST_F(WindowTest, TheCloseRequestEndsTheWindow) {
  qplat::WindowId w = create("-w 200 -h 100");
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  // With NoEventMask the server delivers the event to the client that created the window, here the
  // plug-in, whatever events it selected.
  XSendEvent(x, w, False, NoEventMask, &ev);
  XSync(x, False);
  EXPECT_TRUE(ends_within(2000));
  // A destroyed window stays stored; calls on it do nothing.
  EXPECT_EQ(run("win cursor show"), "");
  EXPECT_EQ(run("win preview 0"), "");
}

// The three windows are opened in this order on purpose: the first shows the class name before any
// full-screen window, the second changes name and size, and the third shows that both changes
// last.
TEST_F(WindowTest, FullScreenCoversTheScreenAndNamesTheClassQuelt) {
  qplat::WindowId w = create("-w 300 -h 200");
  XClassHint hint;
  ASSERT_TRUE(XGetClassHint(x, w, &hint));
  EXPECT_STREQ(hint.res_name, "WindowsScreenSaverClass");
  EXPECT_STREQ(hint.res_class, "WindowsScreenSaverClass");
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(x, w, &title));
  EXPECT_STREQ(title, "Quelt Window");
  XFree(title);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  EXPECT_EQ(a.width, 300);
  EXPECT_EQ(a.height, 200);
  EXPECT_EQ(a.border_width, 0);
  run("win close");

  w = create("-fullscreen");
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  EXPECT_EQ(a.override_redirect, True);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.border_width, 1);
  // X does not count the border in the width. One pixel on each side takes two off, so a screen
  // 800 wide would give 798 here.
  EXPECT_EQ(a.width + 2, kScreenWidth);
  EXPECT_EQ(a.height + 2, kScreenHeight);
  ASSERT_TRUE(XGetClassHint(x, w, &hint));
  EXPECT_STREQ(hint.res_class, "Quelt");
  XFree(hint.res_name);
  XFree(hint.res_class);
  run("win close");

  // The name stays for every later window; the full-screen size does too.
  w = create("");
  ASSERT_TRUE(XGetClassHint(x, w, &hint));
  EXPECT_STREQ(hint.res_name, "Quelt");
  XFree(hint.res_name);
  XFree(hint.res_class);
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  // Without -fullscreen the kept size is the whole screen, not the screen less two.
  EXPECT_EQ(a.width, kScreenWidth);
}

TEST_F(WindowTest, CentredWindowsAndSizeClamps) {
  qplat::WindowId w = create("-center -w 200 -h 100 -x -5");
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  Window child;
  int rx, ry;
  // The attributes give a position relative to the parent, so the origin is translated to root
  // coordinates to compare it with the screen's centre.
  XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
  // Half the window's 200 by 100 is taken from the screen's middle; the -x -5 given as well has no
  // effect.
  EXPECT_EQ(rx, kScreenWidth / 2 - 100);
  EXPECT_EQ(ry, kScreenHeight / 2 - 50);
  run("win close");
  // Zero is raised to 1, since X allows no empty window, and 99999 is cut to 32767, the largest
  // signed 16-bit number.
  w = create("-w 0 -h 99999");
  ASSERT_TRUE(XGetWindowAttributes(x, w, &a));
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.height, 32767);
}

TEST_F(WindowTest, SnoozeWaitsAndEscapeInterruptsIt) {
  qplat::WindowId w = create("-w 200 -h 100");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run("win snooze 50"), "0");
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The 50 asked for is stretched to about 100 milliseconds, while 300 below is kept as given. The
  // lower bounds allow 5 ms for timer rounding and the upper ones leave room for a slow machine.
  EXPECT_GE(took, 95);
  EXPECT_LT(took, 400);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run("win snooze 300"), "0");
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(took, 295);
  EXPECT_LT(took, 700);
  // The key has to come from a second thread because win snooze blocks this one. The thread uses w
  // by reference and is joined before w goes out of scope.
  std::thread press([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The press alone: the window may be gone before a release could reach it.
    xdotool("keydown --window " + std::to_string(w) + " Escape");
  });
  t0 = std::chrono::steady_clock::now();
  // The answer is 1 when the window ends during the wait and 0 when the time runs out.
  EXPECT_EQ(run("win snooze 5000"), "1");
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  press.join();
  EXPECT_LT(took, 2000);
  EXPECT_EQ(run("win active"), "0");
}

// A screen-saver daemon's window, made by this client as the daemon makes it.
class DaemonWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it must be asked for
    // here before x is used.
    if (HasFatalFailure()) return;
    daemon = XCreateSimpleWindow(x, DefaultRootWindow(x), 50, 40, 320, 200, 0, 0, 0);
    XMapWindow(x, daemon);
    XSync(x, False);
    // Taken after the daemon's window is mapped, so the set includes it and anything added later
    // is the plug-in's.
    tops = mapped_top_level(x);
  }
  void TearDown() override {
    // The environment belongs to the whole process; left set, it would send full-screen windows of
    // later tests to a window that is gone.
    unsetenv("XSCREENSAVER_WINDOW");
    if (x && daemon) XDestroyWindow(x, daemon);
    WindowTest::TearDown();
  }
  // The daemon's window once the plug-in's requests are done.
  uint32_t daemon_pixel(int px, int py) {
    // The plug-in draws over its own connection. Syncing that one first makes the server finish
    // its requests before this client reads the pixel.
    XSync(qplat::windetail::display(), False);
    XImage* img = XGetImage(x, daemon, px, py, 1, 1, AllPlanes, ZPixmap);
    // No colour can equal this value, as real pixels are masked to 24 bits.
    if (!img) return 0xDEADBEEF;
    uint32_t v = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return v;
  }

  // Zero means there is nothing left for TearDown to destroy.
  Window daemon = 0;
  std::set<Window> tops;
};

TEST_F(DaemonWindowTest, FullScreenDrawsIntoTheDaemonsWindowAndLeavesItAsItIs) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(daemon));
  // The name is accepted in decimal and in 0x form. The second round also needs the daemon's
  // window to have survived the first win close.
  for (const std::string& name : {std::to_string(daemon), std::string(hex)}) {
    setenv("XSCREENSAVER_WINDOW", name.c_str(), 1);
    ASSERT_EQ(create("-fullscreen -center"), daemon) << name;
    EXPECT_EQ(run("win width") + "x" + run("win height"), "320x200");
    run("win cls #204060");
    EXPECT_EQ(daemon_pixel(0, 0), 0x204060u);
    EXPECT_EQ(daemon_pixel(319, 199), 0x204060u);
    run("win preview 0");
    EXPECT_EQ(mapped_top_level(x), tops) << "a window of its own";
    run("win close");
    // Not moved (-center), renamed, made override-redirect nor destroyed.
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, daemon, &a));
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.override_redirect, False);
    char* title = nullptr;
    // XFetchName fails when a window has no name, and this client never gave it one, so success
    // would mean the plug-in had set a title.
    EXPECT_FALSE(XFetchName(x, daemon, &title));
    if (title) XFree(title);
  }
}

TEST_F(DaemonWindowTest, WithoutTheDaemonsWindowAWindowOfItsOwnOpens) {
  // Only a full-screen window goes to the daemon's; names that are no
  // number or no window leave it alone.
  struct Case {
    std::string name, options;
  } cases[] = {{std::to_string(daemon), "-w 100 -h 80"}, {"", "-fullscreen"},        {"0", "-fullscreen"},
               {"0x", "-fullscreen"},     {"12ab", "-fullscreen"}, {"0x7ffffff0", "-fullscreen"},
               {"99999999999", "-fullscreen"}};
  // The first case names the right window but lacks -fullscreen. The others are full-screen with
  // an unusable name: empty, zero, a bare prefix, trailing letters, an id no window has, and a
  // number beyond 32 bits.
  for (const Case& c : cases) {
    setenv("XSCREENSAVER_WINDOW", c.name.c_str(), 1);
    qplat::WindowId w = create(c.options.c_str());
    EXPECT_NE(w, 0u) << c.name;
    EXPECT_NE(w, daemon) << c.name;
    std::set<Window> now = mapped_top_level(x);
    // One more top-level window than before, and it is the one create returned.
    EXPECT_EQ(now.size(), tops.size() + 1) << c.name;
    EXPECT_EQ(now.count(w), 1u) << c.name;
    run("win close");
  }
}

TEST_F(DaemonWindowTest, AWindowDestroyedByAnotherClientEndsTheWindow) {
  setenv("XSCREENSAVER_WINDOW", std::to_string(daemon).c_str(), 1);
  for (const char* options : {"-fullscreen", "-w 200 -h 100"}) {
    qplat::WindowId w = create(options);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(ends_within(150)) << options;
    XDestroyWindow(x, w);
    XSync(x, False);
    // Cleared so that TearDown does not destroy the same window twice, which would raise an X
    // error.
    if (w == daemon) daemon = 0;
    EXPECT_TRUE(ends_within(2000)) << options;
    EXPECT_EQ(run("win cls red"), "");  // drawing on it does nothing
    run("win close");
  }
  EXPECT_EQ(daemon, 0u) << "the first window was the daemon's";
}

}  // namespace
