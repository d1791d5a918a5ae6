// The X connection of the dialogs and the clipboard, and the form window:
// labels, edit lines, buttons and lists drawn with Xft.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/xconn.h"

namespace qplat {
namespace {

// Keeps one X connection for the process and runs one modal form on it. open_display makes the
// connection on first need and registers x_pump as an extra event pump, so queued events flow from
// x_pump through xconn::dispatch either to the running form or to clipboard_event. Form events
// become FormEvent calls to the caller's procedure first, and the control's own handling follows
// for keys and Close when the procedure answers false. Handlers change only the form's state and a
// dirty flag; the loop in form_run does the painting. The shared state is the connection and
// g_running, which is set only while form_run is on the stack.
struct Connection {
  bool tried = false;
  Display* dpy = nullptr;
  Window utility = 0;
  XftFont* font = nullptr;
};

Connection& conn() {
  static Connection c;
  return c;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

void pump_connection() { x_pump(); }

Display* open_display() {
  Connection& c = conn();
  // One attempt is made per process: after a failure dpy stays null, and later calls return that
  // null without trying again.
  if (c.tried) return c.dpy;
  c.tried = true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  c.dpy = XOpenDisplay(name);
  if (!c.dpy) return nullptr;
  // A window destroyed under us must not end the process.
  XSetErrorHandler(ignore_errors);
  int screen = DefaultScreen(c.dpy);
  XSetWindowAttributes attrs{};
  // server_time waits for PropertyNotify on this window; without this mask the server would not
  // send it and every such call would run into its timeout.
  attrs.event_mask = PropertyChangeMask;
  // The window is never mapped, and one pixel of InputOnly is enough, since it serves only as a
  // place for properties and their events.
  c.utility = XCreateWindow(c.dpy, RootWindow(c.dpy, screen), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attrs);
  // A program started with exec must not inherit the socket, or the connection would stay open as
  // long as that program held it.
  fcntl(ConnectionNumber(c.dpy), F_SETFD, FD_CLOEXEC);
  set_extra_event_pump(pump_connection);
  return c.dpy;
}

// ---- the running form ----------------------------------------------------

struct Running {
  Form* form = nullptr;
  FormProc proc = nullptr;
  void* context = nullptr;
  Window win = 0;
  XftDraw* draw = nullptr;
  GC gc = nullptr;
  bool dirty = true;
  Time last_click = 0;
  int last_click_row = -1;
};
Running* g_running = nullptr;

unsigned long pixel_of(int32_t bgr) {
  // 0x00BBGGRR to the TrueColor pixel of the usual 24-bit visual.
  uint32_t v = static_cast<uint32_t>(bgr);
  // Swaps the outer bytes and keeps green in place: 0x00332211 gives 0x110000 | 0x2200 | 0x33 =
  // 0x112233.
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Takes 0x00RRGGBB, the opposite order to pixel_of's argument. The factor 257 repeats the byte in
// both halves of the 16-bit channel, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. The colour is
// allocated, so the caller has to free it.
XftColor xft_colour(Display* dpy, uint32_t rgb) {
  XRenderColor rc{static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257),
                  static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257), static_cast<unsigned short>((rgb & 0xFF) * 257),
                  0xFFFF};
  XftColor colour{};
  int screen = DefaultScreen(dpy);
  XftColorAllocValue(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &rc, &colour);
  return colour;
}

XftFont* dialog_font(Display* dpy) {
  Connection& c = conn();
  // Only a successful open is remembered; while the font is missing, each call tries again and may
  // return null.
  if (!c.font) c.font = XftFontOpenName(dpy, DefaultScreen(dpy), "monospace:pixelsize=13");
  return c.font;
}

bool focusable(const FormControl& c) { return c.kind != FormControl::Label; }

// Walks forward and wraps round: with three controls and the focus on 2, the first one tried is 0.
// The last step comes back to the start, so a form without another focusable control keeps its
// focus, and an empty form skips the loop and with it the division by zero.
void focus_next(Form& f) {
  int n = static_cast<int>(f.controls.size());
  for (int step = 1; step <= n; ++step) {
    int i = (f.focus + step) % n;
    if (focusable(f.controls[static_cast<size_t>(i)])) {
      f.focus = i;
      return;
    }
  }
}

// The 4 is the two-pixel margin above and below the rows: a height of 100 with lines of 15 gives
// 96 / 15 = 6 rows. At least one row is reported, even for a list lower than a line.
int visible_rows(const FormControl& c, int line) { return std::max(1, (c.height - 4) / line); }

// Scrolls just far enough to show the selection: with 6 rows from row 0, selecting row 8 makes row
// 3 the first. A selection of -1 gives a first row of 0, not -1.
void keep_selection_shown(FormControl& c, int line) {
  int rows = visible_rows(c, line);
  if (c.selected < c.first) c.first = std::max(c.selected, 0);
  if (c.selected >= c.first + rows) c.first = c.selected - rows + 1;
}

void draw_text(Running& r, int x, int y, const std::string& s, uint32_t rgb) {
  Display* dpy = conn().dpy;
  XftFont* font = dialog_font(dpy);
  if (!font || s.empty()) return;
  XftColor colour = xft_colour(dpy, rgb);
  // Callers pass the top of the line while Xft places text by its baseline, hence the ascent.
  // XftDrawString8 reads each byte as one character, which matches the byte-based caret arithmetic
  // in paint.
  XftDrawString8(r.draw, &colour, font, x, y + font->ascent, reinterpret_cast<const FcChar8*>(s.data()),
                 static_cast<int>(s.size()));
  int screen = DefaultScreen(dpy);
  XftColorFree(dpy, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen), &colour);
}

void fill(Running& r, int x, int y, int w, int h, uint32_t rgb) {
  XSetForeground(conn().dpy, r.gc, rgb);
  XFillRectangle(conn().dpy, r.win, r.gc, x, y, static_cast<unsigned>(std::max(w, 1)), static_cast<unsigned>(std::max(h, 1)));
}

void frame(Running& r, int x, int y, int w, int h, uint32_t rgb) {
  XSetForeground(conn().dpy, r.gc, rgb);
  // XDrawRectangle covers one pixel more than the size it is given, so w - 1 keeps the border
  // inside the control: a width of 100 touches x to x + 99.
  XDrawRectangle(conn().dpy, r.win, r.gc, x, y, static_cast<unsigned>(std::max(w - 1, 1)), static_cast<unsigned>(std::max(h - 1, 1)));
}

void paint(Running& r) {
  Form& f = *r.form;
  // These values stand when form_metrics fails and leaves its outputs alone, so layout still has a
  // nonzero cell to divide by.
  int cw = 7, lh = 15;
  form_metrics(&cw, &lh);
  uint32_t face = f.background == -1 ? 0xF0F0F0 : static_cast<uint32_t>(pixel_of(f.background));
  fill(r, 0, 0, f.width, f.height, face);
  for (size_t i = 0; i < f.controls.size(); ++i) {
    FormControl& c = f.controls[i];
    bool focused = static_cast<int>(i) == f.focus;
    switch (c.kind) {
      case FormControl::Label: {
        int y = c.y;
        size_t start = 0;
        // The test is <= so that the part after the last newline is reached as well: "a\nb" yields
        // the parts at 0 and 2, then start becomes 4 and the loop ends.
        while (start <= c.text.size()) {
          size_t end = c.text.find('\n', start);
          if (end == std::string::npos) end = c.text.size();
          draw_text(r, c.x, y, c.text.substr(start, end - start), 0x000000);
          y += lh;
          start = end + 1;
        }
        break;
      }
      case FormControl::Edit: {
        fill(r, c.x, c.y, c.width, c.height, 0xFFFFFF);
        frame(r, c.x, c.y, c.width, c.height, focused ? 0x0060C0 : 0x808080);
        std::string shown = c.password ? std::string(c.text.size(), '*') : c.text;
        size_t fits = static_cast<size_t>(std::max((c.width - 8) / cw, 1));
        // Scrolls a long text so that the caret stays visible: with room for 20 characters and the
        // caret at 30, drawing starts at byte 10 and the caret stands at the right end. substr
        // needs the caret to be no greater than the text's size, which own_key and on_button
        // maintain.
        size_t from = c.caret > fits ? c.caret - fits : 0;
        draw_text(r, c.x + 4, c.y + (c.height - lh) / 2, shown.substr(from, fits), 0x000000);
        if (focused) {
          int cx = c.x + 4 + static_cast<int>(c.caret - from) * cw;
          fill(r, cx, c.y + 3, 1, c.height - 6, 0x000000);
        }
        break;
      }
      case FormControl::Button: {
        fill(r, c.x, c.y, c.width, c.height, 0xE1E1E1);
        frame(r, c.x, c.y, c.width, c.height, focused || c.is_default ? 0x0060C0 : 0x808080);
        if (focused) frame(r, c.x + 1, c.y + 1, c.width - 2, c.height - 2, 0x0060C0);
        std::string caption;
        for (char ch : c.text)
          if (ch != '&') caption += ch;
        int tx = c.x + (c.width - static_cast<int>(caption.size()) * cw) / 2;
        draw_text(r, tx, c.y + (c.height - lh) / 2, caption, 0x000000);
        break;
      }
      case FormControl::List: {
        fill(r, c.x, c.y, c.width, c.height, 0xFFFFFF);
        frame(r, c.x, c.y, c.width, c.height, focused ? 0x0060C0 : 0x808080);
        int rows = visible_rows(c, lh);
        for (int row = 0; row < rows && c.first + row < static_cast<int>(c.items.size()); ++row) {
          int idx = c.first + row, y = c.y + 2 + row * lh;
          bool sel = idx == c.selected;
          if (sel) fill(r, c.x + 2, y, c.width - 4, lh, 0x0060C0);
          draw_text(r, c.x + 4, y, c.items[static_cast<size_t>(idx)], sel ? 0xFFFFFF : 0x000000);
        }
        break;
      }
    }
  }
  XFlush(conn().dpy);
  r.dirty = false;
}

// Keypad keys share the codes of their main counterparts, and letters of either case give the
// capital's code. 0 means there is no code; the key may still carry a character, which on_key
// passes on.
int virtual_key(KeySym sym) {
  switch (sym) {
    case XK_Return: case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    case XK_Tab: case XK_ISO_Left_Tab: return 9;
    case XK_BackSpace: return 8;
    case XK_Delete: case XK_KP_Delete: return 46;
    case XK_Left: case XK_KP_Left: return 37;
    case XK_Up: case XK_KP_Up: return 38;
    case XK_Right: case XK_KP_Right: return 39;
    case XK_Down: case XK_KP_Down: return 40;
    case XK_Home: case XK_KP_Home: return 36;
    case XK_End: case XK_KP_End: return 35;
    case XK_Prior: case XK_KP_Prior: return 33;
    case XK_Next: case XK_KP_Next: return 34;
    case XK_space: return 32;
  }
  if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a) + 'A';
  if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym - XK_A) + 'A';
  if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym - XK_0) + '0';
  return 0;
}

