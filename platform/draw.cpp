// Drawing through Xlib and Xft. GCs and fonts are made once and kept in
// small pools; a full pool changes its oldest entry in place, so that a
// drawing call allocates nothing and never waits for the server.
#include "platform/draw.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/console.h"
#include "platform/pixel_channels.h"
#include "platform/window_detail.h"

namespace qplat {

// Draws lines, shapes and text into windows named by their id. Each drawing call resolves the id
// through target, takes a GC or font from a shared pool and issues the X request; it answers false
// when the window is unknown or no longer alive. Pool entries belong to one display and are
// forgotten when another appears. A GC or font slot is good only until the next request to its
// pool, which may change it, so callers use one before asking for the next. The Xft drawable is
// kept per window in this context, made by xft_of on the first text and freed by draw_release.
struct DrawContext {
  XftDraw* xft = nullptr;
};

namespace {

struct Target {
  Display* dpy = nullptr;
  Window win = 0;
  WindowRecord* rec = nullptr;
};

// Fills t only on success. The window id is the X window's own id, so it is cast, not looked up.
bool target(WindowId id, Target& t) {
  Display* dpy = windetail::display();
  WindowRecord* r = dpy ? window_record(id) : nullptr;
  if (!r || !r->alive) return false;
  t = {dpy, static_cast<Window>(id), r};
  return true;
}

// X coordinates and sizes are 16-bit on the wire.
short xc(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }
// Negative sizes become 0; a plain cast would turn -1 into 65535.
unsigned short xs(int v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); }

// ---- colours -----------------------------------------------------------------

using pixels::channel_of;
using pixels::channel_value;
pixels::Channel g_red, g_green, g_blue;
bool g_format_ready = false;

// 0x00BBGGRR to a pixel of the default visual.
unsigned long pixel_of(Display* dpy, uint32_t colour) {
  if (!g_format_ready) {
    // The channel layout is read from the visual's masks once and kept for the rest of the
    // process.
    Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
    g_red = channel_of(v->red_mask);
    g_green = channel_of(v->green_mask);
    g_blue = channel_of(v->blue_mask);
    g_format_ready = true;
  }
  return channel_value(g_red, colour & 0xFF) | channel_value(g_green, (colour >> 8) & 0xFF) |
         channel_value(g_blue, (colour >> 16) & 0xFF);
}

// Filled in by hand, without XftColorAllocValue, so there is no round trip to the server and
// nothing to free. Red is in the low byte here, as in pixel_of.
XftColor xft_colour(Display* dpy, uint32_t colour) {
  XftColor c;
  c.pixel = pixel_of(dpy, colour);
  c.color.red = static_cast<unsigned short>((colour & 0xFF) * 257);
  c.color.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
  c.color.blue = static_cast<unsigned short>(((colour >> 16) & 0xFF) * 257);
  c.color.alpha = 0xFFFF;
  return c;
}

// ---- pens and brushes --------------------------------------------------------

struct GcSlot {
  // The GC outlives the pen it was made for: when the slot is reused, its attributes change but
  // the GC stays.
  GC gc = nullptr;
  bool used = false;
  uint32_t colour = 0;
  int width = 0;
  int style = kPenSolid;
};
constexpr int kGcPool = 16;
GcSlot g_gcs[kGcPool];
int g_gc_next = 0;
Display* g_gc_display = nullptr;

// The cosmetic patterns of Windows, drawn then skipped.
const char kDash[] = {18, 6};
const char kDot[] = {3, 3};
const char kDashDot[] = {9, 6, 3, 6};

GC pen_gc(Display* dpy, const Pen& pen) {
  // One-pixel pens alone are dashed; wider ones are solid with round ends.
  int width = pen.width > 1 ? pen.width : 0;
  // A wide pen or a style outside the dash range becomes solid before the lookup, so a dashed pen
  // of width 3 shares the slot of a solid one.
  int style = width == 0 && pen.style >= kPenDash && pen.style <= kPenDashDot ? pen.style : kPenSolid;
  if (g_gc_display != dpy) {
    // GCs belong to the connection that made them, so none of the stored ones may be used with
    // another display.
    for (GcSlot& s : g_gcs) s = GcSlot{};
    g_gc_display = dpy;
  }
  for (GcSlot& s : g_gcs)
    if (s.used && s.colour == pen.colour && s.width == width && s.style == style) return s.gc;
  GcSlot& s = g_gcs[g_gc_next];
  // The slots are taken in a ring: after 16 different pens, the 17th takes slot 0 again, even if
  // that one was used a moment ago.
  g_gc_next = (g_gc_next + 1) % kGcPool;
  if (!s.gc) s.gc = XCreateGC(dpy, DefaultRootWindow(dpy), 0, nullptr);
  XGCValues v;
  v.foreground = pixel_of(dpy, pen.colour);
  v.line_width = width;
  v.line_style = style == kPenSolid ? LineSolid : LineOnOffDash;
  // CapNotLast leaves out the end point of a thin line, so a chain of segments does not draw its
  // joints twice. Wide lines get round ends instead.
  v.cap_style = width == 0 ? CapNotLast : CapRound;
  v.join_style = JoinRound;
  v.graphics_exposures = False;
  XChangeGC(dpy, s.gc, GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle | GCGraphicsExposures,
            &v);
  // The last argument is the length of the pattern array and must match it. A solid pen needs no
  // reset, since LineSolid ignores a pattern left over from an earlier one.
  if (style == kPenDash) XSetDashes(dpy, s.gc, 0, kDash, 2);
  if (style == kPenDot) XSetDashes(dpy, s.gc, 0, kDot, 2);
  if (style == kPenDashDot) XSetDashes(dpy, s.gc, 0, kDashDot, 4);
  s.used = true;
  s.colour = pen.colour;
  s.width = width;
  s.style = style;
  return s.gc;
}

// Fills look only at the colour: any pen of it serves.
GC brush_gc(Display* dpy, uint32_t colour) {
  if (g_gc_display == dpy)
    for (GcSlot& s : g_gcs)
      if (s.used && s.colour == colour) return s.gc;
  // The new entry is a thin solid pen, so a later outline of the same colour can find it too.
  return pen_gc(dpy, Pen{colour, 0, kPenSolid});
}

void fill(const Target& t, GC gc, int x, int y, int w, int h) {
  // Empty and reversed rectangles are dropped here, so callers may pass right - left without
  // checking it.
  if (w > 0 && h > 0) XFillRectangle(t.dpy, t.win, gc, xc(x), xc(y), xs(w), xs(h));
}

// ---- fonts ---------------------------------------------------------------------

struct FontSlot {
  XftFont* font = nullptr;
  std::string face;  // "" the cell font
  int height = 0;
  bool bold = false, italic = false;
  // Tenths of a degree, counterclockwise; 0 is level text.
  int angle = 0;
  // The cell font: its glyphs' offset in the cell and the baseline.
  int glyph_width = 0, baseline = 0;
};
constexpr int kFontPool = 24;
FontSlot g_fonts[kFontPool];
int g_font_next = 0;
Display* g_font_display = nullptr;

bool same_face(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (ca != cb) return false;
  }
  // Both strings must end together: "Mono" against "Monospace" leaves a terminator against 's' and
  // is no match. Only ASCII letters ignore case.
  return *a == *b;
}

