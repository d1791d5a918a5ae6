// Console routines: the layer through which everything that writes to the
// screen goes. It keeps the console record (handles, window, saved style and
// cursor size), writes in bounded pieces, handles colours, the cursor,
// clearing and scrolling, reads the screen back, acts on the console window
// and its title, waits for keys, edits a line and reads lines from streams.
// Routines never raise errors; failures answer 0, false, null or defaults.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/console.h"

struct ConsoleStateRecord {
  uint16_t allocated = 0;  // this process allocated the console
  uint16_t open = 0;       // the cached output handle is valid
  qplat::ConsoleHandle hin = 0, hout = 0, herr = 0;
  uintptr_t hwnd = 0;
  uint32_t saved_style = 0;  // written when the frame is removed
  uint32_t cursor_size = 20;
};
extern ConsoleStateRecord ConsoleState;

// Eleven bytes in this order; values above 255 wrap.
struct ConsoleTextInfo {
  uint8_t winleft, wintop, winright, winbottom;
  uint8_t attribute, normattr, currmode;
  uint8_t screenheight, screenwidth;
  uint8_t curx, cury;  // 1-based
};

// ---- colours and attributes ----
int32_t ColourNameToAttr(const char* name);
int32_t ColourNameToBgAttr(const char* name);
void SetTextAttr(int32_t attr);
int32_t GetTextAttr();
void SetTextFg(int32_t colour);
void SetTextBg(int32_t bgattr);
void ResetTextAttr();

// ---- console, handles and window ----
qplat::ConsoleHandle OpenConsole(int32_t force);
void CloseConsole();
uintptr_t GetConsoleHwnd();
uintptr_t FindConsoleByTitle();
int32_t GetConsoleWidth();
int32_t GetConsoleHeight();
int32_t GetTextInfo(ConsoleTextInfo* info);
int32_t WhereX();
int32_t WhereY();
void GotoXY(int32_t column, int32_t row);
void HideConsoleCursor();
void ShowConsoleCursor();
int32_t MaximiseConsole();
int32_t MinimiseConsole();
int32_t RestoreConsole();
int32_t ShowConsole();
int32_t HideConsole();
int32_t IsConsoleVisible();
int32_t FullScreenConsole();
int32_t SetConsoleFrame(int32_t mode);
int32_t CentreConsole();
int32_t SetConsoleBufferSize(int32_t columns, int32_t rows);
int32_t ResizeConsole(int32_t columns, int32_t rows);
int32_t ClearConsoleIcons();
void UpdateConsoleTitle(const char* script);

// ---- output ----
constexpr size_t kConsoleWriteChunk = 52224;  // largest single write
constexpr int32_t kConsolePrintfMax = 10204;  // longer formatted output is cut
bool SafeWriteFile(const char* text);
// Answers the number of characters written (at most kConsolePrintfMax).
int32_t ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearScreen(char ch, int32_t attr);
void ClearToEol(char ch);
void ScrollConsoleRegion(int32_t column, int32_t row, int32_t width, int32_t height, int32_t n);
// Waits for a key (27 at once at the end of input) and answers it.
int32_t PauseForKey(const char* prompt, int32_t endline);
int32_t PauseLine(const char* prompt, int32_t unused1, int32_t unused2);

// ---- reading the screen ----
// New heap texts (free with freestr / free); null on failure.
char* ReadConsoleText(int32_t wrap);
uint16_t* ReadConsoleAttrs(int32_t* count);
int32_t WriteConsoleAttrs(const uint16_t* attrs, int32_t* count);
// UTF-16 text to the Western 8-bit code page (characters it lacks become
// '?'); with n > 0 a result longer than n characters gives null.
char* widetostr(const char16_t* wide, int32_t n);

// ---- line input ----
// Edits one line of at most min(max(maxlen,1),255) characters; the buffer
// holds that many plus one. Answers the ending key: 13 Enter, 9 Tab,
// 26 Ctrl-Z or end of input, 27 Esc/F10, 3 Ctrl-C, 15104 F1, 0 another
// function key; 10 for an empty line. Esc and Ctrl-C leave the buffer as it
// was.
int32_t ConsoleReadLine(char* buffer, int32_t maxlen, int32_t mask, char maskchar);
// One line of a stream into a buffer of size + 1 bytes. Answers 10 for a
// line read, -1 at the end, else the last character read.
int32_t fgetstr(FILE* stream, char* buffer, int32_t size, int32_t tabwidth, int32_t skiprest);

class ConsoleCursor {
 public:
  enum : int32_t {
    kSave = 1, kRestore = 2, kRight = 4, kLeft = 8, kUp = 16, kDown = 32,
    kHome = 0x100, kEnd = 0x200,
  };
  ConsoleCursor();
  void move(int32_t flags);
  int32_t column, row, savedcolumn, savedrow;
};
