#include "platform/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/pixel_channels.h"
#include "platform/xconn.h"

namespace qplat {
namespace {

// Empty optional: the clipboard holds nothing; an empty text is still content.
std::optional<std::string>& store() {
  static std::optional<std::string> s;
  return s;
}

// ---- the X CLIPBOARD selection ---------------------------------------------

struct Selection {
  bool owning = false;
  std::string text;  // what we serve while we own the selection
  std::string png;   // a picture served instead of the text, when not empty
  // A transfer from another owner.
  bool waiting = false, incr = false, done = false, refused = false;
  std::string received;
  // Ensures one atexit registration however often text is set; hand_to_manager checks for itself
  // whether there is still anything to hand over.
  bool exit_hook = false;
  bool saved = false;  // the clipboard manager took the text
};

Selection& sel() {
  static Selection s;
  return s;
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte such
    // as 0xA9 fits no pattern, gives 0 and rejects the text.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// Other clients read UTF8_STRING as UTF-8: bytes that are not are Latin-1.
std::string as_utf8(const std::string& s) { return valid_utf8(s) ? s : xconn::latin1_to_utf8(s); }

void serve(XSelectionRequestEvent& req) {
  Display* dpy = req.display;
  Atom targets = xconn::atom("TARGETS"), utf8 = xconn::atom("UTF8_STRING"), text = xconn::atom("TEXT");
  Atom png = xconn::atom("image/png");
  Atom property = req.property == None ? req.target : req.property;
  bool ok = sel().owning;
  bool image = !sel().png.empty();
  if (ok && req.target == targets) {
    Atom texts[] = {targets, utf8, XA_STRING, text}, images[] = {targets, png};
    XChangeProperty(dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(image ? images : texts), image ? 2 : 4);
  } else if (ok && image && req.target == png) {
    XChangeProperty(dpy, req.requestor, property, png, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(sel().png.data()), static_cast<int>(sel().png.size()));
  } else if (ok && !image && (req.target == utf8 || req.target == XA_STRING || req.target == text)) {
    std::string bytes = req.target == XA_STRING ? sel().text : as_utf8(sel().text);
    XChangeProperty(dpy, req.requestor, property, req.target == XA_STRING ? XA_STRING : utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  } else {
    ok = false;
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = dpy;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.property = ok ? property : None;
  reply.xselection.time = req.time;
  XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

// Appends what the property holds and deletes it; false when it is gone.
bool take_property(Display* dpy, Window w, Atom prop, Atom* type_out, std::string& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // True deletes the property once it is read. In an incremental transfer that deletion asks the
  // owner for the next piece.
  if (XGetWindowProperty(dpy, w, prop, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  if (type_out) *type_out = type;
  // An INCR announcement has format 32, so its size figure never ends up in the text.
  if (data && format == 8) out.append(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return type != None;
}

// Waits for the transfer under way; the pump hands its events to
// xconn::clipboard_event.
bool wait_transfer() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!sel().done && std::chrono::steady_clock::now() < until) {
    x_pump();
    if (!sel().done) usleep(2000);
  }
  bool ok = sel().done && !sel().refused;
  // After a timeout these flags make clipboard_event ignore an answer that arrives late, until
  // another request is made.
  sel().waiting = sel().incr = false;
  return ok;
}

bool x_get(Display* dpy, std::string& out) {
  Window me = xconn::utility_window();
  Atom clipboard = xconn::atom("CLIPBOARD");
  Window owner = XGetSelectionOwner(dpy, clipboard);
  if (owner == None) return false;
  if (owner == me && sel().owning) {
    if (!sel().png.empty()) return false;  // a picture holds no text
    out = sel().text;
    return true;
  }
  for (Atom target : {xconn::atom("UTF8_STRING"), XA_STRING}) {
    Selection& s = sel();
    s.waiting = true;
    s.incr = s.done = s.refused = false;
    s.received.clear();
    XConvertSelection(dpy, clipboard, target, xconn::atom("QUELT_CLIPBOARD"), me, CurrentTime);
    XFlush(dpy);
    if (wait_transfer()) {
      out = s.received;
      return true;
    }
  }
  return false;
}

// At exit a running clipboard manager keeps the text we own.
void hand_to_manager() {
  Display* dpy = xconn::display();
  if (!dpy || !sel().owning) return;
  Atom manager = xconn::atom("CLIPBOARD_MANAGER");
  if (XGetSelectionOwner(dpy, manager) == None) return;
  Selection& s = sel();
  s.waiting = true;
  s.done = s.refused = false;
  XConvertSelection(dpy, manager, xconn::atom("SAVE_TARGETS"), None, xconn::utility_window(), CurrentTime);
  XFlush(dpy);
  // The manager fetches the text with requests of its own, which are served while this wait pumps
  // events.
  wait_transfer();
}

// Takes the selection for the text or, when png is not empty, the picture.
bool own(Display* dpy, const std::string& text, std::string png) {
  Window me = xconn::utility_window();
  Atom clipboard = xconn::atom("CLIPBOARD");
  sel().text = text;
  sel().png = std::move(png);
  XSetSelectionOwner(dpy, clipboard, me, xconn::server_time());
  sel().owning = XGetSelectionOwner(dpy, clipboard) == me;
  if (sel().owning && !sel().exit_hook) {
    sel().exit_hook = true;
    std::atexit(hand_to_manager);
  }
  return sel().owning;
}

// ---- the screen as PNG -------------------------------------------------------

using pixels::channel_byte;
using pixels::channel_of;

// The default screen as rows of 8-bit red, green and blue; false when it
// cannot be read or its visual has no colour masks.
bool capture_screen(Display* dpy, int* width, int* height, std::vector<uint8_t>& rgb) {
  int screen = DefaultScreen(dpy);
  Visual* visual = DefaultVisual(dpy, screen);
  if (visual->c_class != TrueColor && visual->c_class != DirectColor) return false;
  int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  XImage* image = XGetImage(dpy, RootWindow(dpy, screen), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return false;
  pixels::Channel red = channel_of(visual->red_mask), green = channel_of(visual->green_mask),
          blue = channel_of(visual->blue_mask);
  rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* at = rgb.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      *at++ = channel_byte(red, pixel);
      *at++ = channel_byte(green, pixel);
      *at++ = channel_byte(blue, pixel);
    }
  XDestroyImage(image);
  *width = w;
  *height = h;
  return true;
}

bool encode_png(int width, int height, const std::vector<uint8_t>& rgb, std::string& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Room for the worst case, so that the picture is compressed once.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  out.resize(size);
  bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  out.resize(ok ? size : 0);
  return ok;
}

}  // namespace

namespace xconn {

void clipboard_event(XEvent& ev) {
  Selection& s = sel();
  Window me = xconn::utility_window();
  if (ev.type == SelectionRequest) {
    serve(ev.xselectionrequest);
  } else if (ev.type == SelectionClear && ev.xselectionclear.window == me) {
    s.owning = false;
    s.text.clear();
    s.png.clear();
  } else if (ev.type == SelectionNotify && ev.xselection.requestor == me && s.waiting) {
    Display* dpy = ev.xselection.display;
    if (ev.xselection.property == None) {
      s.refused = s.done = true;
      return;
    }
    Atom type = None;
    std::string chunk;
    take_property(dpy, me, ev.xselection.property, &type, chunk);
    if (type == xconn::atom("INCR")) {
      s.incr = true;  // the pieces follow as property changes
    } else {
      s.received = chunk;
      s.done = true;
    }
  } else if (ev.type == PropertyNotify && s.incr && ev.xproperty.window == me &&
             ev.xproperty.state == PropertyNewValue && ev.xproperty.atom == xconn::atom("QUELT_CLIPBOARD")) {
    std::string chunk;
    take_property(ev.xproperty.display, me, ev.xproperty.atom, nullptr, chunk);
    if (chunk.empty()) s.done = true;
    else s.received += chunk;
  }
}

}  // namespace xconn

bool clipboard_get(std::string& out) {
  if (Display* dpy = xconn::display()) return x_get(dpy, out);
  if (!store()) return false;
  out = *store();
  return true;
}

bool clipboard_set(const std::string& text) {
  Display* dpy = xconn::display();
  if (!dpy) {
    store() = text;
    return true;
  }
  return own(dpy, text, std::string());
}

bool clipboard_set_screen_image() {
  Display* dpy = xconn::display();
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string png;
  if (!dpy || !capture_screen(dpy, &width, &height, rgb) || !encode_png(width, height, rgb, png)) return false;
  return own(dpy, std::string(), std::move(png));
}

bool clipboard_clear() {
  Display* dpy = xconn::display();
  if (!dpy) {
    store().reset();
    return true;
  }
  XSetSelectionOwner(dpy, xconn::atom("CLIPBOARD"), None, xconn::server_time());
  sel().owning = false;
  sel().text.clear();
  sel().png.clear();
  XFlush(dpy);
  return true;
}

bool clipboard_has_content() {
  // Only ownership is tested: an owner that offers no text still counts as content, though
  // clipboard_get may then fail.
  if (Display* dpy = xconn::display()) return XGetSelectionOwner(dpy, xconn::atom("CLIPBOARD")) != None;
  return store().has_value();
}

}  // namespace qplat
