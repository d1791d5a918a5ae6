// Dialogs as platform services. Each one goes to the first seat that has
// someone to answer it: a small X11 window when DISPLAY names a reachable
// server; else a prompt on the terminal when standard input is one; else
// nowhere, and the dialog answers at once as if dismissed, with its message
// text on standard error. Nothing ever waits when no one is there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qplat {

enum class DialogSeat { X11, Terminal, Nobody };
DialogSeat dialog_seat();
// The X screen's size in pixels; false (and 0, 0) without a display.
bool screen_size(int* width, int* height);

// ---- message box ----------------------------------------------------------
// Buttons by the flags' low four bits: 0 OK, 1 OK Cancel, 2 Abort Retry
// Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel, 6 Cancel Try-again
// Continue; the default button by the bits 0x300. Answers the button
// chosen: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 10 Try
// again, 11 Continue. Enter chooses the default button, Esc dismisses, the
// letters Y N A R I T C choose their buttons.
int message_box(const std::string& text, const std::string& title, uint32_t flags);
// What a dismissed box answers: Cancel where there is one, else OK, No or
// Abort.
int message_box_dismissed(uint32_t flags);
// The dismissed answer's trace: "title: text" (or the text alone) on
// standard error, after the console output before it.
void dialog_report(const std::string& title, const std::string& text);

// ---- forms: the X11 dialog window -----------------------------------------
// A box with labels, edit lines, buttons and lists, drawn with a monospace
// font. Coordinates are pixels inside the box.
struct FormControl {
  enum Kind { Label, Edit, Button, List } kind = Label;
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;  // label lines split at '\n'; the edit's text; the caption
  bool password = false;  // an edit shows '*' per character
  bool is_default = false;
  size_t caret = 0;      // edit: byte offset of the caret
  size_t max_length = 0;  // edit: 0 no limit
  std::vector<std::string> items;  // list
  int selected = -1, first = 0;    // list: selected row, first row shown
};

struct Form {
  std::string title;
  int x = -1, y = -1, width = 0, height = 0;  // x or y below 0: centred
  int32_t background = -1;                    // 0x00BBGGRR, -1 the face colour
  std::vector<FormControl> controls;
  int focus = 0;  // index into controls
  bool done = false;
  FormControl* find(int id);
};

// What a form procedure sees. Keys are virtual-key codes: 8 Backspace,
// 9 Tab, 13 Enter, 27 Esc, 33/34 PgUp/PgDn, 35/36 End/Home, 37..40 the
// arrows, 46 Delete, 'A'..'Z' and '0'..'9'; a SysChar is the character of
// Alt with a key.
struct FormEvent {
  enum Type { Key, SysChar, Click, Select, Activate, Close } type = Key;
  int control = -1;  // index of the control concerned (focus for keys)
  int key = 0;
};
// Answers true when it consumed the event; otherwise the control's own
// handling follows (an edit edits, Tab moves the focus, Enter or Space on a
// button clicks it, the arrows move a list, Close ends the form).
using FormProc = bool (*)(void* context, Form& form, const FormEvent& event);

// Shows the form and runs it until done is set; waits sleep 5 ms between
// polls and pump the other windows meanwhile. False when no window can be
// made (then the procedure never runs).
bool form_run(Form& form, FormProc proc, void* context);
// Character cell of the dialog font; false without a display.
bool form_metrics(int* char_width, int* line_height);

// ---- the X connection of the dialogs and the clipboard -----------------
// Opened on first need; false when no server is reachable.
bool x_display_open();
// Serves what is pending on the connection (selection requests).
void x_pump();

}  // namespace qplat
