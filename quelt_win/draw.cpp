// The text and drawing subcommands of win, and the drawing operations they
// share. Everything is drawn at once; without a live window nothing is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/random.h"
#include "platform/draw.h"
#include "quelt_win/winstate.h"

namespace {

constexpr uint32_t kGrey = 0xA9A9A9;
// Colours here are held as 0xBBGGRR, blue in the high byte; the words a script writes are #RRGGBB.
constexpr uint32_t kBlue = 0xFF0000;
constexpr int32_t kLineMax = 6400;  // the widest box line

// The longest 64-bit number takes 20 characters with its sign, so 24 are enough.
void set_number(vormaInterp* interp, int64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%lli", static_cast<long long>(n));
  WinSetResult(interp, text);
}

// Raises small and negative numbers to low without an error, which is why most coordinates below
// can't be negative.
int32_t word_at_least(const char* w, int32_t low) { return std::max(readint32(w), low); }

// The colour-word rule; `keep` is what a word beginning with "-" leaves.
uint32_t colour_word(const char* w, uint32_t keep) {
  // #ff8000 becomes 0x0080FF. The "-" rule in the next line lets an option stand where a colour is
  // expected: in a line command whose seventh word is -dash, the colour keeps its default and
  // style_words still finds the option.
  if (w[0] == '#') return RgbToColorref(static_cast<uint32_t>(parsehex64(w + 1)));
  if (w[0] == '-') return keep;
  return ConsoleColourToRgb(ColourNameToAttr(w) & 0xFF);
}

// The pen style of the last style word from argv[from] on.
int style_words(int argc, char** argv, int from) {
  int style = qplat::kPenSolid;
  for (int i = from; i < argc; ++i) {
    if (std::strcmp(argv[i], "-dash") == 0) style = qplat::kPenDash;
    else if (std::strcmp(argv[i], "-dot") == 0) style = qplat::kPenDot;
    else if (std::strcmp(argv[i], "-dotdash") == 0) style = qplat::kPenDashDot;
  }
  return style;
}

// The cell of the current font height; 0, 0 for a height without one.
void cell(int32_t* w, int32_t* h) {
  *w = WinCellWidth(1);
  *h = WinCellHeight(1);
}

// n cells, wrapping as the 32-bit product does on Windows.
int32_t cells(int32_t n, int32_t size) {
  // The product is taken unsigned because signed overflow is undefined in C++; 3 cells of 8 give
  // 24.
  return static_cast<int32_t>(static_cast<uint32_t>(n) * static_cast<uint32_t>(size));
}

// The rounding of MulDiv on Windows: halves away from zero.
int32_t mul_div(int32_t a, int32_t b, int32_t c) {
  // The product of two 32-bit numbers fits in 64 bits. Half of c is added on the side of the sign:
  // 1 * 1 / 2 gives 1 and -1 * 1 / 2 gives -1. c has to be positive.
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

bool has_face() { return WinState.face_name && *WinState.face_name; }

}  // namespace

uint32_t RgbToColorref(uint32_t value) {
  // Swaps the outer bytes and drops anything above 24 bits: 0xFF8000 becomes 0x0080FF. Applied
  // twice it gives the first value back.
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

uint32_t ConsoleColourToRgb(int32_t index) {
  // The entries are 0xBBGGRR as well, so index 9 is blue and index 12 is red.
  static const uint32_t kTable[16] = {0x000000, 0x8B0000, 0x006400, 0x8B8B00, 0x00008B, 0x808080,
                                      0x0045FF, 0xA9A9A9, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0x800080, 0x00FFFF, 0xFFFFFF};
  // Anything outside 0 to 15 is mid grey. colour_word passes up to eight bits, so an attribute
  // with a bit set above the low four ends here.
  return index >= 0 && index < 16 ? kTable[index] : 0x808080;
}

// The cursor carries no unit. Text in cursor mode 1 reads it as cells, while WinCmdLineto takes it
// as pixels.
void WinSetCursor(int32_t x, int32_t y) {
  WinState.cursor_x = x;
  WinState.cursor_y = y;
}

// Window 0 stands for the program's own window and size 0 for the current font height. Null or
// empty text, or a window that is gone, draws nothing and gives no message. The cursor is not
// moved.
void Print(const char* text, int32_t x, int32_t y, uint32_t fg, uint32_t bg, int32_t size, int32_t angle,
           qplat::WindowId window) {
  WinSourceLine = __LINE__;
  if (!window) window = WinState.window;
  if (!window || !text || !*text || !qplat::window_alive(window)) return;
  int32_t height = size > 0 ? size : WinState.font_height;
  qplat::TextFont font;
  font.bold = WinState.bold != 0;
  font.italic = WinState.italic != 0;
  font.underline = WinState.underline != 0;
  font.angle = angle;
  if (angle) {
    // Turned text needs an outline font.
    font.face = has_face() ? WinState.face_name : "Lucida Console";
    // With a named face the height is in points and becomes pixels at 96 to the inch: 12 gives 16.
    // Without one it is used as it is.
    font.height = has_face() ? mul_div(height, 96, 72) : height;
  } else {
    // A null face leaves the choice of font to draw_text.
    font.face = has_face() ? WinState.face_name : nullptr;
    font.height = has_face() ? mul_div(height, 96, 72) : height;
  }
  // Only text in the current size sits on the cell grid. An explicit size makes x and y pixels
  // even in cursor mode 1, and so does a height that has no cell, where w is 0.
  if (size == 0 && WinState.cursor_mode == 1) {
    int32_t w, h;
    cell(&w, &h);
    if (w) {
      x = cells(x, w);
      y = cells(y, h);
    }
  }
  if (!qplat::draw_text(window, x, y, text, std::strlen(text), font, fg, bg))
    WinMessageBox("TextOut failed in Print", "Error");
}

void PutChar(int32_t character) {
  WinSourceLine = __LINE__;
  if (!WinState.window || !qplat::window_alive(WinState.window)) return;
  // Only the height is set: the face, bold, italic and underline of WinState don't apply to single
  // characters.
  qplat::TextFont font;
  font.height = WinState.font_height;
  int32_t w, h;
  cell(&w, &h);
  char c = static_cast<char>(character & 0xFF);
  // The cursor is read as cells here whatever cursor_mode says, unlike in Print. It stays where it
  // is, so the caller moves it for each character.
  if (!qplat::draw_text(WinState.window, cells(WinState.cursor_x, w), cells(WinState.cursor_y, h), &c, 1, font,
                        WinState.text_colour, WinState.back_colour))
    WinMessageBox("TextOut failed in PutChar", "Error");
}

// Takes pixels and draws in the program's own window; the cell grid and cursor_mode play no part.
void WinDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t width, int32_t style) {
  WinSourceLine = __LINE__;
  qplat::draw_line(WinState.window, x1, y1, x2, y2, qplat::Pen{colour, width, style});
}

// Column and row are cells counted from 0. Whole rows go through Print and lone side pieces
// through PutChar, and Print turns cells into pixels only in cursor mode 1, so the caller must set
// that mode first, as WinCmdBox does. A box 5 wide and 3 high is a top edge, one inner row and a
// bottom edge.
void WinDrawBox(int32_t column, int32_t row, int32_t width, int32_t height, uint32_t colour, uint32_t background,
                int single, int fill, int solid) {
  WinSourceLine = __LINE__;
  column = std::max(column, 0);
  row = std::max(row, 0);
  width = std::clamp(width, 0, kLineMax);
  height = std::clamp(height, 0, 256);
  // An empty box draws nothing. This test and the branch for width 1 also make sure that edge is
  // called with a width of 2 or more.
  if (width == 0 || height == 0) return;
  struct Kind {
    char tl, tr, bl, br, h, v;
  };
  static const Kind kDouble = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
  static const Kind kSingle = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
  static const Kind kSolid = {'\xDB', '\xDB', '\xDB', '\xDB', '\xDB', '\xDB'};
  // solid wins over single; with neither the box gets the double line.
  const Kind& k = solid ? kSolid : single ? kSingle : kDouble;
  // PutChar takes its colours from WinState, so the box colours are put there for the time being.
  // There is no return before they are put back at the end; one added in between would leave later
  // text in the colours of the box. The cursor is not restored.
  uint32_t saved_text = WinState.text_colour, saved_back = WinState.back_colour;
  WinState.text_colour = colour;
  WinState.back_colour = background;
  std::string line;
  // Builds one full row: width 5 gives the first character, three in the middle and the last.
  // Below 2 the count of the middle would turn into a huge unsigned number.
  auto edge = [&](char first, char middle, char last) {
    line.assign(1, first);
    line.append(static_cast<size_t>(width - 2), middle);
    line += last;
  };
  if (width == 1) {
    for (int32_t i = 0; i < height; ++i) {
      WinSetCursor(column, row + i);
      PutChar(static_cast<uint8_t>(k.v));
    }
  } else if (height == 1) {
    line.assign(static_cast<size_t>(width), k.h);
    Print(line.c_str(), column, row, colour, background, 0, 0, 0);
  } else {
    edge(k.tl, k.h, k.tr);
    Print(line.c_str(), column, row, colour, background, 0, 0, 0);
    // 0 for a height of 2, where the two edges meet and the loop does nothing.
    int32_t inner = height - 2;
    for (int32_t i = 0; i < inner; ++i) {
      // A filled row is printed whole, with spaces that wipe what was there. Without fill only the
      // two side characters are drawn and the picture between them stays.
      if (fill) {
        edge(k.v, ' ', k.v);
        Print(line.c_str(), column, row + 1 + i, colour, background, 0, 0, 0);
      } else {
        WinSetCursor(column, row + 1 + i);
        PutChar(static_cast<uint8_t>(k.v));
        WinSetCursor(column + width - 1, row + 1 + i);
        PutChar(static_cast<uint8_t>(k.v));
      }
    }
    edge(k.bl, k.h, k.br);
    Print(line.c_str(), column, row + 1 + inner, colour, background, 0, 0, 0);
  }
  WinState.text_colour = saved_text;
  WinState.back_colour = saved_back;
}

// ---- the subcommands ----------------------------------------------------------
// Each has at least the words its entry in win's table asks for (window.cpp).

int WinCmdWherex(vormaInterp* interp, int, char**) {
  // Counted from 0, and in whatever unit was stored last: after gotoxy 3 2 the answer is 2.
  set_number(interp, WinState.cursor_x);
  return 0;
}

int WinCmdWherey(vormaInterp* interp, int, char**) {
  set_number(interp, WinState.cursor_y);
  return 0;
}

// Scripts count from 1, the cursor from 0. gotoxy 3 2 stores 2, 1 and turns on cell mode. With -t
// and a cell of 8 by 16 it stores the pixels 16, 16 instead and leaves the mode alone; for a
// height without a cell the cursor doesn't move.
int WinCmdGotoxy(vormaInterp*, int argc, char** argv) {
  int32_t column = std::max(readint32(argv[2]) - 1, 0), row = std::max(readint32(argv[3]) - 1, 0);
  bool pixels = false;
  for (int i = 4; i < argc; ++i) pixels = pixels || std::strcmp(argv[i], "-t") == 0;
  if (!pixels) {
    WinState.cursor_mode = 1;
    WinSetCursor(column, row);
    return 0;
  }
  int32_t w, h;
  cell(&w, &h);
  if (w) WinSetCursor(cells(column, w), cells(row, h));
  return 0;
}

// An option in the last place has no value and is ignored. With -size the cursor is taken as
// pixels, because Print uses the grid only for size 0. The cursor stays put, so a second puts
// draws over the first.
int WinCmdPuts(vormaInterp*, int argc, char** argv) {
  int32_t size = 0, angle = 0;
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-size") == 0) size = word_at_least(argv[i + 1], 4);
    else if (std::strcmp(argv[i], "-rot") == 0) angle = word_at_least(argv[i + 1], 0);
  }
  Print(argv[2], WinState.cursor_x, WinState.cursor_y, WinState.text_colour, WinState.back_colour, size, angle, 0);
  return 0;
}

