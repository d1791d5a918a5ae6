/*
 * Drives the text console through the qplat platform layer and keeps what it learns about it in
 * the shared ConsoleState. Most routines start with need_console, which looks up the handles once,
 * then query or change the console and turn its 0-based positions into 1-based columns and rows.
 * Formatted text goes from ConsolePrintf through SafeWriteFile, which opens the console if needed
 * and writes in pieces; short echoes and fills go straight to write_text. Window routines need a
 * window handle and give up without one. Keyboard and stream input is turned into bounded,
 * zero-terminated lines.
 */
#include "incw/console.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/system.h"

// A zero hout means no look-up has happened yet. A failed look-up can leave kInvalidHandle there,
// which is not zero, so both values have to be tested before output.
ConsoleStateRecord ConsoleState;

namespace {

using qplat::ShowCmd;

// Routines that need a console open one when none was looked up yet.
void need_console() {
  // An invalid handle does not trigger another attempt; CloseConsole puts the field back to 0 and
  // so allows one.
  if (ConsoleState.hout == 0) OpenConsole(0);
}

bool output_valid() { return ConsoleState.hout != 0 && ConsoleState.hout != qplat::kInvalidHandle; }

void write_text(const char* s, size_t n) { qplat::console_write(s, n); }
void write_text(const char* s) { write_text(s, std::strlen(s)); }

void sleep_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Compares without regard to case. The loop stops at the shorter word's end, so the last test is
// true only if both ended together: "red" against "redx" compares 0 with 'x' and fails.
bool same_word(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (upperchar(*a) != upperchar(*b)) return false;
  return *a == *b;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The window operations need the console's window.
bool have_window() { return GetConsoleHwnd() != 0; }

}  // namespace

// ---- colours and attributes ----

int32_t ColourNameToAttr(const char* name) {
  // Null or empty text gives 0, which is also the value of black; an unknown word gives 7 further
  // down.
  if (!name || !*name) return 0;
  static const struct { const char* name; int32_t attr; } names[] = {
      {"white", 15}, {"gray", 7}, {"grey", 7}, {"darkgrey", 8}, {"darkgray", 8},
      {"BLACK", 0}, {"DARKBLUE", 1}, {"DARKGREEN", 2}, {"DARKCYAN", 3}, {"DARKRED", 4},
      {"DARKMAGENTA", 5}, {"DARKYELLOW", 6}, {"GREY", 7}, {"gray", 7}, {"DARKGREY", 8},
      {"darkgray", 8}, {"BLUE", 9}, {"GREEN", 10}, {"CYAN", 11}, {"RED", 12},
      {"MAGENTA", 13}, {"YELLOW", 14}, {"WHITE", 15}};
  for (const auto& n : names)
    if (same_word(name, n.name)) return n.attr;
  // Text that is no colour name must consist of digits, signs and at most one point to reach
  // readint32. Thus "12" is read as a number, while "1.2.3" and "purple" both answer 7.
  int points = 0;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') ++points;
    if (!std::strchr("0123456789+-.", *p) || points > 1) return 7;
  }
  return readint32(name);
}

// Moves the colour into the high four bits, where the background lives: "blue" is 9, so the answer
// is 9 * 16 = 144 (0x90).
int32_t ColourNameToBgAttr(const char* name) { return (ColourNameToAttr(name) & 0xFF) * 16; }

void SetTextAttr(int32_t attr) {
  // Fetches only the output handle and leaves the open flag alone. Once hout is non-zero,
  // need_console no longer calls OpenConsole.
  if (ConsoleState.hout == 0) ConsoleState.hout = qplat::console_handle(1);
  qplat::console_set_attr(static_cast<uint8_t>(attr));
}

int32_t GetTextAttr() {
  need_console();
  qplat::ConsoleInfo info;
  return qplat::console_info(&info) ? info.attr : 0;
}

// Keeps the background bits of the current attribute: colour 12 over 0x17 gives 0x10 | 12 = 0x1C.
void SetTextFg(int32_t colour) { SetTextAttr(colour | (GetTextAttr() & 0xF0)); }
// The argument must already be shifted, as ColourNameToBgAttr returns it; 0x90 over 0x17 gives
// 0x97.
void SetTextBg(int32_t bgattr) { SetTextAttr((GetTextAttr() & 0x0F) | bgattr); }
void ResetTextAttr() { SetTextAttr(7); }

