// Windows on the X display through Xlib.
#include "platform/window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/console.h"
#include "platform/draw.h"
#include "platform/system.h"
#include "platform/window_detail.h"

namespace qplat {

namespace {

// Keeps the process's one Xlib connection and a table of the windows made on it. The first
// window_create or screen_rect opens the display and installs pump_all as the event pump. Events
// read by pump_all, pump_one_event or the wait in window_show all go through dispatch, which
// updates the window's record and passes a WinEvent to the procedure registered for its class. A
// record outlives its window: destruction clears alive, and live is the test that the calls taking
// a window id make first.
struct Display_ {
  Display* dpy = nullptr;
  Atom wm_protocols = 0, wm_delete = 0;
  Cursor arrow = 0, empty = 0;
};
Display_ g_x;

std::map<std::string, WindowProc> g_classes;
// Entries are not erased, so a WindowRecord pointer stays usable even after a window procedure has
// destroyed its own window.
std::map<WindowId, std::unique_ptr<WindowRecord>> g_windows;
int g_cursor_count = 0;

constexpr int kMaxSize = 32767;
constexpr long kEventMask = ExposureMask | KeyPressMask | PointerMotionMask | FocusChangeMask | StructureNotifyMask;

// A destroyed window must not end the process: errors are dropped here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// Declared early because open_display installs it, while its body needs dispatch.
void pump_all();

// Later calls return at once. After a failure dpy is still null, so the next call tries again.
bool open_display() {
  if (g_x.dpy) return true;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  g_x.dpy = dpy;
  XSetErrorHandler(ignore_error);
  g_x.wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  g_x.wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  g_x.arrow = XCreateFontCursor(dpy, XC_left_ptr);
  // The single zero bit serves as both shape and mask; a mask without set bits shows no pixel,
  // which makes the pointer invisible.
  char none = 0;
  Pixmap blank = XCreateBitmapFromData(dpy, DefaultRootWindow(dpy), &none, 1, 1);
  XColor black = {};
  g_x.empty = XCreatePixmapCursor(dpy, blank, blank, &black, &black, 0, 0);
  XFreePixmap(dpy, blank);
  console_set_desktop_size(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
  set_event_pump(pump_all);
  return true;
}

// Null for an unknown id, a dead window or a missing connection, so callers need just this one
// test.
WindowRecord* live(WindowId id) {
  auto it = g_windows.find(id);
  return it != g_windows.end() && it->second->alive && g_x.dpy ? it->second.get() : nullptr;
}

// The daemon's window keeps the pointer the daemon gave it.
void apply_cursor(WindowRecord* w) {
  if (!w->adopted) XDefineCursor(g_x.dpy, w->id, g_cursor_count < 0 ? g_x.empty : g_x.arrow);
}

// The procedure is looked up by class name for each event, which is why unregistering a class
// silences windows that already exist.
void deliver(WindowRecord* w, const WinEvent& e) {
  auto it = g_classes.find(w->class_name);
  if (it != g_classes.end() && it->second) it->second(w->id, e);
}

// Index 0 asks for the unshifted symbol, so letters arrive in lower case and are moved to upper
// case: for q, 16 + 'A' gives 81, with or without Shift.
int key_code(XKeyEvent* key) {
  KeySym sym = XLookupKeysym(key, 0);
  if (sym == XK_Escape) return 27;
  if (sym == XK_space) return 32;
  if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a + 'A');
  if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym - XK_0 + '0');
  return 0;
}

// Dispatches one event; 2 for a close request.
int dispatch(XEvent& ev) {
  auto it = g_windows.find(static_cast<WindowId>(ev.xany.window));
  if (it == g_windows.end()) return 1;
  WindowRecord* w = it->second.get();
  if (ev.type == DestroyNotify) {
    // Alive here means destroyed by another client (a screen-saver daemon
    // ending its program): the procedure hears it as a close request.
    if (ev.xdestroywindow.window == ev.xdestroywindow.event && w->alive) {
      w->alive = false;
      draw_release(w);
      deliver(w, WinEvent{WinMsg::Close});
    }
    return 1;
  }
  if (!w->alive) return 1;
  WinEvent e;
  switch (ev.type) {
    case MapNotify:
      w->mapped = true;
      if (w->fullscreen && !w->adopted) XSetInputFocus(g_x.dpy, w->id, RevertToParent, CurrentTime);
      return 1;
    case Expose:
      // One paint per series of exposures.
      if (ev.xexpose.count != 0) return 1;
      w->painted = true;
      e.msg = WinMsg::Paint;
      break;
    case KeyPress:
      e.msg = WinMsg::KeyDown;
      e.key = key_code(&ev.xkey);
      break;
    case MotionNotify:
      e.msg = WinMsg::MouseMove;
      e.x = ev.xmotion.x;
      e.y = ev.xmotion.y;
      if (ev.xmotion.state & Button1Mask) e.buttons |= kButtonLeft;
      if (ev.xmotion.state & Button3Mask) e.buttons |= kButtonRight;
      break;
    case FocusOut:
      if (ev.xfocus.mode != NotifyNormal || ev.xfocus.detail == NotifyInferior ||
          ev.xfocus.detail == NotifyPointer)
        return 1;
      e.msg = WinMsg::FocusLost;
      break;
    case ClientMessage:
      if (ev.xclient.message_type != g_x.wm_protocols || static_cast<Atom>(ev.xclient.data.l[0]) != g_x.wm_delete)
        return 1;
      deliver(w, WinEvent{WinMsg::Close});
      return 2;
    default:
      return 1;
  }
  deliver(w, e);
  return 1;
}

void pump_all() {
  if (!g_x.dpy) return;
  // XPending also flushes the output buffer, so requests made by the procedures go out while the
  // loop runs.
  while (XPending(g_x.dpy)) {
    XEvent ev;
    XNextEvent(g_x.dpy, &ev);
    dispatch(ev);
  }
}

int clamp_size(int n) { return std::clamp(n, 1, kMaxSize); }
int clamp_pos(int n) { return std::clamp(n, -kMaxSize, kMaxSize); }

// 16 and above for a character that is no hexadecimal digit.
uint64_t digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint64_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint64_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint64_t>(c - 'A' + 10);
  return 16;
}

