#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qplat {
namespace {

struct Console {
  bool open = false;
  ConsoleKind kind = ConsoleKind::Redirected;
  uint8_t attr = 7;
  std::string pending;  // output gathered until the next flush
};

Console& con() {
  static Console c;
  return c;
}

void flush_at_exit() { console_flush(); }

// The original's colour bits are blue=1 green=2 red=4; ANSI wants red=1 blue=4.
int ansi_colour(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

}  // namespace

void console_open() {
  Console& c = con();
  if (c.open) return;
  c.open = true;
  if (c.kind != ConsoleKind::Virtual)
    c.kind = isatty(STDOUT_FILENO) ? ConsoleKind::Terminal : ConsoleKind::Redirected;
  std::atexit(flush_at_exit);
}

ConsoleKind console_kind() {
  console_open();
  return con().kind;
}

void console_use_virtual(int, int) {
  con().kind = ConsoleKind::Virtual;
  console_open();
}

void console_write(const char* bytes, size_t n) {
  console_open();
  if (!bytes || !n) return;
  Console& c = con();
  if (c.kind == ConsoleKind::Virtual) return;
  c.pending.append(bytes, n);
  if (c.pending.size() >= 8192) console_flush();
}

void console_flush() {
  Console& c = con();
  size_t off = 0;
  while (off < c.pending.size()) {
    ssize_t w = ::write(STDOUT_FILENO, c.pending.data() + off, c.pending.size() - off);
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  c.pending.clear();
}

void console_set_attr(uint8_t attr) {
  console_open();
  Console& c = con();
  if (c.attr == attr) return;
  c.attr = attr;
  if (c.kind != ConsoleKind::Terminal) return;
  char seq[40];
  int fg = attr & 7, bg = (attr >> 4) & 7;
  int n = std::snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", (attr & 8 ? 90 : 30) + ansi_colour(fg),
                        (attr & 0x80 ? 100 : 40) + ansi_colour(bg));
  if (attr == 7) n = std::snprintf(seq, sizeof seq, "\x1b[0m");
  c.pending.append(seq, static_cast<size_t>(n));
}

uint8_t console_attr() { return con().attr; }

}  // namespace qplat