// ---- console, handles and window ----

qplat::ConsoleHandle OpenConsole(int32_t force) {
  // Without force an open console is reused. With force, a refused allocation is tried once more
  // after the present console has been given up.
  if (ConsoleState.open && !force) return ConsoleState.hout;
  bool made = qplat::console_alloc();
  if (!made && force) {
    qplat::console_free();
    made = qplat::console_alloc();
  }
  if (made) ConsoleState.allocated = 1;
  // The handles are fetched even when no console was allocated, since the process may already have
  // one. Whether the output handle is usable, not whether allocation worked, decides the open flag
  // and the answer.
  ConsoleState.hwnd = GetConsoleHwnd();
  ConsoleState.hin = qplat::console_handle(0);
  ConsoleState.hout = qplat::console_handle(1);
  ConsoleState.herr = qplat::console_handle(2);
  ConsoleState.open = output_valid() ? 1 : 0;
  return ConsoleState.open ? ConsoleState.hout : 0;
}

// The saved window style and cursor size survive closing; only the flags, handles and window are
// forgotten.
void CloseConsole() {
  ConsoleState.allocated = ConsoleState.open = 0;
  // Forgetting the handles lets the next output open a console again.
  ConsoleState.hin = ConsoleState.hout = ConsoleState.herr = 0;
  ConsoleState.hwnd = 0;
  qplat::console_free();
}

// The platform always has the window look-up, so the title search is never
// the fallback here; a freed console simply has no window.
uintptr_t GetConsoleHwnd() { return qplat::console_window(); }