int WinCmdTextcolor(vormaInterp* interp, int argc, char** argv) {
  // The background goes to black first, so naming just a text colour also resets it. A first word
  // of "-" keeps the text colour and lets the script change the background alone.
  WinState.back_colour = 0;
  if (argc < 3) {
    WinState.text_colour = kGrey;
  } else {
    WinState.text_colour = colour_word(argv[2], WinState.text_colour);
    if (argc > 3) WinState.back_colour = colour_word(argv[3], 0);
  }
  WinSetResult(interp, "1");
  return 0;
}

// The colours have fixed places, yet options are looked for from the same place on: in box 1 1 20
// 5 -single the option stands where the colour would be and the colour stays grey.
int WinCmdBox(vormaInterp* interp, int argc, char** argv) {
  int32_t column = std::max(readint32(argv[2]) - 1, 0), row = std::max(readint32(argv[3]) - 1, 0);
  int32_t width = word_at_least(argv[4], 0), height = word_at_least(argv[5], 0);
  uint32_t colour = argc > 6 ? colour_word(argv[6], kGrey) : kGrey;
  uint32_t background = argc > 7 ? colour_word(argv[7], 0) : 0;
  int single = 0, solid = 0, fill = 1;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "-single") == 0) single = 1;
    else if (std::strcmp(argv[i], "-solid") == 0) solid = 1;
    else if (std::strcmp(argv[i], "-nofill") == 0) fill = 0;
  }
  // WinDrawBox needs cell mode. It stays on afterwards, so later text is placed by cells too.
  WinState.cursor_mode = 1;
  WinDrawBox(column, row, width, height, colour, background, single, fill, solid);
  WinSetResult(interp, "1");
  return 0;
}