// Marks the form dirty whatever the answer, because the procedure may have changed any control.
// Without a procedure the answer is false, so the control's own handling applies.
bool call(Running& r, FormEvent::Type type, int control, int key) {
  FormEvent ev;
  ev.type = type;
  ev.control = control;
  ev.key = key;
  r.dirty = true;
  return r.proc && r.proc(r.context, *r.form, ev);
}

void list_move(Running& r, int index, int to) {
  FormControl& c = r.form->controls[static_cast<size_t>(index)];
  if (c.items.empty()) return;
  int lh = 15, cw = 7;
  form_metrics(&cw, &lh);
  // Clamping lets callers pass a target beyond either end: Down with nothing selected goes from -1
  // to 0, and PgDn near the end stops at the last item. Select is sent even when the row stays the
  // same.
  c.selected = std::clamp(to, 0, static_cast<int>(c.items.size()) - 1);
  keep_selection_shown(c, lh);
  call(r, FormEvent::Select, index, 0);
}

// The control's own handling of a key the procedure left alone.
void own_key(Running& r, int vk, const char* chars, int nchars) {
  Form& f = *r.form;
  if (f.controls.empty()) return;
  FormControl& c = f.controls[static_cast<size_t>(f.focus)];
  // Tab moves the focus from any kind of control. Nothing here sets dirty, because on_key has
  // already gone through call, which did.
  if (vk == 9) {
    focus_next(f);
    return;
  }
  switch (c.kind) {
    case FormControl::Edit:
      if (vk == 8 && c.caret > 0) {
        // The caret steps back first and then the byte under it goes, so the caret ends where the
        // removed character stood.
        c.text.erase(--c.caret, 1);
      } else if (vk == 46 && c.caret < c.text.size()) {
        c.text.erase(c.caret, 1);
      } else if (vk == 37 && c.caret > 0) {
        --c.caret;
      } else if (vk == 39 && c.caret < c.text.size()) {
        ++c.caret;
      } else if (vk == 36) {
        c.caret = 0;
      } else if (vk == 35) {
        c.caret = c.text.size();
      } else if (vk != 13 && vk != 27 && vk != 8 && vk != 46) {
        for (int i = 0; i < nchars; ++i) {
          unsigned char ch = static_cast<unsigned char>(chars[i]);
          // XLookupString also returns control characters, such as byte 1 for Ctrl+A; they must
          // not enter the text. Bytes from 128 up pass as Latin-1.
          if (ch < 32 || ch == 127) continue;
          // The limit counts bytes and applies to typing alone: a text that was longer from the
          // start is kept, but takes nothing more.
          if (c.max_length && c.text.size() >= c.max_length) break;
          c.text.insert(c.caret++, 1, static_cast<char>(ch));
        }
      }
      break;
    case FormControl::Button:
      if (vk == 13 || vk == 32) call(r, FormEvent::Click, f.focus, 0);
      break;
    case FormControl::List: {
      int lh = 15, cw = 7;
      form_metrics(&cw, &lh);
      int page = visible_rows(c, lh);
      if (vk == 38) list_move(r, f.focus, c.selected - 1);
      else if (vk == 40) list_move(r, f.focus, c.selected + 1);
      else if (vk == 33) list_move(r, f.focus, c.selected - page);
      else if (vk == 34) list_move(r, f.focus, c.selected + page);
      else if (vk == 36) list_move(r, f.focus, 0);
      else if (vk == 35) list_move(r, f.focus, static_cast<int>(c.items.size()) - 1);
      else if (vk == 13 && c.selected >= 0) call(r, FormEvent::Activate, f.focus, 0);
      break;
    }
    case FormControl::Label: break;
  }
}

