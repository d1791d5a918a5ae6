// Windows on the X display: one connection per process, opened at the first
// need; window classes carry the window procedure that the event pump calls.
// Without a display every creation fails. A window destroyed by us or by
// the server stays known as dead, and every call on it does nothing; one
// destroyed by another client first gets Close.
#pragma once
#include <cstdint>
#include <string>

namespace qplat {

using WindowId = uint32_t;  // the X window; 0 is none

enum class WinMsg { Create, KeyDown, FocusLost, MouseMove, Paint, Close };
enum : uint32_t { kButtonLeft = 1, kButtonRight = 2 };

struct WinEvent {
  WinMsg msg = WinMsg::Create;
  int key = 0;           // KeyDown: 27 ESC, 32 SPACE, letters upper case, else 0
  int x = 0, y = 0;      // MouseMove: client pixels
  uint32_t buttons = 0;  // MouseMove: kButtonLeft | kButtonRight held
};

// Runs on the thread that pumps, only while it pumps (or inside
// window_create and window_show, which dispatch as they wait).
using WindowProc = void (*)(WindowId window, const WinEvent& event);

// False when the name is taken or empty.
bool window_class_register(const std::string& name, WindowProc proc);
// False for a name that is not registered. Windows of the class get no
// more events.
bool window_class_unregister(const std::string& name);

struct WindowSpec {
  std::string class_name;  // becomes both parts of WM_CLASS
  std::string title;
  int x = 0, y = 0, width = 1, height = 1;  // sizes above 32767 become 32767
  // Override-redirect with a one-pixel border: x, y, width and height are
  // its outer rectangle, the border included. When a screen-saver daemon
  // names its window (XSCREENSAVER_WINDOW), that window is drawn into
  // instead, at its own size and place; it is never mapped, moved, renamed,
  // embedded or destroyed here.
  bool fullscreen = false;
};

// Creates the window unmapped and sends it Create; 0 without a display, for
// an unknown class or when the server refuses.
WindowId window_create(const WindowSpec& spec);
// Maps the window and waits (at most 2 s, dispatching) until it is mapped
// and its first series of exposures is painted; a full-screen window is
// raised and takes the focus.
bool window_show(WindowId window);
bool window_destroy(WindowId window);
bool window_alive(WindowId window);
bool window_move(WindowId window, int x, int y);
// Inside and outside sizes (the outer one with the border).
bool window_client_size(WindowId window, int* width, int* height);
bool window_outer_size(WindowId window, int* width, int* height);
bool window_set_title(WindowId window, const std::string& title);
// Makes the window a child of another X window, at 0, 0 with the parent's
// inside size, shown.
bool window_embed(WindowId window, uint32_t parent);

// The default screen's rectangle; false without a display.
bool screen_rect(int* x, int* y, int* width, int* height);

// The pointer's display count, as one process-wide counter: below 0 our
// windows show an empty pointer. Answers the new count.
int cursor_show(bool show);

// One pending event dispatched: 0 none was pending, 1 dispatched, 2 it was
// a close request. pump_events (platform/system.h) dispatches them all.
int pump_one_event();

// What the drawing routines work on. The context is made with the window
// and filled by the drawing layer.
struct DrawContext;
struct WindowRecord {
  WindowId id = 0;
  std::string class_name;
  bool alive = false;
  bool fullscreen = false;
  bool adopted = false;  // the daemon's window, not ours
  bool mapped = false;
  bool painted = false;  // the first exposure series was handled
  DrawContext* draw = nullptr;
};
// Null for a window we never made.
WindowRecord* window_record(WindowId window);

}  // namespace qplat
