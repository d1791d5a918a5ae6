// The plug-in's one window: its state, the internal operations the
// subcommands share, and the subcommands' common signature.
#pragma once
#include <cstdint>

#include "core/interp/subcommands.h"
#include "platform/window.h"
#include "quelt_win/plugin.h"

struct WinStateRecord {
  qplat::WindowId window = 0;  // cleared only by win close
  int32_t open = 0;            // win create to win close
  int32_t active = 0;          // cleared when the window is ended
  int32_t class_registered = 0;
  int32_t close_on_lost_focus = 0;  // never cleared
  int32_t quit_on_move = 0;
  int32_t quit_on_click = 1;
  int32_t lost_focus_guard = 0;     // set by win preview
  int32_t mouse_x = 0, mouse_y = 0; // 0, 0: none yet
  int32_t paints = 0;
  int32_t calls = 0;
  int32_t cursor_x = 0, cursor_y = 0;
  int32_t cursor_mode = 1;          // 1 character cells, 0 pixels
  int32_t x = 0, y = 0, width = 800, height = 600;
  int32_t columns = 0, rows = 0;
  int32_t font_height = 20;
  uint32_t text_colour = 0xA9A9A9;  // 0x00BBGGRR
  uint32_t back_colour = 0;
  char* face_name = nullptr;        // heapstr
  int32_t bold = 0, italic = 0, underline = 0;
  char class_name[260] = "WindowsScreenSaverClass";
};
extern WinStateRecord WinState;

// The handle, or 0 (the failure is reported as the create subcommand says).
qplat::WindowId WinCreateWindow(int windowed, int small, int large, int centred, const char* title);
void WinWndProc(qplat::WindowId window, const qplat::WinEvent& event);
void WinSnooze(int32_t ms);
// A message box nobody answers: dismissed at once, its text on standard error.
void WinMessageBox(const char* text, const char* caption);
int32_t WinGetColumns(int32_t font_height);
int32_t WinGetRows(int32_t font_height);
int32_t WinCellWidth(int32_t n);
int32_t WinCellHeight(int32_t n);

// The drawing operations the subcommands share (draw.cpp). Colours are
// 0x00BBGGRR; Print's x and y are cells in cell mode when size is 0.
void Print(const char* text, int32_t x, int32_t y, uint32_t fg, uint32_t bg, int32_t size, int32_t angle,
           qplat::WindowId window);
void PutChar(int32_t character);
void WinSetCursor(int32_t x, int32_t y);
void WinDrawBox(int32_t column, int32_t row, int32_t width, int32_t height, uint32_t colour, uint32_t background,
                int single, int fill, int solid);
void WinDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width, int32_t style);
// 0xRRGGBB to 0x00BBGGRR (the top byte dropped).
uint32_t RgbToColorref(uint32_t value);
// The console colour table; 0x808080 outside 0 to 15.
uint32_t ConsoleColourToRgb(int32_t index);

// The text and drawing subcommands (draw.cpp), with the signature of a
// subcommand table's handlers; win's table (window.cpp) checks their word
// counts.
int WinCmdWherex(vormaInterp* interp, int argc, char** argv);
int WinCmdWherey(vormaInterp* interp, int argc, char** argv);
int WinCmdGotoxy(vormaInterp* interp, int argc, char** argv);
int WinCmdPuts(vormaInterp* interp, int argc, char** argv);
int WinCmdTextcolor(vormaInterp* interp, int argc, char** argv);
int WinCmdBox(vormaInterp* interp, int argc, char** argv);
int WinCmdLine(vormaInterp* interp, int argc, char** argv);
int WinCmdMoveto(vormaInterp* interp, int argc, char** argv);
int WinCmdRndcolor(vormaInterp* interp, int argc, char** argv);
int WinCmdLineto(vormaInterp* interp, int argc, char** argv);
int WinCmdCircle(vormaInterp* interp, int argc, char** argv);
int WinCmdXpos(vormaInterp* interp, int argc, char** argv);
int WinCmdYpos(vormaInterp* interp, int argc, char** argv);
int WinCmdCls(vormaInterp* interp, int argc, char** argv);
int WinCmdColumns(vormaInterp* interp, int argc, char** argv);
int WinCmdRows(vormaInterp* interp, int argc, char** argv);
int WinCmdSetpos(vormaInterp* interp, int argc, char** argv);
int WinCmdRect(vormaInterp* interp, int argc, char** argv);
int WinCmdPara(vormaInterp* interp, int argc, char** argv);
int WinCmdEllipse(vormaInterp* interp, int argc, char** argv);
int WinCmdHeight(vormaInterp* interp, int argc, char** argv);
int WinCmdWidth(vormaInterp* interp, int argc, char** argv);
int WinCmdPset(vormaInterp* interp, int argc, char** argv);
int WinCmdPaint(vormaInterp* interp, int argc, char** argv);
int WinCmdFont(vormaInterp* interp, int argc, char** argv);
int WinCmdInstances(vormaInterp* interp, int argc, char** argv);
