// The console's screen side: backends, the shadow screen, output, screen
// queries and edits, the title and the window record.
//
// On a terminal the shadow is the truth and the terminal is drawn from it:
// text goes out as written while the terminal's cursor is where the shadow's
// is, and cursor moves, fills and scrolls go out as escape sequences. The
// terminal's cursor is tracked in window coordinates so that only the
// sequences needed are sent.
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console_detail.h"

namespace qplat {
namespace {

constexpr int kCellWidth = 8, kCellHeight = 16;  // pixels of one cell
// Output gathers up to this many bytes before console_write sends it; an explicit flush or the
// exit hook sends a smaller rest.
constexpr size_t kFlushAt = 8192;
// Limits the product as well as the sides: 32766 columns by 512 rows (16,776,192 cells) pass, 513
// rows do not.
constexpr int64_t kMaxCells = int64_t{1} << 24;
constexpr int kMaxSide = 32766;  // columns or rows the console refuses beyond
constexpr uintptr_t kWindowId = 0x10001;

struct Console {
  bool open = false;
  bool exists = true;
  ConsoleKind kind = ConsoleKind::Redirected;
  uint8_t attr = 7;
  std::string pending;  // output gathered until the next flush
  void (*tap)(const char*, size_t) = nullptr;

  // Shadow screen: buffer cells, visible window (inclusive), cursor.
  int bw = 0, bh = 0;
  // Characters and attributes, row by row, both of bw * bh entries; one index from cell() serves
  // both.
  std::vector<uint8_t> ch, at;
  int left = 0, top = 0, right = -1, bottom = -1;
  int cx = 0, cy = 0;
  int maxw = 0, maxh = 0;
  bool cursor_visible = true;
  int cursor_size = 25;

  std::string title;
  ConsoleWindowState win;
  int desk_w = 1920, desk_h = 1080;

