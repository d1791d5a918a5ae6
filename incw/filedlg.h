// The open-file, save-file and folder dialogs behind one call each, on the
// platform's dialog window, a terminal prompt, or cancelled at once when no
// one is there. Paths come back whole as system strings (sysstr_free).
#pragma once
#include <cstdint>
#include <string>

// The filter list: description and pattern pairs, each text ended by a zero
// byte, the list ended by an empty text. A text with "|" is the list itself;
// otherwise every ","-separated piece stands for its own description; "All
// Files (*.*)" follows when it fits. At most 260 characters, cut at whole
// pairs.
std::string BuildFilterList(const char* filter);

// The chosen path, or null when cancelled or empty.
char* OpenFileDialog(uintptr_t owner, const char* filter, const char* title, const char* initial, uint16_t flags);
// The chosen path; when cancelled the text for cancel; null when that is
// null or empty.
char* SaveFileDialog(uintptr_t owner, const char* filter, const char* title, const char* initial,
                     const char* cancel_text, uint16_t flags);
