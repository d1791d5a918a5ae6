// The clipboard's text (or a picture of the screen), shared by the program and the plug-in: the X
// CLIPBOARD selection when a display is reachable (served while the process
// lives, handed to a running clipboard manager at exit), else one store
// inside the process.
#pragma once
#include <string>

namespace qplat {

// False when the clipboard holds nothing.
bool clipboard_get(std::string& out);
// Replaces the content with the text.
bool clipboard_set(const std::string& text);
// A picture of the whole screen as image/png, as Windows' Print-Screen key
// leaves one; it holds no text. False, and nothing changes, without a display.
bool clipboard_set_screen_image();
// Empties the clipboard.
bool clipboard_clear();
bool clipboard_has_content();

}  // namespace qplat
