// The X library's table of its routines (see x11_part.h). Everything else
// here is hidden, so these definitions never meet the platform library's
// forwarding routines of the same names.
#include "platform/x11_part.h"

extern "C" __attribute__((visibility("default"))) const qplat::X11Part* qplat_x11_part() {
  static const qplat::X11Part part = {
#define QPLAT_X11_ENTRY(name) &qplat::name,
      QPLAT_X11_ROUTINES(QPLAT_X11_ENTRY)
#undef QPLAT_X11_ENTRY
      &qplat::windetail::display};
  return &part;
}