// Puts a temporary title made of the clock and the process id on the console, then checks that it
// reads back before answering the window. The old title is restored whether or not the check
// succeeds, cut to 1023 characters.
uintptr_t FindConsoleByTitle() {
  std::string saved = qplat::console_title().substr(0, 1023);
  char marker[64];
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int ticks = static_cast<int>(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
  std::snprintf(marker, sizeof marker, "%d-%d", ticks, static_cast<int>(getpid()));
  qplat::console_set_title(marker);
  // Gives the title change time to take effect before it is read back.
  sleep_ms(40);
  uintptr_t found = qplat::console_title() == marker ? qplat::console_window() : 0;
  qplat::console_set_title(saved);
  return found;
}

int32_t GetConsoleWidth() {
  need_console();
  qplat::ConsoleInfo info;
  // Both edges are inclusive, so left 0 and right 79 make 80 columns. The 80 here and the 24 in
  // GetConsoleHeight stand in when the console cannot be queried.
  return qplat::console_info(&info) ? info.right - info.left + 1 : 80;
}

int32_t GetConsoleHeight() {
  need_console();
  qplat::ConsoleInfo info;
  return qplat::console_info(&info) ? info.bottom - info.top + 1 : 24;
}

// On failure the record is left untouched, so ClearToEol and ScrollConsoleRegion zero theirs first
// and treat a zero width as unknown.
int32_t GetTextInfo(ConsoleTextInfo* ti) {
  if (!ti) return 0;
  need_console();
  qplat::ConsoleInfo info;
  if (!qplat::console_info(&info)) return 0;
  // Each value is narrowed to one byte: a width of 300 is stored as 44.
  ti->winleft = static_cast<uint8_t>(info.left);
  ti->wintop = static_cast<uint8_t>(info.top);
  ti->winright = static_cast<uint8_t>(info.right);
  ti->winbottom = static_cast<uint8_t>(info.bottom);
  ti->attribute = info.attr;
  ti->normattr = 0;
  ti->currmode = 255;
  ti->screenheight = static_cast<uint8_t>(GetConsoleHeight());
  ti->screenwidth = static_cast<uint8_t>(GetConsoleWidth());
  ti->curx = static_cast<uint8_t>(info.cursor_x + 1);
  ti->cury = static_cast<uint8_t>(info.cursor_y + 1);
  return 1;
}

int32_t WhereX() {
  need_console();
  qplat::ConsoleInfo info;
  return qplat::console_info(&info) ? info.cursor_x + 1 : 0;
}

int32_t WhereY() {
  need_console();
  qplat::ConsoleInfo info;
  return qplat::console_info(&info) ? info.cursor_y + 1 : 0;
}

void GotoXY(int32_t column, int32_t row) {
  need_console();
  if (!output_valid()) return;
  // Columns and rows below 1 count as 1 before the change to 0-based positions; there is no upper
  // limit here.
  qplat::console_set_cursor(std::max(column, 1) - 1, std::max(row, 1) - 1);
}

void HideConsoleCursor() {
  need_console();
  bool visible = false;
  int size = 25;
  if (!qplat::console_cursor_shape(&visible, &size)) return;
  // The size is recorded only while the cursor is visible, so hiding it twice keeps the size
  // ShowConsoleCursor should bring back.
  if (visible) ConsoleState.cursor_size = static_cast<uint32_t>(size);
  qplat::console_set_cursor_shape(false, size);
}

void ShowConsoleCursor() {
  need_console();
  uint32_t size = ConsoleState.cursor_size ? ConsoleState.cursor_size : 50;
  qplat::console_set_cursor_shape(true, static_cast<int>(size));
}

int32_t MaximiseConsole() {
  // Unlike the other window routines, this one opens a console first if none is open.
  OpenConsole(0);
  if (!have_window()) return 0;
  qplat::console_window_show(ShowCmd::Show);
  qplat::console_window_show(ShowCmd::Restore);
  // The answer comes from this call; the result of the focus call after it is ignored.
  int32_t r = qplat::console_window_show(ShowCmd::Maximise);
  qplat::console_window_focus();
  return r;
}

int32_t MinimiseConsole() {
  if (!have_window()) return 0;
  qplat::console_window_show(ShowCmd::Show);
  int32_t r = qplat::console_window_show(ShowCmd::Minimise);
  qplat::console_window_focus();
  return r;
}

int32_t RestoreConsole() {
  if (!have_window()) return 0;
  qplat::console_window_show(ShowCmd::Show);
  int32_t r = qplat::console_window_show(ShowCmd::Restore);
  qplat::console_window_focus();
  return r;
}

int32_t ShowConsole() {
  if (!have_window()) return 0;
  qplat::console_window_show(ShowCmd::Show);
  return qplat::console_window_show(ShowCmd::Restore);
}

int32_t HideConsole() {
  if (!have_window()) return 0;
  return qplat::console_window_show(ShowCmd::Hide);
}

int32_t IsConsoleVisible() { return have_window() && qplat::console_window_state().visible ? 1 : 0; }

int32_t FullScreenConsole() {
  if (!have_window()) return 0;
  qplat::console_window_show(ShowCmd::Show);
  qplat::console_window_show(ShowCmd::Restore);
  qplat::console_window_show(ShowCmd::Maximise);
  // If full-screen mode is refused, windowed mode is requested instead; the answer is 1 either
  // way.
  if (!qplat::console_set_display_mode(true)) qplat::console_set_display_mode(false);
  return 1;
}

// Mode 1 brings the frame back, and any other value removes it after saving the current style.
int32_t SetConsoleFrame(int32_t mode) {
  if (!have_window()) return 0;
  const uint32_t kFrame = 0x00CF0000;  // caption, system menu, sizing frame, boxes
  if (mode != 1) {
    ConsoleState.saved_style = qplat::console_window_state().style;
    qplat::console_window_set_style(ConsoleState.saved_style & ~kFrame);
    qplat::console_window_scrollbars(false);
    return 1;
  }
  qplat::console_window_scrollbars(true);
  // A zero saved style means the frame was never removed, so there is nothing to restore; the
  // scroll bars have been turned on by then all the same.
  if (!ConsoleState.saved_style) return 0;
  qplat::console_window_set_style(ConsoleState.saved_style);
  return 1;
}

int32_t CentreConsole() {
  if (!have_window()) return 0;
  int dw = 0, dh = 0;
  qplat::console_desktop_size(&dw, &dh);
  qplat::ConsoleWindowState w = qplat::console_window_state();
  // A desktop 1920 wide and a window 800 wide give 960 - 400 = 560 as the left edge. A window
  // larger than the desktop gets a negative position.
  qplat::console_window_move(dw / 2 - w.width / 2, dh / 2 - w.height / 2, w.width, w.height);
  qplat::console_window_show(ShowCmd::Show);
  return 1;
}

int32_t SetConsoleBufferSize(int32_t columns, int32_t rows) {
  need_console();
  return qplat::console_set_buffer_size(std::max(columns, 1), std::max(rows, 1)) ? 1 : 0;
}

int32_t ResizeConsole(int32_t columns, int32_t rows) {
  need_console();
  qplat::ConsoleInfo info;
  if (!qplat::console_info(&info)) return 0;
  // Sizes below 1 are refused by the console itself, leaving it as it was.
  int w = std::min(columns, info.max_width), h = std::min(rows, info.max_height);
  // The cell counts are 64-bit because the product of two large requested sizes can overflow 32
  // bits.
  int64_t now = int64_t{info.buffer_width} * info.buffer_height, wanted = int64_t{columns} * rows;
  auto window = [&] { return qplat::console_set_window(0, 0, w - 1, h - 1); };
  auto buffer = [&] { return qplat::console_set_buffer_size(columns, rows); };
  bool first, second;
  // The window may never be larger than the buffer, so the order matters: when shrinking, the
  // window goes first; when growing, the buffer does. Going from 120 by 300 (36000 cells) to 80 by
  // 25 (2000) takes this branch.
  if (now > wanted) {
    first = window();
    second = buffer();
  } else if (now < wanted) {
    first = buffer();
    second = window();
  } else {
    return 1;
  }
  return first && second ? 1 : 0;
}

int32_t ClearConsoleIcons() {
  qplat::console_set_title("Quelt");
  return have_window() ? 1 : 0;  // the window has no icons to remove here
}

void UpdateConsoleTitle(const char* script) {
  std::string first;
  // Elevation is tested first and so wins when both tests hold. The user name appears only when
  // neither does.
  if (IsElevated()) {
    first = "Quelt [Elevated]";
  } else if (IsAdmin()) {
    first = "Quelt  [Administrator]";
  } else {
    std::string user = qplat::user_name();
    if (user.size() >= 25) user.clear();  // does not fit the name buffer
    first = "Quelt " + user;
  }
  std::string title = first + " - ";
  title += script && *script ? std::string(script).substr(0, 80) : "<No file>";
  qplat::console_set_title(title);
}

// ---- output ----

bool SafeWriteFile(const char* text) {
  if (!text) return false;
  if (ConsoleState.hout == 0 && !OpenConsole(0)) {
    ShowLastError("Failed to open the console", 1);
    return false;
  }
  // Catches a handle that is non-zero but invalid, which the test above lets through.
  if (!output_valid()) {
    ShowLastError("SafeWriteFile: Console not open", 1);
    return false;
  }
  size_t n = std::strlen(text);
  // A text of 60000 bytes goes out as 52224 and then 7776.
  for (size_t off = 0; off < n; off += kConsoleWriteChunk) write_text(text + off, std::min(kConsoleWriteChunk, n - off));
  return true;
}

int32_t ConsolePrintf(const char* format, ...) {
  if (!format) return 0;
  if (ConsoleState.hout == 0 && !OpenConsole(0)) {
    ShowLastError("Failed to open the console", 1);
    return 0;
  }
  char buf[kConsolePrintfMax + 1];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0 || !SafeWriteFile(buf)) return 0;
  // Counts the buffer rather than using n, since vsnprintf reports the full length even when the
  // text was cut: 20000 formatted characters answer 10204.
  return static_cast<int32_t>(std::strlen(buf));
}