int WinCmdLine(vormaInterp* interp, int argc, char** argv) {
  int32_t x1 = word_at_least(argv[2], 0), y1 = word_at_least(argv[3], 0);
  int32_t x2 = word_at_least(argv[4], 0), y2 = word_at_least(argv[5], 0);
  uint32_t colour = argc > 6 ? colour_word(argv[6], 0) : 0;
  int32_t width = argc > 7 ? word_at_least(argv[7], 0) : 0;
  WinDrawLine(x1, y1, x2, y2, colour, width, style_words(argc, argv, 6));
  WinSetResult(interp, "1");
  return 0;
}

int WinCmdMoveto(vormaInterp* interp, int, char** argv) {
  WinSetCursor(word_at_least(argv[2], 0), word_at_least(argv[3], 0));
  WinSetResult(interp, "1");
  return 0;
}

int WinCmdRndcolor(vormaInterp* interp, int argc, char** argv) {
  // Low starts at 1, so the default range leaves out black. A word of "-" keeps the default of
  // that bound.
  int32_t low = 1, high = 0xFFFFFF;
  if (argc > 2 && std::strcmp(argv[2], "-") != 0) low = word_at_least(argv[2], 1);
  if (argc > 3 && std::strcmp(argv[3], "-") != 0) high = word_at_least(argv[3], 1);
  char text[16];
  // Padded to six digits so that the result can be used as a colour word: 255 gives #0000ff.
  std::snprintf(text, sizeof text, "#%6.6x", static_cast<unsigned>(mtrandom(low, high)));
  WinSetResult(interp, text);
  return 0;
}