// The window a screen-saver daemon hands the program it starts
// (XSCREENSAVER_WINDOW, decimal or 0x hexadecimal); 0 when none is named.
Window daemon_window() {
  const char* text = std::getenv("XSCREENSAVER_WINDOW");
  if (!text) return 0;
  uint64_t base = 10, id = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (!*text) return 0;
  for (; *text; ++text) {
    uint64_t digit = digit_value(*text);
    if (digit >= base) return 0;
    id = id * base + digit;
    if (id > 0xFFFFFFFFu) return 0;
  }
  return static_cast<Window>(id);
}

WindowRecord* add_record(Window win, const WindowSpec& spec) {
  auto rec = std::make_unique<WindowRecord>();
  rec->id = static_cast<WindowId>(win);
  rec->class_name = spec.class_name;
  rec->alive = true;
  rec->fullscreen = spec.fullscreen;
  WindowRecord* w = rec.get();
  g_windows[w->id] = std::move(rec);
  return w;
}

// Draws into the daemon's window as it is: its size, place and properties
// stay the daemon's, and it is never mapped or destroyed here. 0 when no
// such window exists.
WindowId adopt(Window win, const WindowSpec& spec) {
  XWindowAttributes a;
  if (!win || !XGetWindowAttributes(g_x.dpy, win, &a)) return 0;
  XSelectInput(g_x.dpy, win, kEventMask);
  XFlush(g_x.dpy);
  WindowRecord* w = add_record(win, spec);
  w->adopted = true;
  w->mapped = a.map_state != IsUnmapped;
  w->painted = true;
  deliver(w, WinEvent{WinMsg::Create});
  return w->id;
}

}  // namespace

bool window_class_register(const std::string& name, WindowProc proc) {
  if (name.empty() || g_classes.count(name)) return false;
  g_classes[name] = proc;
  return true;
}

bool window_class_unregister(const std::string& name) { return g_classes.erase(name) > 0; }

WindowId window_create(const WindowSpec& spec) {
  if (!g_classes.count(spec.class_name) || !open_display()) return 0;
  if (spec.fullscreen)
    if (WindowId daemon = adopt(daemon_window(), spec)) return daemon;
  Display* dpy = g_x.dpy;
  int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs = {};
  attrs.background_pixel = BlackPixel(dpy, screen);
  attrs.border_pixel = BlackPixel(dpy, screen);
  attrs.event_mask = kEventMask;
  attrs.override_redirect = spec.fullscreen ? True : False;
  unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  // The border lies outside X's width and height: a full-screen window's
  // outer rectangle is the one asked for.
  int border = spec.fullscreen ? 1 : 0;
  int width = std::max(clamp_size(spec.width) - 2 * border, 1);
  int height = std::max(clamp_size(spec.height) - 2 * border, 1);
  Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), clamp_pos(spec.x), clamp_pos(spec.y),
                             static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(border), CopyFromParent, InputOutput, CopyFromParent, mask,
                             &attrs);
  if (!win) return 0;
  XStoreName(dpy, win, spec.title.c_str());
  XClassHint hint;
  hint.res_name = const_cast<char*>(spec.class_name.c_str());
  hint.res_class = const_cast<char*>(spec.class_name.c_str());
  XSetClassHint(dpy, win, &hint);
  XSizeHints size = {};
  size.flags = USPosition | USSize;
  size.x = spec.x;
  size.y = spec.y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(dpy, win, &size);
  XSetWMProtocols(dpy, win, &g_x.wm_delete, 1);
  WindowRecord* w = add_record(win, spec);
  apply_cursor(w);
  deliver(w, WinEvent{WinMsg::Create});
  return w->id;
}

