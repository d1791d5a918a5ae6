// The console pager and the banner. Keys come through the console, so at
// the end of input a read answers Esc and nothing waits without a user.
#include "incw/pager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "incw/console.h"
#include "platform/console.h"

namespace {

// An extended key is reported as 224 plus its second code, so Home is 224 + 71 = 295, beyond the
// one-byte characters.
constexpr int32_t kEsc = 27, kExtended = 224;
constexpr int32_t kHome = 71, kUp = 72, kPgUp = 73, kEnd = 79, kDown = 80, kPgDn = 81;

// Drops a string or block comment left open by the lines shown last, which would otherwise colour
// the text after a jump back.
void reset_colouring() { PrintSyntaxColoured(1, nullptr, 0, nullptr, 0, 0, 0, 0, 0); }

void clear_screen() {
  ResetTextAttr();
  ClearScreen(' ', GetTextAttr());
}

// A key read without echo; an extended key answers 224 + its second code.
int32_t read_key(const char* prompt, int32_t endline) {
  int32_t key = endline ? PauseLine(prompt, 0, 0) : PauseForKey(prompt, 0);
  // 224 can also be an ordinary character, so the second code is read just when one is due; if
  // that read fails, the plain 224 is answered.
  if (key != kExtended || !qplat::console_second_code_due()) return key;
  int32_t second = qplat::console_read_key();
  return second < 0 ? key : kExtended + second;
}

void blank_line() {
  ConsolePrintf("\r");
  ClearToEol(' ');
}

void show_line(char** lines, int32_t i, int32_t headcolour, int16_t header, int16_t endmarker, char** keywords,
               int32_t kwcount) {
  const char* text = lines[i] ? lines[i] : "";
  if (i == 0 && header) {
    int32_t colour = headcolour;
    // A background with bit 0x80 set keeps its colour when bits 0x08 and 0x10 are clear, as in
    // 0x87; otherwise the text turns bright white, so 0x1E becomes 0x1F.
    if (!((colour & 0x80) && !(colour & 0x08) && !(colour & 0x10))) colour |= 0x0F;
    SetTextAttr(colour & 0xFF);
    ConsolePrintf("%-79s", text);
    ResetTextAttr();
    ConsolePrintf("\r\n");
  } else if (keywords && kwcount > 0) {
    PrintSyntaxColoured(0, keywords, kwcount, text, endmarker, 11, 0, 14, 0);
  } else {
    qplat::console_write(text, std::strlen(text));
    qplat::console_write("\r\n", 2);
  }
  std::fflush(stdout);
}

}  // namespace

int32_t ConsolePager(char** lines, int32_t count, int32_t headcolour, int16_t endmarker, int16_t paging,
                     int16_t header, char** keywords, int32_t kwcount) {
  if (!lines || !lines[0]) return 0;
  clear_screen();
  reset_colouring();
  int32_t start = 0;
  for (;;) {
    for (int32_t i = start; i < count; ++i) {
      show_line(lines, i, headcolour, header, endmarker, keywords, kwcount);
      // A console of one or two rows has no page to fill: it never pages.
      int32_t page = std::min(GetConsoleHeight() - 2, count);
      // With 25 rows and 100 lines a page is 23 lines, so the prompt comes after i = 22, 45, 68
      // and 91. The height is read again for each line, so a resized console changes the page at
      // once.
      if (!paging || page < 1 || i == 0 || (i + 1) % page != 0) continue;
      int32_t row = WhereY();
      int32_t key = read_key("-- More (PgUp, PgDn, Home, End, Esc quits) --", 1);
      GotoXY(2, row);
      ClearToEol(' ');
      ConsolePrintf("\r");
      if (key == kEsc) {
        blank_line();
        return kEsc;
      }
      switch (key) {
        case kExtended + kHome:
          clear_screen();
          reset_colouring();
          // The loop's ++i follows, so each jump sets i to one less than the line to show next.
          i = -1;
          break;
        case kExtended + kPgDn:
        case kExtended + kDown:
          clear_screen();
          break;
        case kExtended + kEnd:
          clear_screen();
          i = count - count % page - 1;
          break;
        case kExtended + kPgUp:
        case kExtended + kUp:
          clear_screen();
          reset_colouring();
          i = std::max(i + 1 - 2 * page, 0) - 1;
          break;
        default:
          break;
      }
    }
    std::fflush(stdout);
    if (!paging) return 0;
    SetTextAttr(0x70);
    ConsolePrintf("-- End - ESC to Close --");
    ResetTextAttr();
    ClearToEol(' ');
    int32_t key = read_key("", 0);
    if (key == kEsc) {
      blank_line();
      return kEsc;
    }
    // At least 1, because an empty list or a very low console would otherwise make the % below
    // divide by zero.
    int32_t page = std::max(std::min(GetConsoleHeight() - 2, count), 1);
    if (key == kExtended + kPgUp || key == kExtended + kUp)
      start = std::max(count - count % page - std::min(count, page), 0);
    else if (key == kExtended + kHome)
      start = 0;
    clear_screen();
  }
}

void PrintBanner(int32_t colour, int32_t fg, int32_t bg) {
  SetTextAttr((colour | 0x0F) & 0xFF);
  ConsolePrintf("%-79s", " Quelt 1.27 (released 2026-12-18)");
  // The two values are merged unshifted, so bg must already sit in the background bits. This
  // attribute stays set after the return.
  SetTextAttr((fg | bg) & 0xFF);
  ConsolePrintf("\r\n\r\n");
}
