// Drawing into our windows: lines, fills, arcs, pixels and text with the
// rules of the Windows drawing interface. Colours are 0x00BBGGRR. Nothing
// waits for the server: requests are buffered and go out when the event
// pump runs (or the buffer fills). A dead window or an unknown one draws
// nothing and answers false.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

namespace qplat {

enum PenStyle : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3 };

struct Pen {
  uint32_t colour = 0;
  int width = 0;  // 0 and 1: one pixel, the last pixel left out
  int style = kPenSolid;  // the dashes only for one-pixel pens, gaps untouched
};

// From (x1, y1) to (x2, y2); wider pens have round ends, so a line of
// length 0 is a disc of the pen's width.
bool draw_line(WindowId window, int x1, int y1, int x2, int y2, const Pen& pen);
// Covers [left, right) by [top, bottom).
bool draw_fill_rect(WindowId window, int left, int top, int right, int bottom, uint32_t colour);
// The whole window.
bool draw_clear(WindowId window, uint32_t colour);
bool draw_pixel(WindowId window, int x, int y, uint32_t colour);
// The ellipse inside [left, right) by [top, bottom); fill null leaves the
// inside alone.
bool draw_ellipse(WindowId window, int left, int top, int right, int bottom, const Pen& pen, const uint32_t* fill);
// A rectangle with corners of ellipses corner_w by corner_h.
bool draw_round_rect(WindowId window, int left, int top, int right, int bottom, int corner_w, int corner_h,
                     const Pen& pen, const uint32_t* fill);

struct TextFont {
  // Null or empty: the cell font of code page 437, whose cells are
  // cell_font_size(height). Else a face, `height` pixels high, monospace
  // when the face is not installed.
  const char* face = nullptr;
  int height = 20;
  bool bold = false, italic = false, underline = false;
  int angle = 0;  // tenths of a degree, counter-clockwise
};

// The cell of the code-page-437 font for a height: 10x18 at 20, 8x12 at
// 12, 58x88 at 88, 8x8 at 8; other heights half as wide as high.
void cell_font_size(int height, int* width, int* cell_height);

// The bytes with their top left at x, y; the background fills the text's
// box. Face text is Latin-1, cell text code page 437.
bool draw_text(WindowId window, int x, int y, const char* bytes, size_t n, const TextFont& font, uint32_t fg,
               uint32_t bg);

// Inside the platform: frees what a window's drawing kept (window.cpp
// calls it when the window dies).
void draw_release(WindowRecord* record);

}  // namespace qplat