// Draws between the given point and the cursor and doesn't move the cursor. A chain of lines needs
// a moveto before each new piece; without it all the lines meet in one point.
int WinCmdLineto(vormaInterp* interp, int argc, char** argv) {
  int32_t x = word_at_least(argv[2], 0), y = word_at_least(argv[3], 0);
  uint32_t colour = argc > 4 ? colour_word(argv[4], 0) : 0;
  int32_t width = argc > 5 ? word_at_least(argv[5], 0) : 0;
  WinDrawLine(x, y, WinState.cursor_x, WinState.cursor_y, colour, width, style_words(argc, argv, 6));
  WinSetResult(interp, "1");
  return 0;
}

// x and y are the centre. A given diameter is at least 2; without one it is 1.
int WinCmdCircle(vormaInterp* interp, int argc, char** argv) {
  int32_t x = word_at_least(argv[2], 0), y = word_at_least(argv[3], 0);
  uint32_t outline = argc > 4 ? colour_word(argv[4], kGrey) : kGrey;
  int32_t diameter = argc > 5 ? word_at_least(argv[5], 2) : 1;
  bool filled = false;
  uint32_t fill = outline;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "-fill") != 0) continue;
    filled = true;
    // With no word after -fill, or one that begins with "-", the fill is the outline colour and
    // the circle becomes the dot drawn below.
    if (i + 1 < argc) fill = colour_word(argv[i + 1], outline);
  }
  int style = style_words(argc, argv, 4);
  if (filled && fill == outline) {
    // A line of length 0 with a round pen: a dot of the diameter.
    WinDrawLine(x, y, x, y, outline, diameter, qplat::kPenSolid);
  } else {
    // Halving drops the remainder, but right and bottom are counted from left and top, so the full
    // diameter is kept: 5 around x = 10 runs from 8 to 13.
    int32_t left = x - diameter / 2, top = y - diameter / 2;
    qplat::draw_ellipse(WinState.window, left, top, left + diameter, top + diameter,
                        qplat::Pen{outline, 1, style}, filled ? &fill : nullptr);
  }
  WinSetResult(interp, "1");
  return 0;
}

