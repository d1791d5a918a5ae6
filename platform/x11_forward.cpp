// The X side's routines as the platform library exports them: each loads
// the X library at its first call and forwards to it. Where the library
// cannot be loaded they answer as without a display. Routines that only ask
// about windows already made do not load it.
#include <dlfcn.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/x11_part.h"

namespace qplat {

namespace {

std::atomic<const X11Part*> g_part{nullptr};

const X11Part* load_part() {
  static const X11Part* part = [] {
    // Beside this library first, then by the system's search.
    std::string file = "libquelt_platform_x11.so";
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&pump_events), &self) && self.dli_fname) {
      std::string own = self.dli_fname;
      size_t slash = own.rfind('/');
      if (slash != std::string::npos) file = own.substr(0, slash + 1) + file;
    }
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libquelt_platform_x11.so", RTLD_NOW | RTLD_LOCAL);
    auto entry = lib ? reinterpret_cast<const X11Part* (*)()>(dlsym(lib, "qplat_x11_part")) : nullptr;
    const X11Part* p = entry ? entry() : nullptr;
    g_part.store(p, std::memory_order_release);
    return p;
  }();
  return part;
}

template <typename R>
R absent() {
  if constexpr (!std::is_void_v<R>) return R{};
}

template <typename F, typename... A>
auto forward(F X11Part::*routine, const X11Part* part, A&&... args) {
  using R = std::invoke_result_t<F, A...>;
  if (!part) return absent<R>();
  return (part->*routine)(std::forward<A>(args)...);
}

template <typename F, typename... A>
auto call(F X11Part::*routine, A&&... args) {
  return forward(routine, load_part(), std::forward<A>(args)...);
}

// Without the library loaded no window exists and no connection is open.
template <typename F, typename... A>
auto call_if_loaded(F X11Part::*routine, A&&... args) {
  return forward(routine, g_part.load(std::memory_order_acquire), std::forward<A>(args)...);
}

}  // namespace

bool window_class_register(const std::string& name, WindowProc proc) {
  return call(&X11Part::window_class_register, name, proc);
}
bool window_class_unregister(const std::string& name) { return call(&X11Part::window_class_unregister, name); }
WindowId window_create(const WindowSpec& spec) { return call(&X11Part::window_create, spec); }
bool window_show(WindowId w) { return call_if_loaded(&X11Part::window_show, w); }
bool window_destroy(WindowId w) { return call_if_loaded(&X11Part::window_destroy, w); }
bool window_alive(WindowId w) { return call_if_loaded(&X11Part::window_alive, w); }
bool window_move(WindowId w, int x, int y) { return call_if_loaded(&X11Part::window_move, w, x, y); }
bool window_client_size(WindowId w, int* width, int* height) {
  return call_if_loaded(&X11Part::window_client_size, w, width, height);
}
bool window_outer_size(WindowId w, int* width, int* height) {
  return call_if_loaded(&X11Part::window_outer_size, w, width, height);
}
bool window_set_title(WindowId w, const std::string& title) {
  return call_if_loaded(&X11Part::window_set_title, w, title);
}
bool window_embed(WindowId w, uint32_t parent) { return call_if_loaded(&X11Part::window_embed, w, parent); }
bool screen_rect(int* x, int* y, int* width, int* height) {
  return call(&X11Part::screen_rect, x, y, width, height);
}
int cursor_show(bool show) { return call(&X11Part::cursor_show, show); }
int pump_one_event() { return call_if_loaded(&X11Part::pump_one_event); }
WindowRecord* window_record(WindowId w) { return call_if_loaded(&X11Part::window_record, w); }

bool draw_line(WindowId w, int x1, int y1, int x2, int y2, const Pen& pen) {
  return call_if_loaded(&X11Part::draw_line, w, x1, y1, x2, y2, pen);
}
bool draw_fill_rect(WindowId w, int left, int top, int right, int bottom, uint32_t colour) {
  return call_if_loaded(&X11Part::draw_fill_rect, w, left, top, right, bottom, colour);
}
bool draw_clear(WindowId w, uint32_t colour) { return call_if_loaded(&X11Part::draw_clear, w, colour); }
bool draw_pixel(WindowId w, int x, int y, uint32_t colour) {
  return call_if_loaded(&X11Part::draw_pixel, w, x, y, colour);
}
bool draw_ellipse(WindowId w, int left, int top, int right, int bottom, const Pen& pen, const uint32_t* fill) {
  return call_if_loaded(&X11Part::draw_ellipse, w, left, top, right, bottom, pen, fill);
}
bool draw_round_rect(WindowId w, int left, int top, int right, int bottom, int corner_w, int corner_h,
                     const Pen& pen, const uint32_t* fill) {
  return call_if_loaded(&X11Part::draw_round_rect, w, left, top, right, bottom, corner_w, corner_h, pen, fill);
}
void cell_font_size(int height, int* width, int* cell_height) {
  call(&X11Part::cell_font_size, height, width, cell_height);
}
bool draw_text(WindowId w, int x, int y, const char* bytes, size_t n, const TextFont& font, uint32_t fg,
               uint32_t bg) {
  return call_if_loaded(&X11Part::draw_text, w, x, y, bytes, n, font, fg, bg);
}

bool clipboard_get(std::string& out) { return call(&X11Part::clipboard_get, out); }
bool clipboard_set(const std::string& text) { return call(&X11Part::clipboard_set, text); }
bool clipboard_set_screen_image() { return call(&X11Part::clipboard_set_screen_image); }
bool clipboard_clear() { return call(&X11Part::clipboard_clear); }
bool clipboard_has_content() { return call(&X11Part::clipboard_has_content); }

bool screen_size(int* width, int* height) {
  if (call(&X11Part::screen_size, width, height)) return true;
  *width = *height = 0;
  return false;
}
bool form_metrics(int* char_width, int* line_height) { return call(&X11Part::form_metrics, char_width, line_height); }
bool form_run(Form& form, FormProc proc, void* context) { return call(&X11Part::form_run, form, proc, context); }
bool x_display_open() { return call(&X11Part::x_display_open); }
void x_pump() { call_if_loaded(&X11Part::x_pump); }
int32_t monitor_count() { return call(&X11Part::monitor_count); }

namespace windetail {
Display* display() { return call_if_loaded(&X11Part::window_display); }
}  // namespace windetail

}  // namespace qplat
