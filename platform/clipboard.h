// The clipboard's text: one store inside the process, shared by the program
// and the plug-in, until the X selection takes its place.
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