XftFont* open_font(Display* dpy, const char* face, double pixels, bool bold, bool italic, int angle) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, std::max(pixels, 1.0));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (angle) {
    // An angle of 900 is 90 degrees, or half of pi. The matrix turns the glyphs, and their
    // advances turn along with them.
    double r = angle / 10.0 * M_PI / 180.0;
    FcMatrix m;
    FcMatrixInit(&m);
    FcMatrixRotate(&m, std::cos(r), std::sin(r));
    FcPatternAddMatrix(pattern, FC_MATRIX, &m);
  }
  XftResult result;
  FcPattern* match = XftFontMatch(dpy, DefaultScreen(dpy), pattern, &result);
  FcChar8* family = nullptr;
  // Fontconfig always finds something: a face that is not installed is
  // replaced by monospace, not by whatever comes closest.
  if (match && !same_face(face, "monospace") &&
      (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
       !same_face(reinterpret_cast<const char*>(family), face))) {
    FcPatternDestroy(match);
    // Only the family changes; size, weight, slant and rotation stay in the pattern for the second
    // match.
    FcPatternDel(pattern, FC_FAMILY);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    match = XftFontMatch(dpy, DefaultScreen(dpy), pattern, &result);
  }
  FcPatternDestroy(pattern);
  XftFont* font = match ? XftFontOpenPattern(dpy, match) : nullptr;
  // XftFontOpenPattern takes over the match when it succeeds, so it is destroyed here only on
  // failure.
  if (!font && match) FcPatternDestroy(match);
  return font;
}