// A negative attr clears with the current attribute. Otherwise attr is set before the fill, which
// reads it back through console_attr, and the attribute ends as 7, not as it was before.
void ClearScreen(char ch, int32_t attr) {
  if (attr >= 0) SetTextAttr(attr);
  need_console();
  qplat::ConsoleInfo info;
  if (qplat::console_info(&info)) {
    // Covers the whole buffer, including the rows scrolled out of the window.
    qplat::console_fill(0, 0, info.buffer_width * info.buffer_height, static_cast<uint8_t>(ch),
                        qplat::console_attr());
    qplat::console_set_cursor(0, 0);
  }
  if (attr >= 0) ResetTextAttr();
}

void ClearToEol(char ch) {
  ConsoleTextInfo ti{};
  GetTextInfo(&ti);
  // curx is 1-based, so at column 11 of 80 this writes 69 characters, columns 11 to 79. The last
  // column stays unwritten, which keeps the cursor from wrapping to the next line. With no screen
  // information, 79 is assumed.
  int n = ti.screenwidth ? ti.screenwidth - ti.curx : 79 - ti.curx;
  if (n > 0) {
    std::string run(static_cast<size_t>(n), ch ? ch : ' ');
    write_text(run.data(), run.size());
  }
}

// Moves the contents of a 1-based region down for positive n and up for negative n. With row 5,
// height 10 and n 2, 0-based rows 4 to 11 move to start at row 6.
void ScrollConsoleRegion(int32_t column, int32_t row, int32_t width, int32_t height, int32_t n) {
  ConsoleTextInfo ti{};
  GetTextInfo(&ti);
  int64_t sw = ti.screenwidth, sh = ti.screenheight;
  int64_t x0 = std::max<int64_t>(int64_t{column} - 1, 0), y0 = std::max<int64_t>(int64_t{row} - 1, 0);
  // Widened before negation, because the smallest 32-bit n has no positive 32-bit counterpart.
  int64_t w = std::max(width, 0), h = std::max(height, 0), an = n < 0 ? -int64_t{n} : n;
  int64_t right = std::min(x0 + w - 1, sw - 1), top, bottom, desty;
  if (n >= 0) {
    top = y0;
    bottom = std::min(y0 + h - an - 1, sh - 1);
    desty = std::min(y0 + an, bottom);
  } else {
    top = y0 + an;
    bottom = std::min(y0 + h - an, sh - 1);
    desty = y0;
  }
  // Positions beyond the screen stay beyond it once narrowed to int.
  auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1, 1 << 20)); };
  qplat::console_scroll(fit(x0), fit(top), fit(right), fit(bottom), fit(x0), fit(desty), ' ', 8);
}