// The answer is the number of cells, at least 1, times the cell width: 3 cells of 8 give 24. For a
// height without a cell it is 0.
int WinCmdXpos(vormaInterp* interp, int, char** argv) {
  int32_t w, h;
  cell(&w, &h);
  set_number(interp, cells(word_at_least(argv[2], 1), w));
  return 0;
}

int WinCmdYpos(vormaInterp* interp, int, char** argv) {
  int32_t w, h;
  cell(&w, &h);
  set_number(interp, cells(word_at_least(argv[2], 1), h));
  return 0;
}

int WinCmdCls(vormaInterp*, int argc, char** argv) {
  qplat::draw_clear(WinState.window, argc > 2 ? colour_word(argv[2], 0) : 0);
  return 0;
}

int WinCmdColumns(vormaInterp* interp, int, char**) {
  set_number(interp, qplat::window_alive(WinState.window) ? WinState.columns : 0);
  return 0;
}

int WinCmdRows(vormaInterp* interp, int, char**) {
  set_number(interp, qplat::window_alive(WinState.window) ? WinState.rows : 0);
  return 0;
}

int WinCmdSetpos(vormaInterp*, int, char** argv) {
  // Leaves cell mode: text after setpos is placed by pixels until gotoxy or box turns the mode on
  // again. The words count from 1, so setpos 1 1 is the corner 0, 0.
  WinState.cursor_mode = 0;
  WinSetCursor(std::max(readint32(argv[2]) - 1, 0), std::max(readint32(argv[3]) - 1, 0));
  return 0;
}