// Closes the font of the slot it hands out, so an older FontSlot pointer may now describe another
// font. Callers open their font first and take the slot afterwards; a failed open therefore evicts
// nothing.
FontSlot* new_slot(Display* dpy) {
  if (g_font_display != dpy) {
    for (FontSlot& s : g_fonts) s = FontSlot{};
    g_font_display = dpy;
  }
  FontSlot& s = g_fonts[g_font_next];
  g_font_next = (g_font_next + 1) % kFontPool;
  if (s.font) XftFontClose(dpy, s.font);
  // Back to the defaults, because the callers set only what they need: cell_font relies on the
  // empty face and angle 0 that find_slot looks for.
  s = FontSlot{};
  return &s;
}

FontSlot* find_slot(Display* dpy, const char* face, int height, bool bold, bool italic, int angle) {
  if (g_font_display != dpy) return nullptr;
  for (FontSlot& s : g_fonts)
    if (s.font && s.height == height && s.bold == bold && s.italic == italic && s.angle == angle &&
        s.face == face)
      return &s;
  return nullptr;
}

// The cell font's glyphs: monospace, as large as fits the cell.
FontSlot* cell_font(Display* dpy, int height, bool bold, bool italic) {
  if (FontSlot* s = find_slot(dpy, "", height, bold, italic, 0)) return s;
  int w, h;
  cell_font_size(height, &w, &h);
  XftFont* font = open_font(dpy, "monospace", h, bold, italic, 0);
  if (!font) return nullptr;
  XGlyphInfo g;
  XftTextExtents8(dpy, font, reinterpret_cast<const FcChar8*>("M"), 1, &g);
  // The first try uses the cell's full height; if its advance is too wide, the size shrinks in
  // proportion. For a cell 8 wide and 16 high and an advance of 10, that is 16 * 8 / 10 = 12.8
  // pixels.
  if (g.xOff > w) {
    XftFontClose(dpy, font);
    font = open_font(dpy, "monospace", static_cast<double>(h) * w / g.xOff, bold, italic, 0);
    if (!font) return nullptr;
    XftTextExtents8(dpy, font, reinterpret_cast<const FcChar8*>("M"), 1, &g);
  }
  FontSlot* s = new_slot(dpy);
  s->font = font;
  // The key is the height the caller asked for, not the cell's: a request for 20 is stored as 20
  // though its cell is 18 high.
  s->height = height;
  s->bold = bold;
  s->italic = italic;
  s->glyph_width = g.xOff;
  // Centres the font's line in the cell: with h = 16, ascent 12 and descent 3, the baseline is (16
  // - 15) / 2 + 12 = 12.
  s->baseline = (h - (font->ascent + font->descent)) / 2 + font->ascent;
  return s;
}

FontSlot* face_font(Display* dpy, const char* face, int height, bool bold, bool italic, int angle) {
  if (FontSlot* s = find_slot(dpy, face, height, bold, italic, angle)) return s;
  XftFont* font = open_font(dpy, face, height, bold, italic, angle);
  if (!font) return nullptr;
  FontSlot* s = new_slot(dpy);
  s->font = font;
  // Stored under the requested name even when open_font fell back to monospace, so the next
  // request for a missing face finds this slot without another search.
  s->face = face;
  s->height = height;
  s->bold = bold;
  s->italic = italic;
  s->angle = angle;
  return s;
}