  // Terminal side: its cursor in window coordinates (-1 unknown; a column
  // equal to the window width is the pending wrap after the last column),
  // the attribute it draws with (-1 unknown), and whether the cursor
  // position was learned from the terminal.
  int tx = 0, ty = 0;
  // Starts at 7, the attribute draw_attr expresses as a plain reset, so default text needs no
  // colour sequence.
  int drawn_attr = 7;
  bool synced = false;
};

Console& con() {
  static Console c;
  return c;
}

volatile sig_atomic_t g_resized = 0;
// The handler only sets a flag, since little may be done inside a signal handler; check_resize
// reads the new size later.
void on_winch(int) { g_resized = 1; }

bool shadowed(const Console& c) { return c.kind != ConsoleKind::Redirected; }
bool terminal(const Console& c) { return c.kind == ConsoleKind::Terminal; }
int win_w(const Console& c) { return c.right - c.left + 1; }
int win_h(const Console& c) { return c.bottom - c.top + 1; }
bool in_window(const Console& c, int x, int y) {
  return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}
// The cast makes the multiplication run in size_t. The index counts in buffer coordinates, not
// window ones.
size_t cell(const Console& c, int x, int y) { return static_cast<size_t>(y) * c.bw + x; }

void emit(const char* s, size_t n) { con().pending.append(s, n); }
void emit(const char* s) { emit(s, std::strlen(s)); }

// The Windows colour bits are blue=1 green=2 red=4; ANSI wants red=1 blue=4.
int ansi_colour(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

void draw_attr(uint8_t attr) {
  Console& c = con();
  if (c.drawn_attr == attr) return;
  c.drawn_attr = attr;
  char seq[40];
  int n;
  // Each sequence starts with a reset, so it does not depend on the colours before it. Example:
  // 0x1E has low bits 14, bright plus colour 6, giving 90 + 3, and high bits 1, giving 40 + 4:
  // "0;93;44".
  if (attr == 7)
    n = std::snprintf(seq, sizeof seq, "\x1b[0m");
  else
    n = std::snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", (attr & 8 ? 90 : 30) + ansi_colour(attr & 7),
                      (attr & 0x80 ? 100 : 40) + ansi_colour((attr >> 4) & 7));
  emit(seq, static_cast<size_t>(n));
}

// Three bytes are the longest form written, so the code point must be below 0x10000. Example:
// 0x2588 becomes E2 96 88.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void draw_glyph(uint8_t b) {
  Console& c = con();
  if (b >= 32 && b < 127)
    c.pending += static_cast<char>(b);
  else
    append_utf8(c.pending, cp437_to_unicode(b));
}

// The terminal counts from 1 and takes the row first, so window position (0, 0) goes out as "1;1".
// Recording the position here is what lets later calls skip moves that are not needed.
void term_goto(int wx, int wy) {
  Console& c = con();
  char seq[32];
  int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", wy + 1, wx + 1);
  emit(seq, static_cast<size_t>(n));
  c.tx = wx;
  c.ty = wy;
}

// Draws the cells of a buffer rectangle that lie in the window.
void render(int x0, int y0, int x1, int y1) {
  Console& c = con();
  if (!terminal(c)) return;
  x0 = std::max(x0, c.left), y0 = std::max(y0, c.top);
  x1 = std::min(x1, c.right), y1 = std::min(y1, c.bottom);
  // The x0 <= x1 test covers a rectangle that lies wholly beside the window: clipping leaves it
  // without columns, and no cursor move is sent.
  for (int y = y0; y <= y1 && x0 <= x1; ++y) {
    term_goto(x0 - c.left, y - c.top);
    for (int x = x0; x <= x1; ++x) {
      draw_attr(c.at[cell(c, x, y)]);
      draw_glyph(c.ch[cell(c, x, y)]);
    }
    // A row drawn to the window's edge leaves tx equal to the width, such as 80 for columns 0 to
    // 79. No real column matches that, so the next sync_cursor sends an explicit move.
    c.tx = x1 - c.left + 1;
  }
}

void render_window() {
  Console& c = con();
  render(c.left, c.top, c.right, c.bottom);
}

void sync_cursor() {
  Console& c = con();
  // A cursor outside the window has no place on the terminal, whose own cursor then stays where it
  // is.
  if (!terminal(c) || !in_window(c, c.cx, c.cy)) return;
  if (c.tx != c.cx - c.left || c.ty != c.cy - c.top) term_goto(c.cx - c.left, c.cy - c.top);
}

// Moves the window the least that shows the cursor.
void follow_cursor() {
  Console& c = con();
  if (!shadowed(c) || in_window(c, c.cx, c.cy)) return;
  int dx = c.cx < c.left ? c.cx - c.left : c.cx > c.right ? c.cx - c.right : 0;
  // Example: with rows 0 to 24 visible and the cursor on row 30, dy is 6 and the window becomes
  // rows 6 to 30. Both edges move by the same amount, so its size is kept.
  int dy = c.cy < c.top ? c.cy - c.top : c.cy > c.bottom ? c.cy - c.bottom : 0;
  c.left += dx, c.right += dx, c.top += dy, c.bottom += dy;
  render_window();
}

void window_pixels(Console& c) {
  c.win.width = win_w(c) * kCellWidth;
  c.win.height = win_h(c) * kCellHeight;
}

// Resizes the buffer, keeping what fits at the top left.
void reshape(int w, int h) {
  Console& c = con();
  // Cells gained by growing are blanks with attribute 7, whatever the current attribute is.
  std::vector<uint8_t> ch(static_cast<size_t>(w) * h, ' '), at(static_cast<size_t>(w) * h, 7);
  for (int y = 0; y < std::min(h, c.bh); ++y)
    for (int x = 0; x < std::min(w, c.bw); ++x) {
      ch[static_cast<size_t>(y) * w + x] = c.ch[cell(c, x, y)];
      at[static_cast<size_t>(y) * w + x] = c.at[cell(c, x, y)];
    }
  c.ch.swap(ch);
  c.at.swap(at);
  // The copy above finds old cells through cell(), which uses the old width, so the new size may
  // be stored only now.
  c.bw = w, c.bh = h;
  c.cx = std::min(c.cx, w - 1), c.cy = std::min(c.cy, h - 1);
  // The window stays inside the buffer.
  int ww = std::min(win_w(c), w), wh = std::min(win_h(c), h);
  // Example: columns 40 to 79 are visible and the buffer shrinks to 60 columns. The window keeps
  // its 40 columns, left becomes 20 and right 59.
  c.left = std::min(c.left, w - ww), c.top = std::min(c.top, h - wh);
  c.right = c.left + ww - 1, c.bottom = c.top + wh - 1;
}

void shadow_reset(int w, int h) {
  Console& c = con();
  // With a size of zero, reshape finds no old cells to copy and the screen starts blank.
  c.bw = c.bh = 0;
  c.ch.clear();
  c.at.clear();
  c.left = c.top = 0;
  // Must be set before reshape, which can shrink the window but not enlarge it.
  c.right = w - 1, c.bottom = h - 1;
  c.cx = c.cy = 0;
  reshape(w, h);
  c.tx = c.ty = 0;
  window_pixels(c);
}

void terminal_size(int* w, int* h) {
  struct winsize ws {};
  // A terminal may report success with a size of zero; that counts as unknown too and gives 80 by
  // 25.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    *w = ws.ws_col, *h = ws.ws_row;
  } else {
    *w = 80, *h = 25;
  }
}