void on_key(Running& r, XKeyEvent& key) {
  char chars[16];
  KeySym sym = 0;
  int n = XLookupString(&key, chars, sizeof chars, &sym, nullptr);
  int vk = virtual_key(sym);
  Form& f = *r.form;
  // Alt with a printable character goes to the procedure as SysChar, lower-cased, so Alt+Shift+Y
  // arrives as 'y'. The return keeps that character out of a focused edit line, whatever the
  // procedure answers.
  if ((key.state & Mod1Mask) && n == 1 && chars[0] > 32) {
    char ch = chars[0];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    call(r, FormEvent::SysChar, f.focus, ch);
    return;
  }
  // A modifier pressed alone has neither code nor character and is dropped. A full stop has code 0
  // but one character, so the procedure sees key 0 and an edit line still receives the character.
  if (vk == 0 && n == 0) return;
  if (call(r, FormEvent::Key, f.focus, vk)) return;
  own_key(r, vk, chars, n);
}

void on_button(Running& r, XButtonEvent& b) {
  if (b.button != Button1) return;
  Form& f = *r.form;
  for (size_t i = 0; i < f.controls.size(); ++i) {
    FormControl& c = f.controls[i];
    // The right and bottom edges are exclusive and labels let the click through. Where controls
    // overlap, the earlier one in the list wins.
    if (!focusable(c) || b.x < c.x || b.x >= c.x + c.width || b.y < c.y || b.y >= c.y + c.height) continue;
    int index = static_cast<int>(i);
    f.focus = index;
    r.dirty = true;
    if (c.kind == FormControl::Button) {
      call(r, FormEvent::Click, index, 0);
    } else if (c.kind == FormControl::Edit) {
      c.caret = c.text.size();
    } else {
      int lh = 15, cw = 7;
      form_metrics(&cw, &lh);
      // With first at 3 and lines of 15, a click 40 pixels below the list's top gives 3 + 38 / 15
      // = row 5. A click below the last item moves the focus but leaves the selection.
      int row = c.first + (b.y - c.y - 2) / lh;
      if (row >= static_cast<int>(c.items.size())) return;
      // Server timestamps in milliseconds decide the double click, so a delay in pumping does not
      // spoil it. The initial row of -1 keeps a first click near time 0 from counting as the
      // second.
      bool twice = row == r.last_click_row && b.time - r.last_click < 400;
      r.last_click = b.time;
      r.last_click_row = row;
      list_move(r, index, row);
      // Select has already been sent by list_move, so the procedure finds the row selected when
      // Activate arrives.
      if (twice) call(r, FormEvent::Activate, index, 0);
    }
    return;
  }
}