int32_t PauseForKey(const char* prompt, int32_t endline) {
  // Keys typed before the prompt must not answer it.
  qplat::console_discard_keys();
  if (prompt && *prompt) {
    if (ConsoleState.open)
      ConsolePrintf("%s", prompt);
    else
      write_text(prompt);
  }
  while (!qplat::console_key_waiting()) sleep_ms(50);
  int32_t key = qplat::console_read_key();
  // The end of input counts as Esc, so a caller waiting for a key is not held up.
  if (key == qplat::kKeyEnd) key = 27;
  if (endline) {
    if (ConsoleState.open)
      ConsolePrintf("\r\n");
    else
      write_text("\n");
  }
  return key;
}

// Always ends the line after the key; the other two arguments are ignored.
int32_t PauseLine(const char* prompt, int32_t, int32_t) { return PauseForKey(prompt, 1); }

// ---- reading the screen ----

char* ReadConsoleText(int32_t wrap) {
  const int kCells = 4000, kRow = 80;
  need_console();
  // One byte more than is read, so the text stays terminated when all 4000 cells (50 rows of 80)
  // are filled.
  char* raw = static_cast<char*>(std::calloc(kCells + 1, 1));
  if (!raw) return nullptr;
  int n = qplat::console_read_chars(0, 0, raw, kCells);
  if (n <= 0) {
    std::free(raw);
    return nullptr;
  }
  // Without wrap the cells come back as one run, trailing blanks included. With wrap those are
  // dropped and a line break goes between rows: 165 characters become 80, 80 and 5. A wholly blank
  // screen then gives null.
  if (!wrap) return raw;
  while (n > 0 && blank(raw[n - 1])) --n;
  char* out = nullptr;
  for (int i = 0; i < n; i += kRow) {
    if (i) appendstr(&out, "\r\n", 0);
    appendstr(&out, raw + i, std::min(kRow, n - i));
  }
  std::free(raw);
  return out;
}

