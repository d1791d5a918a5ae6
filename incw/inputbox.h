// The input box: a prompt, an edit line and OK and Cancel, run modally on
// the platform's dialog window; on a terminal the prompt and a line read;
// with no one there, cancelled at once.
#pragma once
#include <cstdint>

#include "platform/dialogs.h"

// Control identifiers.
constexpr int kInputBoxEdit = 1001, kInputBoxOk = 1002, kInputBoxCancel = 1003;
// The confirmation message and its two values.
constexpr uint32_t kInputBoxConfirm = 0x120;
constexpr int kInputBoxOkChar = 111, kInputBoxCancelChar = 99;
// Further box messages: a button's command and the close request.
constexpr uint32_t kInputBoxCommand = 0x111, kInputBoxClose = 0x10;
constexpr int32_t kInputBoxMaxText = 255;

// One input box at a time.
struct InputBoxStateRecord {
  char* result = nullptr;  // heapstr; null until confirmed with a text
  qplat::Form* box = nullptr;
};
extern InputBoxStateRecord InputBoxState;

struct InputBoxGeometry {
  int x, y, width, height;
};
// Size and place on a desktop of the given size: width 1 or less is 30 % of
// the desktop, at least 250; height 1 or less is 130, at least 120; a
// negative x or y centres the box.
InputBoxGeometry InputBoxLayout(int desktop_width, int desktop_height, int32_t x, int32_t y, int32_t width,
                                int32_t height);

// The text entered (at most 255 characters) as a new heapstr, or null when
// the box was cancelled, closed, confirmed empty or cannot be shown.
// colour is 0x00BBGGRR, -1 the face colour.
char* ShowInputBox(uintptr_t owner, const char* prompt, const char* text, const char* title, int32_t x, int32_t y,
                   int32_t width, int32_t height, int32_t colour, int32_t password);

// The box's procedure: the command of a button, the confirmation message
// (111 OK, 99 Cancel) and the close request.
int32_t InputBoxWndProc(qplat::Form& box, uint32_t message, int32_t value);
// The keys of the edit line and the two buttons: key is a virtual-key code,
// or with syschar set the character typed with Alt. 1 when consumed.
int32_t InputBoxEditProc(qplat::Form& box, int32_t key, bool syschar);
int32_t InputBoxOkProc(qplat::Form& box, int32_t key, bool syschar);
int32_t InputBoxCancelProc(qplat::Form& box, int32_t key, bool syschar);