void on_form_event(Running& r, XEvent& ev) {
  Display* dpy = conn().dpy;
  switch (ev.type) {
    case Expose: r.dirty = true; break;
    // X refuses the input focus to a window that is not viewable, so the request waits until the
    // window has been mapped.
    case MapNotify: XSetInputFocus(dpy, r.win, RevertToParent, CurrentTime); break;
    case KeyPress: on_key(r, ev.xkey); break;
    case ButtonPress: on_button(r, ev.xbutton); break;
    case ClientMessage:
      // A procedure that answers true to Close keeps the form open, unless it sets done itself.
      if (static_cast<Atom>(ev.xclient.data.l[0]) == xconn::atom("WM_DELETE_WINDOW") &&
          !call(r, FormEvent::Close, r.form->focus, 0))
        r.form->done = true;
      break;
    default: break;
  }
}

void set_title(Display* dpy, Window win, const std::string& title) {
  XStoreName(dpy, win, title.c_str());
  // The byte text as Latin-1, for the UTF-8 title that window managers show.
  std::string utf8 = xconn::latin1_to_utf8(title);
  XChangeProperty(dpy, win, xconn::atom("_NET_WM_NAME"), xconn::atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

}  // namespace

bool x_display_open() { return open_display() != nullptr; }

void x_pump() {
  // Reads the stored pointer instead of calling open_display, so pumping never opens a connection
  // by itself. XPending does not wait, and the loop ends once the queue is empty.
  Display* dpy = conn().dpy;
  if (!dpy) return;
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    xconn::dispatch(ev);
  }
}