// -round goes before -fill and always paints the inside, black unless -fill names a colour. -fill
// alone paints the area and ignores outline, width and style. With neither, four lines are drawn
// and the inside is left as it was.
int WinCmdRect(vormaInterp*, int argc, char** argv) {
  int32_t x = word_at_least(argv[2], 1), y = word_at_least(argv[3], 1);
  int32_t w = word_at_least(argv[4], 1), h = word_at_least(argv[5], 1);
  uint32_t outline = argc > 6 ? colour_word(argv[6], 0) : 0;
  int32_t width = argc > 7 ? word_at_least(argv[7], 0) : 0;
  uint32_t fill = 0;
  int32_t radius = 10;
  bool filled = false, round = false;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "-fill") == 0) {
      filled = true;
      if (i + 1 < argc) fill = colour_word(argv[i + 1], 0);
    } else if (std::strcmp(argv[i], "-round") == 0) {
      round = true;
      if (i + 1 < argc) radius = word_at_least(argv[i + 1], 0);
    }
  }
  int style = style_words(argc, argv, 6);
  // Added as unsigned numbers, so a sum that is too large wraps, where signed overflow would be
  // undefined.
  int32_t right = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
  int32_t bottom = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h));
  if (round) {
    qplat::draw_round_rect(WinState.window, x, y, right, bottom, radius, radius, qplat::Pen{outline, width, style},
                           &fill);
  } else if (filled) {
    qplat::draw_fill_rect(WinState.window, x, y, right, bottom, fill);
  } else {
    WinDrawLine(x, y, right, y, outline, width, style);
    WinDrawLine(x, y, x, bottom, outline, width, style);
    WinDrawLine(x, bottom, right, bottom, outline, width, style);
    WinDrawLine(right, y, right, bottom, outline, width, style);
  }
  return 0;
}

// angle1 is the direction of the first side and angle2 the turn from there to the second. From 10,
// 10 with sides 20 and 30 and both angles at 90, the corners are 10, 10, then 10, 30, then -20, 30
// and last -20, 10.
int WinCmdPara(vormaInterp*, int argc, char** argv) {
  double x = word_at_least(argv[2], 1), y = word_at_least(argv[3], 1);
  double side1 = word_at_least(argv[4], 1), side2 = word_at_least(argv[5], 1);
  double angle1 = argc > 6 ? word_at_least(argv[6], 0) : 90, angle2 = argc > 7 ? word_at_least(argv[7], 0) : 90;
  uint32_t colour = argc > 8 ? colour_word(argv[8], 0) : 0;
  int32_t width = argc > 9 ? word_at_least(argv[9], 0) : 1;
  int style = style_words(argc, argv, 6);
  constexpr double kRadians = 0.017453292519943295;
  double a1 = angle1 * kRadians, a12 = (angle1 + angle2) * kRadians, a1r = (angle1 + 180) * kRadians;
  // The clamp comes before the cast because converting a double outside the range of int32_t is
  // undefined. The first two corners are cut, the last two rounded.
  auto cut = [](double v) { return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  auto round = [](double v) { return static_cast<int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); };
  int32_t x0 = cut(x), y0 = cut(y);
  int32_t x1 = cut(x + side1 * std::cos(a1)), y1 = cut(y + side1 * std::sin(a1));
  // Goes on from the whole-number corner before it, not from the exact one, so each side starts on
  // the pixel where the last one ended.
  int32_t x2 = round(x1 + side2 * std::cos(a12)), y2 = round(y1 + side2 * std::sin(a12));
  int32_t x3 = round(x2 + side1 * std::cos(a1r)), y3 = round(y2 + side1 * std::sin(a1r));
  WinDrawLine(x0, y0, x1, y1, colour, width, style);
  WinDrawLine(x1, y1, x2, y2, colour, width, style);
  WinDrawLine(x2, y2, x3, y3, colour, width, style);
  // Joins the first and last corners directly, so the figure closes even when rounding has moved
  // the last corner by a pixel.
  WinDrawLine(x0, y0, x3, y3, colour, width, style);
  return 0;
}