void take_terminal_size() {
  Console& c = con();
  int w, h;
  terminal_size(&w, &h);
  c.maxw = w, c.maxh = h;
  reshape(w, h);
  // Reshape would leave a smaller window as it was after the terminal grew, so the window is
  // spread over the whole buffer here.
  c.left = c.top = 0, c.right = w - 1, c.bottom = h - 1;
  window_pixels(c);
  // The terminal reflowed its text: assume its cursor is where ours is.
  c.tx = c.cx, c.ty = c.cy;
  // Since that is only an assumption, the next console_info asks the terminal for the real
  // position.
  c.synced = false;
}

void check_resize() {
  if (!g_resized) return;
  // Cleared before the size is read, so that a resize arriving in between sets the flag again and
  // is not lost.
  g_resized = 0;
  if (terminal(con())) take_terminal_size();
}

// The visible text moved up one row under the cursor on the bottom row.
void scrolled_view() {
  Console& c = con();
  if (!terminal(c)) return;
  // A line feed scrolls the terminal only from its own last row, so the window must cover the full
  // height and the cursor must be on the window's bottom row. In other cases the window is redrawn
  // from the shadow.
  if (win_h(c) >= c.maxh && c.left == 0 && c.cy == c.bottom) {
    // The terminal scrolls the same way when it moves past its last row.
    if (c.ty != win_h(c) - 1 || c.tx < 0) term_goto(0, win_h(c) - 1);
    // Many terminals fill the row that scrolls in with the current background, so the colour has
    // to go out before the line feed.
    draw_attr(c.attr);
    emit("\r\n");
    c.tx = 0;
  } else {
    render_window();
  }
}

