// Inside the platform: the X connection shared by the dialogs and the
// clipboard, until the window layer's connection serves both.
#pragma once
#include <X11/Xlib.h>

#include <string>

namespace qplat::xconn {

// Null when no server is reachable (asked once).
Display* display();
// A window that is never mapped: owner and requestor of selections.
Window utility_window();
Atom atom(const char* name);
// Every event taken from the connection goes through here: the running
// form's events to the form, the rest to the clipboard.
void dispatch(XEvent& event);
// The clipboard's part of dispatch (clipboard.cpp).
void clipboard_event(XEvent& event);
// Byte text read as Latin-1, written as UTF-8.
std::string latin1_to_utf8(const std::string& text);
// Server time from a property change on the utility window, for selections.
Time server_time();

}  // namespace qplat::xconn