// May return null when Xft cannot make a drawable; the next call then tries again.
XftDraw* xft_of(const Target& t) {
  if (!t.rec->draw) t.rec->draw = new DrawContext;
  if (!t.rec->draw->xft) {
    int screen = DefaultScreen(t.dpy);
    t.rec->draw->xft = XftDrawCreate(t.dpy, t.win, DefaultVisual(t.dpy, screen), DefaultColormap(t.dpy, screen));
  }
  return t.rec->draw->xft;
}

// ---- frame and block glyphs -----------------------------------------------------

// Arms of the frame glyphs 0xB3 to 0xDA: up, down, left, right, each 0
// none, 1 single, 2 double.
const char* const kFrames[] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020", "2010", "1020", "0110",
    "1001", "1011", "0111", "1101", "0011", "1111", "1102", "2201", "2002", "0202", "2022", "0222", "2202",
    "0022", "2222", "1022", "2011", "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010",
    "0101"};

// Lines of exact cell geometry, so that neighbouring cells join.
void frame_glyph(const Target& t, GC gc, int x0, int y0, int w, int h, uint8_t b) {
  if (b >= 0xDB) {
    switch (b) {
      case 0xDB: fill(t, gc, x0, y0, w, h); break;
      // Lower and right halves take the rounding remainder, so the two halves fill the cell
      // exactly: with h = 15 the upper one gets 7 rows and the lower one 8.
      case 0xDC: fill(t, gc, x0, y0 + h / 2, w, h - h / 2); break;
      case 0xDD: fill(t, gc, x0, y0, w / 2, h); break;
      case 0xDE: fill(t, gc, x0 + w / 2, y0, w - w / 2, h); break;
      default: fill(t, gc, x0, y0, w, h / 2); break;
    }
    return;
  }
  // Valid for 0xB3 to 0xDA: is_frame guards the lower end and the block branch above takes the
  // rest. 0xC4 is entry 17, "0011", a horizontal line.
  const char* arms = kFrames[b - 0xB3];
  int u = arms[0] - '0', d = arms[1] - '0', l = arms[2] - '0', r = arms[3] - '0';
  // Thickness grows with the cell, and a double line's two strokes lie dx or dy either side of the
  // centre. A cell of 10 by 18 gives tx = ty = 1 and dx = dy = 2; the max with tx + 1 keeps a gap
  // between the strokes in tiny cells.
  int tx = std::max(1, (w + 5) / 10), ty = std::max(1, (h + 9) / 18);
  int dx = std::max(tx + 1, w / 5), dy = std::max(ty + 1, h / 8);
  int cx = w / 2, cy = h / 2;
  auto top = [&](int yc) { return yc - ty / 2; };
  auto bottom = [&](int yc) { return yc - ty / 2 + ty; };
  auto left = [&](int xcen) { return xcen - tx / 2; };
  auto right = [&](int xcen) { return xcen - tx / 2 + tx; };
  // Draws a vertical stroke centred on xcen from row a up to, but not including, row z; hseg does
  // the same across.
  auto vseg = [&](int xcen, int a, int z) { fill(t, gc, x0 + left(xcen), y0 + a, tx, z - a); };
  auto hseg = [&](int ycen, int a, int z) { fill(t, gc, x0 + a, y0 + top(ycen), z - a, ty); };
  bool hdouble = l == 2 || r == 2, vdouble = u == 2 || d == 2;
  // Where a line of a double arm ends: at the arm on its own side, through
  // the centre when the opposite arm goes on, else at the far line.
  auto meet = [](int own, int straight, int other, int near2, int centre, int far2) {
    if (own) return own == 2 ? near2 : centre;
    if (straight) return centre;
    if (other) return other == 2 ? far2 : centre;
    return centre;
  };
  if (u == 1) vseg(cx, 0, hdouble ? bottom(cy - dy) : bottom(cy));
  if (d == 1) vseg(cx, hdouble ? top(cy + dy) : top(cy), h);
  if (l == 1) hseg(cy, 0, vdouble ? right(cx - dx) : right(cx));
  if (r == 1) hseg(cy, vdouble ? left(cx + dx) : left(cx), w);
  if (u == 2) {
    vseg(cx - dx, 0, meet(l, d, r, bottom(cy - dy), bottom(cy), bottom(cy + dy)));
    vseg(cx + dx, 0, meet(r, d, l, bottom(cy - dy), bottom(cy), bottom(cy + dy)));
  }
  if (d == 2) {
    // For 0xC9, "0202", in a cell of 10 by 18, cy is 9: the left line has no arm on its own side
    // and starts at the far row 7, while the right one meets the right arm and starts at the near
    // row 11. That makes an outer and an inner corner.
    vseg(cx - dx, meet(l, u, r, top(cy + dy), top(cy), top(cy - dy)), h);
    vseg(cx + dx, meet(r, u, l, top(cy + dy), top(cy), top(cy - dy)), h);
  }
  if (l == 2) {
    hseg(cy - dy, 0, meet(u, r, d, right(cx - dx), right(cx), right(cx + dx)));
    hseg(cy + dy, 0, meet(d, r, u, right(cx - dx), right(cx), right(cx + dx)));
  }
  if (r == 2) {
    hseg(cy - dy, meet(u, l, d, left(cx + dx), left(cx), left(cx - dx)), w);
    hseg(cy + dy, meet(d, l, u, left(cx + dx), left(cx), left(cx - dx)), w);
  }
}