// Line feed of the console: the next row at its start; past the last row
// the buffer scrolls up and the new row takes the current attribute.
void newline() {
  Console& c = con();
  // Taken before the cursor moves: it is compared below with the row the terminal's cursor is
  // still on.
  int row = c.cy - c.top;
  c.cx = 0;
  if (c.cy + 1 < c.bh) {
    ++c.cy;
    if (c.cy > c.bottom) {
      ++c.top, ++c.bottom;
      // CR and LF are sent only if the terminal stands on the row being left. Otherwise nothing
      // goes out, and the next character or sync_cursor moves it explicitly. CR also resolves a
      // pending wrap.
      scrolled_view();
    } else if (terminal(c) && c.tx >= 0 && c.ty == row && c.left == 0) {
      emit("\r\n");
      c.tx = 0, c.ty = row + 1;
    }
    return;
  }
  size_t w = static_cast<size_t>(c.bw);
  // Source and destination overlap by all rows but one, which memmove allows and memcpy does not.
  std::memmove(c.ch.data(), c.ch.data() + w, c.ch.size() - w);
  std::memmove(c.at.data(), c.at.data() + w, c.at.size() - w);
  std::memset(c.ch.data() + c.ch.size() - w, ' ', w);
  std::memset(c.at.data() + c.at.size() - w, c.attr, w);
  // A window resting on the last row sees its text move up by one, which a terminal scroll can
  // reproduce; any other window is redrawn.
  if (c.bottom == c.bh - 1)
    scrolled_view();
  else
    render_window();
}

// One byte through the console's output processing.
void put(uint8_t b) {
  Console& c = con();
  bool term = terminal(c);
  switch (b) {
    case '\r':
      c.cx = 0;
      // The terminal's own CR fits only when it is on the same row and the window starts at buffer
      // column 0; otherwise a later explicit move puts it right.
      if (term && c.tx >= 0 && c.ty == c.cy - c.top && c.left == 0) {
        emit("\r");
        c.tx = 0;
      }
      return;
    case '\n':
      newline();
      return;
    case '\b':
      if (c.cx > 0) --c.cx;
      // A pending wrap is excluded by tx < win_w: the terminal then still stands on its last
      // column, and a backspace would land one column further left than tracked.
      if (term && c.tx > 0 && c.tx < win_w(c) && c.tx == c.cx + 1 - c.left && c.ty == c.cy - c.top) {
        emit("\b");
        --c.tx;
      }
      return;
    case '\a':
      if (term) emit("\a");
      return;
    case '\t':
      // A tab moves the cursor without writing cells. Column 5 goes to 8, column 8 to 16, and in
      // an 80-column buffer column 79 stays at 79.
      c.cx = std::min((c.cx / 8 + 1) * 8, c.bw - 1);
      return;
    default:
      break;
  }
  c.ch[cell(c, c.cx, c.cy)] = b;
  c.at[cell(c, c.cx, c.cy)] = c.attr;
  if (term && in_window(c, c.cx, c.cy)) {
    // After a run of plain characters both positions agree and no sequence is sent; tabs, window
    // moves and wraps are where they differ.
    if (c.tx != c.cx - c.left || c.ty != c.cy - c.top) term_goto(c.cx - c.left, c.cy - c.top);
    draw_attr(c.attr);
    draw_glyph(b);
    ++c.tx;
  }
  // Wrapping follows the buffer's width, not the window's, and happens as soon as the last column
  // is written.
  if (++c.cx >= c.bw) newline();
}

// Gives the terminal back with default colours and a visible cursor, then sends what is still
// pending.
void at_exit() {
  Console& c = con();
  if (terminal(c)) {
    if (c.drawn_attr != 7) emit("\x1b[0m");
    if (!c.cursor_visible) emit("\x1b[?25h");
  }
  console_flush();
}

bool write_all(int fd, const char* p, size_t n) {
  // A write may take only part of the bytes, so the loop goes on with the rest. An interrupted
  // call is repeated; a result of zero counts as failure, which keeps the loop from running
  // forever.
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= static_cast<size_t>(w);
  }
  return true;
}

// Set by the first write to standard output that failed: a closed or broken
// output stays broken.
bool g_output_failed = false;

void default_window(Console& c) {
  c.win = ConsoleWindowState{};
  window_pixels(c);
}

}  // namespace

namespace detail {

void flush_output() {
  Console& c = con();
  if (!c.pending.empty() && !write_all(STDOUT_FILENO, c.pending.data(), c.pending.size())) g_output_failed = true;
  // Cleared after a failed write as well, so output to a broken stream does not pile up in memory.
  c.pending.clear();
}

}  // namespace detail