// x and y are the upper left corner of the surrounding box, not the centre as in WinCmdCircle. The
// ellipse is always filled, in blue when -fill gives no other colour. The width is 1 when left
// out, but a given 0 is passed on.
int WinCmdEllipse(vormaInterp*, int argc, char** argv) {
  int32_t x = word_at_least(argv[2], 1), y = word_at_least(argv[3], 1);
  int32_t w = word_at_least(argv[4], 1), h = word_at_least(argv[5], 1);
  uint32_t outline = argc > 6 ? colour_word(argv[6], kBlue) : kBlue;
  uint32_t fill = kBlue;
  int32_t width = argc >= 8 ? word_at_least(argv[7], 0) : 1;
  for (int i = 6; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-fill") == 0) fill = colour_word(argv[i + 1], kBlue);
  int32_t right = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
  int32_t bottom = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h));
  qplat::draw_ellipse(WinState.window, x, y, right, bottom, qplat::Pen{outline, width, style_words(argc, argv, 6)},
                      &fill);
  return 0;
}

int WinCmdHeight(vormaInterp* interp, int, char**) {
  // The sizes start at 0, which is the answer if window_outer_size fills in nothing.
  int w = 0, h = 0;
  qplat::window_outer_size(WinState.window, &w, &h);
  set_number(interp, h);
  return 0;
}

int WinCmdWidth(vormaInterp* interp, int, char**) {
  int w = 0, h = 0;
  qplat::window_outer_size(WinState.window, &w, &h);
  set_number(interp, w);
  return 0;
}

int WinCmdPset(vormaInterp* interp, int argc, char** argv) {
  // A word beginning with "-" keeps the text colour.
  uint32_t colour = argc > 4 ? colour_word(argv[4], WinState.text_colour) : WinState.text_colour;
  qplat::draw_pixel(WinState.window, word_at_least(argv[2], 1), word_at_least(argv[3], 1), colour);
  WinSetResult(interp, "1");
  return 0;
}

// Answers 1 and starts the count again once the paints reach the threshold. With a threshold of 3
// and 2 paints it answers 0 and keeps the 2, so the next paint is enough.
int WinCmdPaint(vormaInterp* interp, int argc, char** argv) {
  int32_t threshold = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-poll") == 0) {
      // -poll reports waiting paints without clearing them. With none waiting the loop goes on and
      // the test below answers 0.
      if (WinState.paints != 0) {
        WinSetResult(interp, "1");
        return 0;
      }
    } else {
      threshold = word_at_least(argv[i], 1);
    }
  }
  if (WinState.paints >= threshold) {
    WinState.paints = 0;
    WinSetResult(interp, "1");
  } else {
    WinSetResult(interp, "0");
  }
  return 0;
}

// The words act from left to right, and the styles add up over calls until -normal or -clear. An
// option that needs a value is ignored in the last place.
int WinCmdFont(vormaInterp*, int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const char* w = argv[i];
    bool more = i + 1 < argc;
    if (std::strcmp(w, "-bold") == 0) {
      WinState.bold = 1;
    } else if (std::strcmp(w, "-italic") == 0) {
      WinState.italic = 1;
    } else if (std::strcmp(w, "-underline") == 0) {
      WinState.underline = 1;
    } else if (std::strcmp(w, "-normal") == 0) {
      WinState.bold = WinState.italic = WinState.underline = 0;
    } else if (std::strcmp(w, "-clear") == 0) {
      // Underline is not touched here; -normal turns it off.
      WinState.bold = WinState.italic = 0;
      freestr(&WinState.face_name);
    } else if (more && std::strcmp(w, "-name") == 0) {
      // The value is stepped over even when it is empty, and an empty one leaves the present face
      // as it is.
      if (*argv[++i]) {
        freestr(&WinState.face_name);
        appendstr(&WinState.face_name, argv[i], 0);
      }
    } else if (more && std::strcmp(w, "-size") == 0) {
      // Sizes below 4 become 4. Print reads this height as points once a face is named and as
      // pixels otherwise.
      if (*argv[++i]) WinState.font_height = word_at_least(argv[i], 4);
    }
  }
  return 0;
}

int WinCmdInstances(vormaInterp* interp, int, char**) {
  set_number(interp, WinState.calls);
  return 0;
}
