// Inside the platform: the window layer's connection, for the drawing layer.
#pragma once
#include <X11/Xlib.h>

namespace qplat::windetail {

// Null until the first window needed the display.
Display* display();

}  // namespace qplat::windetail