uint16_t* ReadConsoleAttrs(int32_t* count) {
  // Cleared first so that every failing return leaves a count of 0.
  if (count) *count = 0;
  need_console();
  qplat::ConsoleInfo info;
  if (!qplat::console_info(&info)) return nullptr;
  int n = (info.right - info.left + 1) * (info.bottom - info.top + 1);
  auto* block = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(n), sizeof(uint16_t)));
  if (!block) return nullptr;
  int got = qplat::console_read_attrs(0, 0, block, n);
  if (got <= 0) {
    std::free(block);
    return nullptr;
  }
  if (count) *count = got;
  return block;
}

// The count works both ways: on entry the number of attributes to write, on return the number
// written, which is also the answer.
int32_t WriteConsoleAttrs(const uint16_t* attrs, int32_t* count) {
  if (!count) return 0;
  if (!attrs || *count <= 0) return *count = 0;
  need_console();
  return *count = qplat::console_write_attrs(0, 0, attrs, *count);
}

char* widetostr(const char16_t* wide, int32_t n) {
  if (!wide) return nullptr;
  // The bytes 0x80..0x9F of the Western code page; every other code point
  // below 256 is its own byte, and so are the five that the code page leaves
  // undefined (0 here), as the system converts them both ways.
  static const char16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                   0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                   0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  for (const char16_t* p = wide; *p; ++p) {
    char16_t c = *p;
    // Looking at p[1] stays within the text, since p is not at the terminator yet. A surrogate
    // pair yields a single '?'; a lone half finds no table entry and also becomes '?'.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      ++p;  // one character beyond the code page
      out += '?';
      continue;
    }
    char byte = '?';
    // U+0081 has a 0 in the table and keeps its own byte, while U+0080 goes to the search, is not
    // found and becomes '?'. U+20AC is entry 0 and becomes byte 0x80.
    if (c < 256 && !(c >= 0x80 && c <= 0x9F && k80[c - 0x80])) {
      byte = static_cast<char>(c);
    } else {
      for (int i = 0; i < 32; ++i)
        if (k80[i] && k80[i] == c) byte = static_cast<char>(0x80 + i);
    }
    out += byte;
  }
  if (n > 0 && out.size() > static_cast<size_t>(n)) return nullptr;
  char* s = nullptr;
  makestr(&s, static_cast<int32_t>(out.size()), 0);
  if (s) std::memcpy(s, out.data(), out.size());
  return s;
}

// ---- line input ----

int32_t ConsoleReadLine(char* buffer, int32_t maxlen, int32_t mask, char maskchar) {
  if (!buffer) return 0;
  int32_t limit = maxlen < 1 ? 1 : maxlen >= 255 ? 255 : maxlen;
  char line[256];
  // The text already in the buffer is the starting text of the edit. At most limit bytes are
  // examined, so a longer text is cut.
  int32_t len = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(limit)));
  std::memcpy(line, buffer, static_cast<size_t>(len));
  write_text(line, static_cast<size_t>(len));
  // Trailing blanks are dropped from the line, with the screen cursor stepping back over each.
  for (; len > 0 && blank(line[len - 1]); --len) write_text("\b");
  int32_t key;
  for (;;) {
    key = qplat::console_read_key();
    if (key == qplat::kKeyEnd) {
      key = 26;  // end of input ends the line as Ctrl-Z does
      break;
    }
    // Codes 0 and 224 announce a second code only when one is due; otherwise 224 is an ordinary
    // character and is added to the line below.
    bool extended = (key == 0 || key == 224) && qplat::console_second_code_due();
    if (extended) {
      int32_t second = qplat::console_read_key();
      if (key == 224) continue;  // cursor keys are not edited
      // Second code 59 is F1 and becomes 59 * 256 = 15104; 68 is F10 and acts as Esc. Any other
      // function key ends the line with 0.
      key = second == 59 ? 15104 : second == 68 ? 27 : 0;
      break;
    }
    if (key == 13 || key == 9 || key == 26 || key == 27 || key == 3) break;
    if (key == 8) {
      if (len > 0) {
        --len;
        write_text("\b \b");
      } else {
        write_text("\a");
      }
    } else if (key >= 32) {
      if (len < limit) {
        line[len++] = static_cast<char>(key);
        // Only the echo is masked; the line stores the real character.
        char echo = mask ? maskchar : static_cast<char>(key);
        write_text(&echo, 1);
      } else {
        write_text("\a");
      }
    }
  }
  // Edits are made in the local copy, so returning before the copy back leaves the caller's text
  // as it was.
  if (key == 3 || key == 27) return key;
  // An empty line answers 10 whichever other key ended it, and limit bytes of the buffer are
  // zeroed.
  if (len == 0) {
    std::memset(buffer, 0, static_cast<size_t>(limit));
    return 10;
  }
  std::memcpy(buffer, line, static_cast<size_t>(len));
  buffer[len] = 0;
  return key;
}