void console_open() {
  Console& c = con();
  if (c.open) return;
  c.open = true;
  // A reader that went away makes writes fail instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  // A kind set to Virtual beforehand is kept; only otherwise does standard output decide between
  // terminal and redirected.
  if (c.kind != ConsoleKind::Virtual)
    c.kind = isatty(STDOUT_FILENO) ? ConsoleKind::Terminal : ConsoleKind::Redirected;
  if (c.kind == ConsoleKind::Terminal) {
    take_terminal_size();
    c.tx = c.ty = 0;
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    // Lets system calls that can be restarted continue after a resize signal instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
  } else if (c.kind == ConsoleKind::Redirected) {
    // Without a shadow there are no window edges to measure, so the record gets the size of 80 by
    // 25 cells: 640 by 400 pixels.
    c.win.width = 80 * kCellWidth, c.win.height = 25 * kCellHeight;
  }
  std::atexit(at_exit);
}

ConsoleKind console_kind() {
  console_open();
  return con().kind;
}

void console_use_virtual(int width, int height) {
  Console& c = con();
  // Set before console_open, which then neither examines standard output nor installs the resize
  // handler on its first run.
  c.kind = ConsoleKind::Virtual;
  console_open();
  // The largest size allowed, 4096 by 4096, is exactly kMaxCells.
  width = std::clamp(width, 1, 4096), height = std::clamp(height, 1, 4096);
  c.pending.clear();
  c.exists = true;
  c.attr = 7;
  c.cursor_visible = true;
  c.cursor_size = 25;
  c.title.clear();
  shadow_reset(width, height);
  // The largest window is what fits the desktop, at the defaults 1920 / 8 = 240 columns and 1080 /
  // 16 = 67 rows, but never less than the size asked for.
  c.maxw = std::max(width, c.desk_w / kCellWidth);
  c.maxh = std::max(height, c.desk_h / kCellHeight);
  default_window(c);
  detail::reset_keys();
}

void console_write(const char* bytes, size_t n) {
  console_open();
  if (!bytes || !n) return;
  Console& c = con();
  // The tap gets the caller's raw bytes, before control characters are processed and for every
  // console kind.
  if (c.tap) c.tap(bytes, n);
  if (detail::raw_lingering) detail::end_lingering_raw();
  if (!c.exists) console_alloc();  // output brings a freed console back
  if (shadowed(c)) {
    // A resize is taken first because it can change the window and clamp the cursor, on which
    // follow_cursor and put rely.
    check_resize();
    follow_cursor();
    for (size_t i = 0; i < n; ++i) put(static_cast<uint8_t>(bytes[i]));
    sync_cursor();
  } else {
    c.pending.append(bytes, n);
  }
  // For a virtual console the shadow is the whole result, so gathered bytes are dropped. The other
  // kinds write once enough has gathered.
  if (c.kind == ConsoleKind::Virtual)
    c.pending.clear();
  else if (c.pending.size() >= kFlushAt)
    detail::flush_output();
}

void console_flush() {
  if (detail::raw_lingering) detail::end_lingering_raw();
  detail::flush_output();
}

bool console_write_error(const char* bytes, size_t n) {
  // Standard output is sent first, so that where both streams share a destination the text appears
  // in the order it was written.
  console_flush();
  return !bytes || !n || write_all(STDERR_FILENO, bytes, n);
}

bool console_output_failed() { return g_output_failed; }

void console_set_tap(void (*tap)(const char*, size_t)) { con().tap = tap; }

void console_set_attr(uint8_t attr) {
  console_open();
  con().attr = attr;  // drawn with the next cell that shows it
}

uint8_t console_attr() { return con().attr; }

// ---- existence and handles ----

bool console_alloc() {
  console_open();
  Console& c = con();
  if (c.exists) return false;
  c.exists = true;
  default_window(c);
  return true;
}

void console_free() {
  console_flush();
  con().exists = false;
}

