// Process-wide console shared by the program and the plug-in: a shadow
// screen of cells (byte and attribute) with a cursor, a window record and a
// title, shown on one of three backends:
//  - Terminal: standard escape sequences; bytes of 128 and above are code
//    page 437 and go out as UTF-8.
//  - Redirected: the bytes exactly as written, nothing else; screen queries
//    fail as they do for a handle that is not a console.
//  - Virtual: the shadow alone, with keys from a queue (tests).
// Coordinates are 0-based buffer cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qplat {

enum class ConsoleKind { Terminal, Redirected, Virtual };

// Picks the backend from standard output (terminal or redirected) unless a
// virtual console was requested before.
void console_open();
ConsoleKind console_kind();
// Tests: a fresh virtual console of width x height cells (screen, cursor,
// colours, window record, title and key queue all reset).
void console_use_virtual(int width, int height);

// The one output path: bytes go out in order with colour changes. Buffered;
// flushed before input is read, when the buffer fills, and at exit.
void console_write(const char* bytes, size_t n);
void console_flush();
// Standard error, in order with the console output before it; false when
// the write failed.
bool console_write_error(const char* bytes, size_t n);
// True once a write of console output to standard output has failed.
bool console_output_failed();
// Tests: sees every console_write call (nullptr to stop).
void console_set_tap(void (*tap)(const char* bytes, size_t n));

// 8-bit text attribute: low nibble foreground, high nibble background,
// bits blue=1 green=2 red=4 intensity=8.
void console_set_attr(uint8_t attr);
uint8_t console_attr();

// ---- existence and handles ------------------------------------------------
// A freed console comes back on the next output or allocation.
bool console_alloc();  // true when a console was created (none existed)
void console_free();
bool console_exists();
// Handles: 0 none yet, -1 invalid, else the descriptor + 1.
using ConsoleHandle = intptr_t;
constexpr ConsoleHandle kInvalidHandle = -1;
// which: 0 input, 1 output, 2 error.
ConsoleHandle console_handle(int which);
// The console window's id, 0 while no console exists.
uintptr_t console_window();

// ---- screen ----------------------------------------------------------------
struct ConsoleInfo {
  int buffer_width = 0, buffer_height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // visible window, inclusive
  int cursor_x = 0, cursor_y = 0;
  uint8_t attr = 7;
  int max_width = 0, max_height = 0;  // largest window the console allows
};
// False where there is no screen to ask (redirected output).
bool console_info(ConsoleInfo* info);
bool console_set_cursor(int x, int y);
bool console_cursor_shape(bool* visible, int* size);
bool console_set_cursor_shape(bool visible, int size);
// Fills n cells from (x, y) onwards, row after row; ch < 0 keeps the
// characters, attr < 0 the attributes. Answers the cells filled.
int console_fill(int x, int y, int n, int ch, int attr);
// Moves the cells of the inclusive rectangle so that its top left lands on
// (dx, dy); cells of the source that the destination does not cover get the
// fill. False for a rectangle outside the buffer.
bool console_scroll(int left, int top, int right, int bottom, int dx, int dy, char fill, uint8_t attr);
// Reads or writes n cells from (x, y) onwards; answers how many.
int console_read_chars(int x, int y, char* out, int n);
int console_read_attrs(int x, int y, uint16_t* out, int n);
int console_write_attrs(int x, int y, const uint16_t* attrs, int n);
// Fail when the buffer would be smaller than the window, or the window
// larger than the buffer or the largest window.
bool console_set_buffer_size(int width, int height);
bool console_set_window(int left, int top, int right, int bottom);

// ---- title and window -----------------------------------------------------
bool console_set_title(const std::string& title);
std::string console_title();

enum class ShowCmd { Hide, Show, Restore, Minimise, Maximise };
struct ConsoleWindowState {
  bool visible = true;
  bool minimised = false, maximised = false;
  bool focused = true;
  bool fullscreen = false;
  bool hscroll = true, vscroll = true;
  uint32_t style = 0x00CF0000;  // caption, system menu, sizing frame, boxes
  int x = 0, y = 0, width = 0, height = 0;  // pixels
};
// Answers 1 when the window was visible before, 0 without a window.
int console_window_show(ShowCmd cmd);
ConsoleWindowState console_window_state();
bool console_window_focus();
bool console_window_move(int x, int y, int width, int height);
bool console_window_set_style(uint32_t style);
bool console_window_scrollbars(bool show);
bool console_set_display_mode(bool fullscreen);
// The desktop the window lies on, in pixels; the window layer sets it when
// it knows the display.
void console_desktop_size(int* width, int* height);
void console_set_desktop_size(int width, int height);

// ---- keys -----------------------------------------------------------------
// Keys answer the Windows console codes: printable bytes as themselves,
// Enter 13, Backspace 8, Tab 9, ESC 27, Ctrl-letters 1..26; cursor keys
// two codes, 224 then 72 up / 80 down / 77 right / 75 left (71 Home, 79 End,
// 73 PgUp, 81 PgDn, 82 Ins, 83 Del); F1..F10 0 then 59..68, F11 and F12
// 224 then 133 and 134. The terminal is in raw mode only while keys are
// read or polled, and restored on every exit and on signals.
constexpr int kKeyEnd = -1;  // end of input: answered at once, every time
int console_read_key();
// True when a key can be read at once, and at the end of input.
bool console_key_waiting();
// True when the last key read was the first code of a two-code key (a lone
// 224 is the character alpha of code page 437, a lone 0 a NUL).
bool console_second_code_due();
// Drops the keys typed ahead on a terminal and any second code still due.
void console_discard_keys();
// Virtual console: bytes as a terminal would send them.
void console_push_keys(const char* bytes, size_t n);

// Code page 437 byte of 32 and above for a Unicode code point (0 when it
// has none), and the glyph of a byte as the console shows it (control
// bytes have pictures too).
uint8_t cp437_from_unicode(uint32_t cp);
uint32_t cp437_to_unicode(uint8_t b);

}  // namespace qplat