bool screen_size(int* width, int* height) {
  Display* dpy = open_display();
  *width = dpy ? DisplayWidth(dpy, DefaultScreen(dpy)) : 0;
  *height = dpy ? DisplayHeight(dpy, DefaultScreen(dpy)) : 0;
  return dpy != nullptr;
}

int32_t monitor_count() {
  Display* dpy = xconn::display();
  if (!dpy) return 0;
  // RandR is looked up at run time: a server or system without it still
  // answers by its screens.
  using GetMonitors = void* (*)(Display*, Window, Bool, int*);
  using FreeMonitors = void (*)(void*);
  // The handle is looked up once and kept, including a null one when the library is absent.
  static void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
  int32_t count = 0;
  if (randr) {
    auto get = reinterpret_cast<GetMonitors>(dlsym(randr, "XRRGetMonitors"));
    auto release = reinterpret_cast<FreeMonitors>(dlsym(randr, "XRRFreeMonitors"));
    for (int s = 0; get && release && s < ScreenCount(dpy); ++s) {
      int n = 0;
      void* monitors = get(dpy, RootWindow(dpy, s), True, &n);
      if (monitors) release(monitors);
      // A screen that reports no monitors still counts as one: two screens reporting 2 and 0 give
      // 3. If either symbol is missing, the loop does not run and the screen count answers
      // instead.
      count += n > 0 ? n : 1;
    }
    if (count > 0) return count;
  }
  return ScreenCount(dpy);
}

// The advance of "M" stands for every character because the font is monospace. On failure the
// outputs are untouched, which the callers use by presetting them.
bool form_metrics(int* char_width, int* line_height) {
  Display* dpy = open_display();
  if (!dpy) return false;
  XftFont* font = dialog_font(dpy);
  if (!font) return false;
  XGlyphInfo ext{};
  XftTextExtents8(dpy, font, reinterpret_cast<const FcChar8*>("M"), 1, &ext);
  *char_width = std::max<int>(ext.xOff, 1);
  *line_height = font->ascent + font->descent + 2;
  return true;
}