bool is_frame(uint8_t b) { return b >= 0xB3 && b <= 0xDF; }

// A quadrilateral from an origin along a direction and across it.
void fill_band(const Target& t, GC gc, double ox, double oy, double c, double s, double along, double from,
               double to) {
  // Across the text is "down" turned with it: (s, c) in screen axes.
  XPoint p[4];
  // a runs along the text and d across it; y is subtracted because screen rows grow downwards. At
  // 90 degrees c = 0 and s = 1, so a = 10 lands 10 pixels above the origin.
  auto at = [&](double a, double d, XPoint& out) {
    out.x = xc(static_cast<int>(std::lround(ox + a * c + d * s)));
    out.y = xc(static_cast<int>(std::lround(oy - a * s + d * c)));
  };
  at(0, from, p[0]);
  at(along, from, p[1]);
  at(along, to, p[2]);
  at(0, to, p[3]);
  XFillPolygon(t.dpy, t.win, gc, p, 4, Convex, CoordModeOrigin);
}

}  // namespace

// Some heights have a fixed cell, such as 10 by 18 for 20. Others get a cell half as wide as high,
// so 16 gives 8 by 16, and a height of 0 or less gives 1 by 1. Text drawing takes its column
// positions from here.
void cell_font_size(int height, int* width, int* cell_height) {
  switch (height) {
    case 20: *width = 10, *cell_height = 18; return;
    case 12: *width = 8, *cell_height = 12; return;
    case 88: *width = 58, *cell_height = 88; return;
    case 8: *width = 8, *cell_height = 8; return;
    default:
      *cell_height = std::max(height, 1);
      *width = std::max(height / 2, 1);
  }
}

bool draw_line(WindowId window, int x1, int y1, int x2, int y2, const Pen& pen) {
  Target t;
  if (!target(window, t)) return false;
  XDrawLine(t.dpy, t.win, pen_gc(t.dpy, pen), xc(x1), xc(y1), xc(x2), xc(y2));
  return true;
}

// The right and bottom edges are exclusive. An empty rectangle draws nothing and still answers
// true.
bool draw_fill_rect(WindowId window, int left, int top, int right, int bottom, uint32_t colour) {
  Target t;
  if (!target(window, t)) return false;
  fill(t, brush_gc(t.dpy, colour), left, top, right - left, bottom - top);
  return true;
}