bool console_exists() { return con().exists; }

ConsoleHandle console_handle(int which) {
  console_open();
  if (which < 0 || which > 2) return kInvalidHandle;
  if (con().kind == ConsoleKind::Virtual) return which + 1;
  // Handles are the stream numbers plus one, so 0, 1 and 2 become 1, 2 and 3. F_GETFD fails for a
  // descriptor that is not open, which gives the invalid handle.
  return fcntl(which, F_GETFD) != -1 ? which + 1 : kInvalidHandle;
}

uintptr_t console_window() { return con().exists ? kWindowId : 0; }

// ---- screen ----

bool console_info(ConsoleInfo* info) {
  console_open();
  Console& c = con();
  if (!info || !shadowed(c)) return false;
  check_resize();
  if (terminal(c) && !c.synced) {
    // Set before the query, so a terminal that does not answer is asked once and not on every
    // call; the assumed position then stands.
    c.synced = true;
    int x, y;
    if (detail::query_terminal_cursor(&x, &y)) {
      c.cx = std::clamp(c.left + x, 0, c.bw - 1);
      c.cy = std::clamp(c.top + y, 0, c.bh - 1);
      c.tx = c.cx - c.left, c.ty = c.cy - c.top;
    }
  }
  info->buffer_width = c.bw, info->buffer_height = c.bh;
  info->left = c.left, info->top = c.top, info->right = c.right, info->bottom = c.bottom;
  info->cursor_x = c.cx, info->cursor_y = c.cy;
  info->attr = c.attr;
  info->max_width = c.maxw, info->max_height = c.maxh;
  return true;
}

bool console_set_cursor(int x, int y) {
  console_open();
  Console& c = con();
  if (!shadowed(c) || x < 0 || y < 0 || x >= c.bw || y >= c.bh) return false;
  c.cx = x, c.cy = y;
  follow_cursor();
  sync_cursor();
  return true;
}

bool console_cursor_shape(bool* visible, int* size) {
  console_open();
  Console& c = con();
  if (!shadowed(c)) return false;
  if (visible) *visible = c.cursor_visible;
  if (size) *size = c.cursor_size;
  return true;
}

bool console_set_cursor_shape(bool visible, int size) {
  console_open();
  Console& c = con();
  if (!shadowed(c) || size < 1 || size > 100) return false;
  // Only a change of visibility reaches the terminal; the size is just recorded for
  // console_cursor_shape.
  if (terminal(c) && visible != c.cursor_visible) emit(visible ? "\x1b[?25h" : "\x1b[?25l");
  c.cursor_visible = visible;
  c.cursor_size = size;
  return true;
}

int console_fill(int x, int y, int n, int ch, int attr) {
  console_open();
  Console& c = con();
  if (!shadowed(c) || x < 0 || y < 0 || x >= c.bw || y >= c.bh || n < 1) return 0;
  size_t from = cell(c, x, y);
  // The run continues over row ends and is cut at the end of the buffer. A negative ch or attr
  // leaves that half of the cells as it is.
  size_t count = std::min(static_cast<size_t>(n), c.ch.size() - from);
  if (ch >= 0) std::memset(c.ch.data() + from, ch, count);
  if (attr >= 0) std::memset(c.at.data() + from, attr, count);
  if (terminal(c)) {
    size_t first = cell(c, c.left, c.top), last = cell(c, c.right, c.bottom);
    // Clearing the screen replaces a redraw only if blanks with a known attribute cover the window
    // from first to last cell and the window is as wide as the buffer.
    if (ch == ' ' && attr >= 0 && from <= first && from + count > last && win_w(c) == c.bw) {
      draw_attr(static_cast<uint8_t>(attr));
      emit("\x1b[2J");  // erases with the background just drawn
    } else {
      // Full rows are redrawn because the run may wrap. Example: 20 cells from column 70 of row 2
      // at width 80 end at index 249, so rows 2 and 3 are drawn.
      int lastrow = static_cast<int>((from + count - 1) / static_cast<size_t>(c.bw));
      render(0, y, c.bw - 1, lastrow);
    }
    sync_cursor();
  }
  return static_cast<int>(count);
}

