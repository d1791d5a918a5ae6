/*
 * Runs a one-line text prompt, either as a form with an edit line and two buttons or as a line
 * read on the terminal. ShowInputBox chooses between them, lays out the form and hands it to the
 * platform with dispatch as its event callback. Dispatch turns each event into a box message or a
 * key for the focused control's procedure, and the key procedures send their confirmations back
 * through InputBoxWndProc. That procedure alone marks the form done, storing the edit text in the
 * shared InputBoxState first when OK was chosen. ShowInputBox then passes that text to its caller.
 */
#include "incw/inputbox.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "incw/console.h"
#include "incw/heapstr.h"

InputBoxStateRecord InputBoxState;

namespace {

int index_of(qplat::Form& box, int id) {
  for (size_t i = 0; i < box.controls.size(); ++i)
    if (box.controls[i].id == id) return static_cast<int>(i);
  // An id that no control has leaves the focus where it was.
  return box.focus;
}

void take_text(qplat::Form& box) {
  const qplat::FormControl* edit = box.find(kInputBoxEdit);
  // An empty edit line stores nothing, so result stays null from the start of ShowInputBox and OK
  // then gives the same answer as Cancel.
  if (!edit || edit->text.empty()) return;
  std::string text = edit->text.substr(0, kInputBoxMaxText);
  freestr(&InputBoxState.result);
  appendstr(&InputBoxState.result, text.c_str(), 0);
}

int32_t confirm(qplat::Form& box, int value) { return InputBoxWndProc(box, kInputBoxConfirm, value); }

// The keys every control shares; `tab_to` takes the focus on Tab.
int32_t common_keys(qplat::Form& box, int32_t key, bool syschar, int tab_to, int enter) {
  if (syschar) {
    if (key == 'o') return confirm(box, kInputBoxOkChar);
    if (key == 'c') return confirm(box, kInputBoxCancelChar);
    return 0;
  }
  if (key == 9) {
    box.focus = index_of(box, tab_to);
    return 1;
  }
  if (key == 13) return confirm(box, enter);
  if (key == 27) return confirm(box, kInputBoxCancelChar);
  return 0;
}

bool dispatch(void*, qplat::Form& box, const qplat::FormEvent& ev) {
  using qplat::FormEvent;
  if (ev.type == FormEvent::Close) return InputBoxWndProc(box, kInputBoxClose, 0), true;
  // An event without a valid control index gets id 0, which matches no key procedure, so its keys
  // are reported as not handled.
  int id = ev.control >= 0 && ev.control < static_cast<int>(box.controls.size())
               ? box.controls[static_cast<size_t>(ev.control)].id
               : 0;
  if (ev.type == FormEvent::Click) return InputBoxWndProc(box, kInputBoxCommand, id), true;
  if (ev.type != FormEvent::Key && ev.type != FormEvent::SysChar) return false;
  bool sys = ev.type == FormEvent::SysChar;
  if (id == kInputBoxEdit) return InputBoxEditProc(box, ev.key, sys) != 0;
  if (id == kInputBoxOk) return InputBoxOkProc(box, ev.key, sys) != 0;
  if (id == kInputBoxCancel) return InputBoxCancelProc(box, ev.key, sys) != 0;
  return false;
}

qplat::FormControl control(qplat::FormControl::Kind kind, int id, int x, int y, int w, int h, const char* text) {
  qplat::FormControl c;
  c.kind = kind;
  c.id = id;
  c.x = x, c.y = y, c.width = w, c.height = h;
  c.text = text ? text : "";
  return c;
}

char* terminal_input(const char* prompt, const char* text, int32_t password) {
  std::string shown = std::string(prompt ? prompt : "") + " ";
  qplat::console_write(shown.data(), shown.size());
  // One byte more than the limit, since strcpyn writes its terminator after up to 255 characters.
  char line[kInputBoxMaxText + 1] = {0};
  if (text) strcpyn(line, text, kInputBoxMaxText);
  int32_t key = ConsoleReadLine(line, kInputBoxMaxText, password, '*');
  qplat::console_write("\r\n", 2);
  char* result = nullptr;
  // Only Enter (13) or Tab (9) accepts the line; any other key code, or an empty line, returns
  // null.
  if ((key == 13 || key == 9) && *line) appendstr(&result, line, 0);
  return result;
}

}  // namespace