int32_t fgetstr(FILE* stream, char* buffer, int32_t size, int32_t tabwidth, int32_t skiprest) {
  const int32_t kGuard = 200000;
  // The end-of-file flag is set only by an earlier read that hit the end, so an empty stream is
  // noticed by the first fgetc instead.
  if (!stream || std::feof(stream)) return -1;
  if (!buffer) return 0;
  if (stream == stdin) qplat::console_flush();  // prompts first; a key poll's raw mode ends
  if (size < 0) size = 0;
  int32_t n = 0, last = 0;
  bool any = false;
  while (n < size) {
    int c = std::fgetc(stream);  // an unsigned byte, or EOF
    if (c == EOF) {
      buffer[n] = 0;
      // A last line without a newline still counts as a line; -1 is given only if nothing at all
      // was read.
      return any ? 10 : -1;
    }
    any = true;
    last = c;
    if (c == '\n') {
      buffer[n] = 0;
      return 10;
    }
    // Carriage returns are dropped wherever they occur, not just before a newline.
    if (c == '\r') continue;
    if (c == '\t' && tabwidth >= 1) {
      // A tab becomes a fixed number of spaces, not a jump to the next tab stop, and is cut where
      // the buffer ends.
      for (int32_t i = 0; i < tabwidth && n < size; ++i) buffer[n++] = ' ';
    } else {
      buffer[n++] = static_cast<char>(c);
    }
  }
  buffer[n] = 0;
  // The rest of the line stays in the stream. With size 3 and "abc" plus a newline, this answers
  // 99 ('c'), and the next call reads the newline as an empty line.
  if (!skiprest) return last;
  for (int32_t skipped = 0;;) {
    int c = std::fgetc(stream);
    if (c == EOF || c == '\n') return 10;
    // Bounds the skipping, so a stream that never sends a newline cannot hold the loop forever.
    if (++skipped >= kGuard) {
      ConsolePrintf("FATAL: Loop guard in %s:fgetstr, line: %d\n", "incw/console.cpp", __LINE__);
      return -1;
    }
  }
}

// Starts from the real cursor position. Afterwards move works from the stored column and row, so
// text written in between does not shift them.
ConsoleCursor::ConsoleCursor() : column(WhereX()), row(WhereY()), savedcolumn(0), savedrow(0) {}

// Flags combine in a fixed order: restore, one horizontal step, one vertical step, save. With (10,
// 5) saved, kRestore + kRight + kSave goes to (11, 5) and saves that. Right wins over left, home
// and end, and up wins over down.
void ConsoleCursor::move(int32_t flags) {
  auto go = [this](int32_t c, int32_t r) {
    column = c, row = r;
    GotoXY(column, row);
  };
  if (flags & kRestore) go(savedcolumn, savedrow);
  if (flags & kRight)
    go(column + 1, row);
  else if (flags & kLeft)
    go(std::max(column - 1, 1), row);
  else if (flags & kHome)
    go(1, row);
  else if (flags & kEnd)
    go(GetConsoleWidth(), row);
  if (flags & kUp)
    go(column, std::max(row - 1, 1));
  else if (flags & kDown)
    go(column, row + 1);
  if (flags & kSave) savedcolumn = column, savedrow = row;
}