bool console_scroll(int left, int top, int right, int bottom, int dx, int dy, char fill, uint8_t attr) {
  console_open();
  Console& c = con();
  if (!shadowed(c)) return false;
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, c.bw - 1), bottom = std::min(bottom, c.bh - 1);
  if (left > right || top > bottom) return false;
  int w = right - left + 1, h = bottom - top + 1;
  // The block is copied out first because source and destination may overlap. The source is filled
  // before the copy is put back, so moved text wins over the fill where they meet.
  std::vector<uint8_t> ch(static_cast<size_t>(w) * h), at(ch.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t k = cell(c, left + x, top + y);
      ch[static_cast<size_t>(y) * w + x] = c.ch[k];
      at[static_cast<size_t>(y) * w + x] = c.at[k];
      c.ch[k] = static_cast<uint8_t>(fill);
      c.at[k] = attr;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // dx and dy are the buffer position of the block's new top left corner, not a distance.
      // Cells that would land outside the buffer are dropped.
      int tx = dx + x, ty = dy + y;
      if (tx < 0 || ty < 0 || tx >= c.bw || ty >= c.bh) continue;
      c.ch[cell(c, tx, ty)] = ch[static_cast<size_t>(y) * w + x];
      c.at[cell(c, tx, ty)] = at[static_cast<size_t>(y) * w + x];
    }
  if (terminal(c)) {
    // One rectangle around both the old and the new place, so the filled and the moved cells are
    // redrawn together.
    render(std::min(left, dx), std::min(top, dy), std::max(right, dx + w - 1), std::max(bottom, dy + h - 1));
    sync_cursor();
  }
  return true;
}

namespace {

// Cells from (x, y) to the end of the buffer, at most n; 0 outside it.
size_t span(const Console& c, int x, int y, int n) {
  // The later subtraction relies on this check: a start inside the buffer keeps the cell index
  // below the buffer's size.
  if (!shadowed(c) || x < 0 || y < 0 || x >= c.bw || y >= c.bh || n < 1) return 0;
  return std::min(static_cast<size_t>(n), c.ch.size() - cell(c, x, y));
}

}  // namespace

int console_read_chars(int x, int y, char* out, int n) {
  console_open();
  Console& c = con();
  size_t count = out ? span(c, x, y, n) : 0;
  if (count) std::memcpy(out, c.ch.data() + cell(c, x, y), count);
  return static_cast<int>(count);
}

int console_read_attrs(int x, int y, uint16_t* out, int n) {
  console_open();
  Console& c = con();
  size_t count = out ? span(c, x, y, n) : 0;
  for (size_t i = 0; i < count; ++i) out[i] = c.at[cell(c, x, y) + i];
  return static_cast<int>(count);
}

int console_write_attrs(int x, int y, const uint16_t* attrs, int n) {
  console_open();
  Console& c = con();
  size_t count = attrs ? span(c, x, y, n) : 0;
  if (!count) return 0;
  // Only the low byte of each attribute is kept, since a shadow cell has eight attribute bits.
  for (size_t i = 0; i < count; ++i) c.at[cell(c, x, y) + i] = static_cast<uint8_t>(attrs[i]);
  if (terminal(c)) {
    render(0, y, c.bw - 1, static_cast<int>((cell(c, x, y) + count - 1) / static_cast<size_t>(c.bw)));
    sync_cursor();
  }
  return static_cast<int>(count);
}

bool console_set_buffer_size(int width, int height) {
  console_open();
  Console& c = con();
  // The buffer may not become smaller than the window, so a caller that wants less must shrink the
  // window first. The product is taken in 64 bits.
  if (!shadowed(c) || width < win_w(c) || height < win_h(c) || width > kMaxSide || height > kMaxSide ||
      static_cast<int64_t>(width) * height > kMaxCells)
    return false;
  reshape(width, height);
  if (terminal(c)) {
    render_window();
    sync_cursor();
  }
  return true;
}

