// Inside the platform: the X side (windows, drawing, dialog forms, the
// clipboard) is its own library, libquelt_platform_x11.so, loaded at the
// first call that needs it, so a script that never opens a window maps no X
// library. The platform library's routines of that side forward through
// this table; the X library fills it.
#pragma once
#include <X11/Xlib.h>

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/window_detail.h"

#define QPLAT_X11_ROUTINES(X)                                                                          \
  X(window_class_register) X(window_class_unregister) X(window_create) X(window_show) X(window_destroy) \
  X(window_alive) X(window_move) X(window_client_size) X(window_outer_size) X(window_set_title)         \
  X(window_embed) X(screen_rect) X(cursor_show) X(pump_one_event) X(window_record) X(draw_line)          \
  X(draw_fill_rect) X(draw_clear) X(draw_pixel) X(draw_ellipse) X(draw_round_rect) X(cell_font_size)    \
  X(draw_text) X(clipboard_get) X(clipboard_set) X(clipboard_set_screen_image) X(clipboard_clear)       \
  X(clipboard_has_content) X(screen_size) X(form_metrics) X(form_run) X(x_display_open) X(x_pump)       \
  X(monitor_count)

namespace qplat {

struct X11Part {
#define QPLAT_X11_MEMBER(name) decltype(&qplat::name) name;
  QPLAT_X11_ROUTINES(QPLAT_X11_MEMBER)
#undef QPLAT_X11_MEMBER
  decltype(&windetail::display) window_display;
};

}  // namespace qplat

// The X library's one export.
extern "C" const qplat::X11Part* qplat_x11_part();