InputBoxGeometry InputBoxLayout(int desktop_width, int desktop_height, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
  InputBoxGeometry g{};
  g.width = width <= 1 ? static_cast<int>(static_cast<float>(desktop_width) * 0.3f) : width;
  if (g.width < 250) g.width = 250;
  g.height = height <= 1 ? 130 : height < 120 ? 120 : height;
  // Centring uses the final size: on a 1920 by 1080 desktop with all defaults the box is 576 by
  // 130, placed at 672, 475.
  g.x = x < 0 ? desktop_width / 2 - g.width / 2 : x;
  g.y = y < 0 ? desktop_height / 2 - g.height / 2 : y;
  return g;
}

int32_t InputBoxWndProc(qplat::Form& box, uint32_t message, int32_t value) {
  switch (message) {
    case kInputBoxCommand:
      if (value == kInputBoxOk) take_text(box);
      if (value == kInputBoxOk || value == kInputBoxCancel) box.done = true;
      return 0;
    case kInputBoxConfirm:
      // Only the low 16 bits choose the action. The result 1 travels back through the key
      // procedures to dispatch as "consumed".
      if ((value & 0xFFFF) == kInputBoxCancelChar) {
        box.done = true;
        return 1;
      }
      if ((value & 0xFFFF) == kInputBoxOkChar) {
        take_text(box);
        box.done = true;
        return 1;
      }
      return 0;
    case kInputBoxClose:
      box.done = true;
      return 0;
  }
  return 0;
}

int32_t InputBoxEditProc(qplat::Form& box, int32_t key, bool syschar) {
  return common_keys(box, key, syschar, kInputBoxOk, kInputBoxOkChar);
}

int32_t InputBoxOkProc(qplat::Form& box, int32_t key, bool syschar) {
  return common_keys(box, key, syschar, kInputBoxCancel, kInputBoxOkChar);
}

int32_t InputBoxCancelProc(qplat::Form& box, int32_t key, bool syschar) {
  return common_keys(box, key, syschar, kInputBoxEdit, kInputBoxCancelChar);
}

char* ShowInputBox(uintptr_t, const char* prompt, const char* text, const char* title, int32_t x, int32_t y,
                   int32_t width, int32_t height, int32_t colour, int32_t password) {
  freestr(&InputBoxState.result);
  qplat::DialogSeat seat = qplat::dialog_seat();
  if (seat == qplat::DialogSeat::Terminal) return terminal_input(prompt, text, password);
  if (seat == qplat::DialogSeat::Nobody) qplat::dialog_report(title ? title : "", prompt ? prompt : "");
  // The record holds one form and one result, so a call made while a box is open gets null instead
  // of a second box.
  if (seat != qplat::DialogSeat::X11 || InputBoxState.box) return nullptr;
  int dw = 0, dh = 0;
  qplat::screen_size(&dw, &dh);
  InputBoxGeometry g = InputBoxLayout(dw, dh, x, y, width, height);
  using K = qplat::FormControl;
  qplat::Form box;
  box.title = title ? title : "";
  box.x = g.x, box.y = g.y, box.width = g.width, box.height = g.height;
  box.background = colour;
  box.controls.push_back(control(K::Label, 0, 5, 5, g.width - 10, 24, prompt));
  K edit = control(K::Edit, kInputBoxEdit, 5, 29, g.width - 20, 24, text);
  edit.password = password != 0;
  edit.caret = edit.text.size();
  box.controls.push_back(edit);
  // At the minimum width of 250, OK spans 20 to 95 and Cancel 150 to 225; at the minimum height of
  // 120 both start at 60, just below the edit line, which ends at 53.
  K ok = control(K::Button, kInputBoxOk, g.width / 2 - 105, g.height - 60, 75, 24, "&Ok");
  ok.is_default = true;
  box.controls.push_back(ok);
  box.controls.push_back(control(K::Button, kInputBoxCancel, g.width / 2 + 25, g.height - 60, 75, 24, "&Cancel"));
  box.focus = 1;
  InputBoxState.box = &box;
  bool shown = qplat::form_run(box, dispatch, nullptr);
  InputBoxState.box = nullptr;
  if (!shown) {
    freestr(&InputBoxState.result);
    return nullptr;
  }
  // The text now belongs to the caller.
  char* result = InputBoxState.result;
  // Without this reset the next call would free the text its earlier caller now owns.
  InputBoxState.result = nullptr;
  return result;
}
