// The console pager. Lines are shown plain: the syntax colouring of the
// keywords and the navigation keys (Home, End, PgUp, PgDn) are not part of
// it yet, so any key but Esc goes on.
#include "incw/pager.h"

#include <algorithm>
#include <cstdio>

#include "incw/console.h"

namespace {

constexpr int32_t kEsc = 27;

void show_line(char** lines, int32_t i, int32_t headcolour, int16_t header) {
  const char* text = lines[i] ? lines[i] : "";
  if (i == 0 && header) {
    int32_t colour = headcolour;
    if (!((colour & 0x80) && !(colour & 0x08) && !(colour & 0x10))) colour |= 0x0F;
    SetTextAttr(colour & 0xFF);
    ConsolePrintf("%-79s", text);
    ResetTextAttr();
    ConsolePrintf("\r\n");
  } else {
    ConsolePrintf("%s\r\n", text);
  }
  std::fflush(stdout);
}

}  // namespace

int32_t ConsolePager(char** lines, int32_t count, int32_t headcolour, int16_t, int16_t paging, int16_t header, char**,
                     int32_t) {
  if (!lines || !lines[0]) return 0;
  for (;;) {
    ResetTextAttr();
    ClearScreen(' ', GetTextAttr());
    for (int32_t i = 0; i < count; ++i) {
      show_line(lines, i, headcolour, header);
      int32_t page = std::min(GetConsoleHeight() - 2, count);
      if (paging && i > 0 && page > 0 && (i + 1) % page == 0 && i + 1 < count) {
        int32_t key = PauseLine("-- More (PgUp, PgDn, Home, End, Esc quits) --", 0, 0);
        ConsolePrintf("\r");
        ClearToEol(' ');
        if (key == kEsc) return kEsc;
      }
    }
    if (!paging) return 0;
    SetTextAttr(0x70);
    ConsolePrintf("-- End - ESC to Close --");
    ResetTextAttr();
    ClearToEol(' ');
    int32_t key = PauseForKey("", 0);
    if (key == kEsc) {
      ConsolePrintf("\r");
      ClearToEol(' ');
      return kEsc;
    }
  }
}