bool form_run(Form& form, FormProc proc, void* context) {
  Display* dpy = open_display();
  // One form at a time: a procedure that calls form_run again gets false at once, since g_running
  // holds a single form.
  if (!dpy || form.width <= 0 || form.height <= 0 || g_running) return false;
  int screen = DefaultScreen(dpy);
  int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
  int x = form.x < 0 ? sw / 2 - form.width / 2 : form.x;
  int y = form.y < 0 ? sh / 2 - form.height / 2 : form.y;
  Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(form.width),
                                   static_cast<unsigned>(form.height), 1, BlackPixel(dpy, screen),
                                   WhitePixel(dpy, screen));
  if (!win) return false;
  XSizeHints hints{};
  hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
  hints.x = x, hints.y = y;
  // Equal minimum and maximum ask the window manager for a fixed size; control positions are plain
  // pixels and do not follow a resize.
  hints.min_width = hints.max_width = form.width;
  hints.min_height = hints.max_height = form.height;
  XSetWMNormalHints(dpy, win, &hints);
  XClassHint cls{const_cast<char*>("quelt-dialog"), const_cast<char*>("Quelt")};
  XSetClassHint(dpy, win, &cls);
  Atom del = xconn::atom("WM_DELETE_WINDOW");
  // With this protocol the close button arrives as a ClientMessage; without it, a window manager
  // may cut the whole connection.
  XSetWMProtocols(dpy, win, &del, 1);
  set_title(dpy, win, form.title);
  XSelectInput(dpy, win, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);

  Running r;
  r.form = &form;
  r.proc = proc;
  r.context = context;
  r.win = win;
  r.gc = XCreateGC(dpy, win, 0, nullptr);
  r.draw = XftDrawCreate(dpy, win, DefaultVisual(dpy, screen), DefaultColormap(dpy, screen));
  // A focus outside the list or on a label moves to the next focusable control, because own_key
  // indexes controls with it.
  if (form.focus < 0 || form.focus >= static_cast<int>(form.controls.size()) ||
      !focusable(form.controls[static_cast<size_t>(form.focus)]))
    focus_next(form);
  // Must be set before the first pump: dispatch compares against it, and the first Expose and
  // MapNotify would otherwise go to clipboard_event.
  g_running = &r;
  XMapRaised(dpy, win);
  XFlush(dpy);
  while (!form.done) {
    pump_events();
    // done is tested again because the pump may have ended the form; it then closes without
    // another paint or sleep.
    if (r.dirty && !form.done) paint(r);
    if (!form.done) usleep(5000);
  }
  // Cleared before the window goes, so a late event cannot reach r after this function returns.
  g_running = nullptr;
  XftDrawDestroy(r.draw);
  XFreeGC(dpy, r.gc);
  XDestroyWindow(dpy, win);
  XFlush(dpy);
  // Events still queued for the destroyed window go nowhere.
  XSync(dpy, False);
  return true;
}

namespace xconn {

Display* display() { return open_display(); }
Window utility_window() { return open_display() ? conn().utility : 0; }

Atom atom(const char* name) {
  Display* dpy = open_display();
  return dpy ? XInternAtom(dpy, name, False) : None;
}

// The window id decides: events of the running form's window go to the form, and everything else
// on this connection goes to the clipboard code.
void dispatch(XEvent& event) {
  if (g_running && event.xany.window == g_running->win) {
    on_form_event(*g_running, event);
    return;
  }
  clipboard_event(event);
}

std::string latin1_to_utf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // 0xE9 becomes 0xC0 | 3 = 0xC3, followed by 0x80 | 0x29 = 0xA9. Two bytes are enough for
      // every Latin-1 character.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Time server_time() {
  Display* dpy = open_display();
  if (!dpy) return CurrentTime;
  Window w = conn().utility;
  Atom prop = atom("QUELT_TIMESTAMP");
  // Appending zero bytes leaves the property's content alone but still produces a PropertyNotify,
  // which carries the server's time.
  XChangeProperty(dpy, w, prop, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent ev;
  // The server answers a property change at once; keep other events queued.
  for (int i = 0; i < 2000; ++i) {
    if (XCheckTypedWindowEvent(dpy, w, PropertyNotify, &ev)) {
      if (ev.xproperty.atom == prop) return ev.xproperty.time;
      // This event has already left the queue, so it is handed on here or the clipboard code would
      // miss it. After 2000 waits of half a millisecond, about a second, the function gives up and
      // returns CurrentTime.
      clipboard_event(ev);
      continue;
    }
    usleep(500);
  }
  return CurrentTime;
}

}  // namespace xconn
}  // namespace qplat
