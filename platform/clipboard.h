// The clipboard's text, shared by the program and the plug-in: the X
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
// Empties the clipboard.
bool clipboard_clear();
bool clipboard_has_content();

}  // namespace qplat