// X clips the fill to the window, so the window's size need not be asked for.
bool draw_clear(WindowId window, uint32_t colour) { return draw_fill_rect(window, 0, 0, 32767, 32767, colour); }

bool draw_pixel(WindowId window, int x, int y, uint32_t colour) {
  Target t;
  if (!target(window, t)) return false;
  XDrawPoint(t.dpy, t.win, brush_gc(t.dpy, colour), xc(x), xc(y));
  return true;
}

bool draw_ellipse(WindowId window, int left, int top, int right, int bottom, const Pen& pen, const uint32_t* fill_colour) {
  Target t;
  if (!target(window, t)) return false;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // X outlines an arc one pixel beyond its given size, so the 1 taken off keeps the exclusive
  // edges: 0 to 100 gives w = 99 and touches columns 0 to 99.
  int w = std::max(right - left - 1, 0), h = std::max(bottom - top - 1, 0);
  // The inside comes first so that the outline lies over its rim. X counts angles in 64ths of a
  // degree, so 360 * 64 is the full turn.
  if (fill_colour) XFillArc(t.dpy, t.win, brush_gc(t.dpy, *fill_colour), xc(left), xc(top), xs(w), xs(h), 0, 360 * 64);
  XDrawArc(t.dpy, t.win, pen_gc(t.dpy, pen), xc(left), xc(top), xs(w), xs(h), 0, 360 * 64);
  return true;
}

bool draw_round_rect(WindowId window, int left, int top, int right, int bottom, int corner_w, int corner_h,
                     const Pen& pen, const uint32_t* fill_colour) {
  Target t;
  if (!target(window, t)) return false;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  int w = right - left, h = bottom - top;
  if (w < 1 || h < 1) return true;
  // The corner sizes are whole ellipse diameters, limited to the rectangle: a width of 100 with
  // corner_w 20 gives aw = 19. A corner size of 0 or less gives aw = 0, a square corner.
  int aw = std::clamp(corner_w, 1, w) - 1, ah = std::clamp(corner_h, 1, h) - 1;
  int x1 = right - 1, y1 = bottom - 1;
  // Each entry ends with a start angle and an extent, counted counterclockwise from three o'clock;
  // the top left quarter therefore starts at 90 degrees.
  XArc arcs[4] = {{xc(left), xc(top), xs(aw), xs(ah), 90 * 64, 90 * 64},
                  {xc(x1 - aw), xc(top), xs(aw), xs(ah), 0, 90 * 64},
                  {xc(x1 - aw), xc(y1 - ah), xs(aw), xs(ah), 270 * 64, 90 * 64},
                  {xc(left), xc(y1 - ah), xs(aw), xs(ah), 180 * 64, 90 * 64}};
  if (fill_colour) {
    GC gc = brush_gc(t.dpy, *fill_colour);
    XFillArcs(t.dpy, t.win, gc, arcs, 4);
    // Two overlapping bands fill the cross between the corners: with w = 100 and aw = 19 this one
    // starts 9 pixels in and is 82 wide, and the next spans the full width between the upper and
    // lower corners.
    fill(t, gc, left + aw / 2, top, w - 2 * (aw / 2), h);
    fill(t, gc, left, top + ah / 2, w, h - 2 * (ah / 2));
  }
  // Requested after the filling is done, because pen_gc may change the very GC that filled.
  GC gc = pen_gc(t.dpy, pen);
  XDrawArcs(t.dpy, t.win, gc, arcs, 4);
  XSegment sides[4] = {{xc(left + aw / 2), xc(top), xc(x1 - aw / 2), xc(top)},
                       {xc(left + aw / 2), xc(y1), xc(x1 - aw / 2), xc(y1)},
                       {xc(left), xc(top + ah / 2), xc(left), xc(y1 - ah / 2)},
                       {xc(x1), xc(top + ah / 2), xc(x1), xc(y1 - ah / 2)}};
  XDrawSegments(t.dpy, t.win, gc, sides, 4);
  return true;
}