bool window_show(WindowId id) {
  WindowRecord* w = live(id);
  if (!w) return false;
  Display* dpy = g_x.dpy;
  if (w->fullscreen && !w->adopted)
    XMapRaised(dpy, w->id);
  else if (!w->adopted)  // the daemon maps its own
    XMapWindow(dpy, w->id);
  XFlush(dpy);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while ((w = live(id)) && !(w->mapped && w->painted)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!XPending(dpy)) {
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    dispatch(ev);
  }
  return live(id) != nullptr;
}

bool window_destroy(WindowId id) {
  WindowRecord* w = live(id);
  if (!w) return false;
  w->alive = false;
  draw_release(w);
  if (w->adopted)
    XSelectInput(g_x.dpy, w->id, NoEventMask);
  else
    XDestroyWindow(g_x.dpy, w->id);
  XFlush(g_x.dpy);
  return true;
}

bool window_alive(WindowId id) { return live(id) != nullptr; }

bool window_move(WindowId id, int x, int y) {
  WindowRecord* w = live(id);
  if (!w || w->adopted) return false;
  XMoveWindow(g_x.dpy, w->id, clamp_pos(x), clamp_pos(y));
  return true;
}

bool window_client_size(WindowId id, int* width, int* height) {
  WindowRecord* w = live(id);
  XWindowAttributes a;
  if (!w || !XGetWindowAttributes(g_x.dpy, w->id, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

// X reports the size without the border, so a full-screen window with 1918 inside answers 1918 + 2
// = 1920.
bool window_outer_size(WindowId id, int* width, int* height) {
  WindowRecord* w = live(id);
  XWindowAttributes a;
  if (!w || !XGetWindowAttributes(g_x.dpy, w->id, &a)) return false;
  *width = a.width + 2 * a.border_width;
  *height = a.height + 2 * a.border_width;
  return true;
}

bool window_set_title(WindowId id, const std::string& title) {
  WindowRecord* w = live(id);
  if (!w || w->adopted) return false;
  XStoreName(g_x.dpy, w->id, title.c_str());
  return true;
}

bool window_embed(WindowId id, uint32_t parent) {
  WindowRecord* w = live(id);
  XWindowAttributes a;
  if (!w || w->adopted || !parent || !XGetWindowAttributes(g_x.dpy, parent, &a)) return false;
  XReparentWindow(g_x.dpy, w->id, parent, 0, 0);
  XResizeWindow(g_x.dpy, w->id, static_cast<unsigned>(std::max(a.width, 1)),
                static_cast<unsigned>(std::max(a.height, 1)));
  XMapWindow(g_x.dpy, w->id);
  XFlush(g_x.dpy);
  return true;
}

bool screen_rect(int* x, int* y, int* width, int* height) {
  if (!open_display()) return false;
  int screen = DefaultScreen(g_x.dpy);
  *x = 0;
  *y = 0;
  *width = DisplayWidth(g_x.dpy, screen);
  *height = DisplayHeight(g_x.dpy, screen);
  return true;
}

int cursor_show(bool show) {
  bool was_hidden = g_cursor_count < 0;
  g_cursor_count += show ? 1 : -1;
  // The cursor is redefined only on the step between 0 and -1; going from -1 to -2 changes nothing
  // on the screen.
  if (g_x.dpy && was_hidden != (g_cursor_count < 0)) {
    for (auto& [id, w] : g_windows)
      if (w->alive) apply_cursor(w.get());
    XFlush(g_x.dpy);
  }
  return g_cursor_count;
}

int pump_one_event() {
  // XNextEvent would block on an empty queue, hence the test before it.
  if (!g_x.dpy || !XPending(g_x.dpy)) return 0;
  XEvent ev;
  XNextEvent(g_x.dpy, &ev);
  return dispatch(ev);
}

Display* windetail::display() { return g_x.dpy; }

// Dead windows are found too, so the caller has to look at alive.
WindowRecord* window_record(WindowId id) {
  auto it = g_windows.find(id);
  return it == g_windows.end() ? nullptr : it->second.get();
}

}  // namespace qplat