bool console_set_window(int left, int top, int right, int bottom) {
  console_open();
  Console& c = con();
  // All four edges are inclusive, hence the + 1 in the size limits. A refused window changes
  // nothing.
  if (!shadowed(c) || left < 0 || top < 0 || right < left || bottom < top || right >= c.bw ||
      bottom >= c.bh || right - left + 1 > c.maxw || bottom - top + 1 > c.maxh)
    return false;
  c.left = left, c.top = top, c.right = right, c.bottom = bottom;
  window_pixels(c);
  if (terminal(c)) {
    render_window();
    sync_cursor();
  }
  return true;
}

// ---- title and window ----

bool console_set_title(const std::string& title) {
  console_open();
  Console& c = con();
  // Kept byte for byte for console_title; filtering and conversion affect only what the terminal
  // is sent.
  c.title = title;
  if (terminal(c)) {
    std::string seq = "\x1b]0;";
    for (unsigned char b : title)
      if (b >= 32 && b != 127) append_utf8(seq, cp437_to_unicode(b));  // no control bytes
    seq += '\a';
    emit(seq.data(), seq.size());
  }
  return true;
}

std::string console_title() { return con().title; }

int console_window_show(ShowCmd cmd) {
  Console& c = con();
  if (!c.exists) return 0;
  int before = c.win.visible ? 1 : 0;
  // Hide and Show leave the minimised and maximised marks alone; the other commands set them so
  // that both are never true together. The answer is the visibility before the change.
  switch (cmd) {
    case ShowCmd::Hide:
      c.win.visible = false;
      break;
    case ShowCmd::Show:
      c.win.visible = true;
      break;
    case ShowCmd::Restore:
      c.win.visible = true;
      c.win.minimised = c.win.maximised = false;
      break;
    case ShowCmd::Minimise:
      c.win.visible = c.win.minimised = true;
      c.win.maximised = false;
      break;
    case ShowCmd::Maximise:
      c.win.visible = c.win.maximised = true;
      c.win.minimised = false;
      break;
  }
  return before;
}

ConsoleWindowState console_window_state() {
  Console& c = con();
  // Works on a copy, so a freed console reads as hidden and unfocused while the stored record
  // keeps its values.
  ConsoleWindowState s = c.win;
  if (!c.exists) s.visible = s.focused = false;
  return s;
}

bool console_window_focus() {
  Console& c = con();
  if (!c.exists) return false;
  c.win.focused = true;
  return true;
}

bool console_window_move(int x, int y, int width, int height) {
  Console& c = con();
  if (!c.exists) return false;
  c.win.x = x, c.win.y = y;
  // A width or height of zero or less keeps the present one, which allows a move without resizing.
  if (width > 0) c.win.width = width;
  if (height > 0) c.win.height = height;
  return true;
}

bool console_window_set_style(uint32_t style) {
  Console& c = con();
  if (!c.exists) return false;
  c.win.style = style;
  return true;
}

bool console_window_scrollbars(bool show) {
  Console& c = con();
  if (!c.exists) return false;
  c.win.hscroll = c.win.vscroll = show;
  return true;
}

bool console_set_display_mode(bool fullscreen) {
  Console& c = con();
  if (!c.exists) return false;
  c.win.fullscreen = fullscreen;
  return true;
}

void console_desktop_size(int* width, int* height) {
  if (width) *width = con().desk_w;
  if (height) *height = con().desk_h;
}

void console_set_desktop_size(int width, int height) {
  // Affects the window limits only at the next console_use_virtual, which works them out from the
  // desktop size.
  if (width > 0) con().desk_w = width;
  if (height > 0) con().desk_h = height;
}

}  // namespace qplat