bool draw_text(WindowId window, int x, int y, const char* bytes, size_t n, const TextFont& font, uint32_t fg,
               uint32_t bg) {
  Target t;
  if (!target(window, t) || !bytes) return false;
  if (n == 0) return true;
  XftDraw* xft = xft_of(t);
  if (!xft) return false;
  XftColor colour = xft_colour(t.dpy, fg);
  GC back = brush_gc(t.dpy, bg);
  if (!font.face || !*font.face) {
    FontSlot* f = cell_font(t.dpy, font.height, font.bold, font.italic);
    if (!f) return false;
    int w, h;
    cell_font_size(font.height, &w, &h);
    // The background of the whole run is painted first, so glyphs that reach into a neighbouring
    // cell are not cut off by it.
    fill(t, back, x, y, static_cast<int>(std::min<size_t>(n, 65535)) * w, h);
    GC front = brush_gc(t.dpy, fg);
    for (size_t i = 0; i < n && i < 65535; ++i) {
      int cx = x + static_cast<int>(i) * w;
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      // Frame and block bytes are drawn as rectangles, since a font's own glyphs need not reach
      // the cell's edges.
      if (is_frame(b)) {
        frame_glyph(t, front, cx, y, w, h, b);
        continue;
      }
      FcChar32 cp = cp437_to_unicode(b);
      // A space needs nothing beyond the background. Other glyphs are centred in the cell: with w
      // = 10 and a glyph width of 8 they start 1 pixel in.
      if (cp != 0x20) XftDrawString32(xft, &colour, f->font, cx + (w - f->glyph_width) / 2, y + f->baseline, &cp, 1);
    }
    if (font.underline) fill(t, front, x, y + h - std::max(1, h / 16) - 1, static_cast<int>(n) * w, std::max(1, h / 16));
    return true;
  }
  FontSlot* f = face_font(t.dpy, font.face, font.height, font.bold, font.italic, font.angle);
  if (!f) return false;
  const FcChar8* text = reinterpret_cast<const FcChar8*>(bytes);
  int len = static_cast<int>(std::min<size_t>(n, 32767));
  XGlyphInfo g;
  XftTextExtents8(t.dpy, f->font, text, len, &g);
  int ascent = f->font->ascent, height = f->font->ascent + f->font->descent;
  int thickness = std::max(1, font.height / 14);
  if (font.angle == 0) {
    // The background is as wide as the text's advance and as high as the font's line, so
    // successive runs placed by advance adjoin.
    fill(t, back, x, y, g.xOff, height);
    XftDrawString8(xft, &colour, f->font, xc(x), xc(y + ascent), text, len);
    if (font.underline) fill(t, brush_gc(t.dpy, fg), x, y + ascent + 1, g.xOff, thickness);
    return true;
  }
  double r = font.angle / 10.0 * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
  // For turned text the advance has both an x and a y part; its length is the width of the band,
  // so 30 and 40 give 50.
  double along = std::hypot(g.xOff, g.yOff);
  fill_band(t, back, x, y, c, s, along, 0, height);
  // x and y name the top left corner of the text, so the baseline's origin lies one ascent across
  // it: at 90 degrees that is x + ascent, with y unchanged.
  XftDrawString8(xft, &colour, f->font, xc(static_cast<int>(std::lround(x + ascent * s))),
                 xc(static_cast<int>(std::lround(y + ascent * c))), text, len);
  if (font.underline) fill_band(t, brush_gc(t.dpy, fg), x, y, c, s, along, ascent + 1, ascent + 1 + thickness);
  return true;
}

// Clearing the pointer makes a second call harmless, and text drawn later would get a new context
// from xft_of.
void draw_release(WindowRecord* record) {
  if (!record || !record->draw) return;
  if (record->draw->xft) XftDrawDestroy(record->draw->xft);
  delete record->draw;
  record->draw = nullptr;
}

}  // namespace qplat
