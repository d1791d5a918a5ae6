// The clipboard, the screen's size and the window-message pump.
#include "commands/system/desktop.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/console.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace {

// Three commands reach the desktop around the program: one reads and writes the clipboard, one
// answers the screen's width or height, one runs the message pump a number of times. They share no
// state and answer through the interpreter's result. For the clipboard, a first word that is no
// known subcommand means that the second word is text to store.
bool is_append(int argc, char** argv, int at) { return argc > at && std::strcmp(argv[at], "-append") == 0; }

int clipboard_get(vormaInterp* interp, int, char**) {
  char* text = GetClipboardText();
  if (text) vormaSetResult(interp, text, static_cast<int32_t>(qplat::sysstr_len(text)));
  qplat::sysstr_free(text);
  return VORMA_OK;
}

int clipboard_clear(vormaInterp*, int, char**) {
  if (!IsClipboardEmpty()) ClearClipboard();
  return VORMA_OK;
}

int clipboard_isempty(vormaInterp* interp, int, char**) {
  vormaSetResultStr(interp, IsClipboardEmpty() ? "1" : "0");
  return VORMA_OK;
}

int clipboard_printscreen(vormaInterp*, int, char**) {
  PressPrintScreen();
  return VORMA_OK;
}

int clipboard_gettext(vormaInterp* interp, int argc, char** argv) {
  char* text = ReadConsoleText(1);
  if (!text || !*text) {
    freestr(&text);
    return VORMA_OK;
  }
  vormaSetResult(interp, text, 0);
  // The word right after the subcommand is not looked at.
  int32_t set = SetClipboardText(text, is_append(argc, argv, 3));
  freestr(&text);
  return set ? VORMA_OK : VORMA_ERROR;
}

// Any other word sets the clipboard to the text after it.
int clipboard_set(vormaInterp* interp, int argc, char** argv) {
  // The words shifted by one: the subcommand stands as the command word.
  if (argc < 3) return vormaWrongArgs(interp, argc - 1, argv + 1);
  int32_t set = SetClipboardText(argv[2], is_append(argc, argv, 3));
  usleep(10000);
  vormaSetResultStr(interp, set ? "1" : "0");
  return VORMA_OK;
}

// Names compared case-blind; further words are not read.
const queltSubcommand kClipboard[] = {
    {"get", queltCaseBlind, 0, 0, clipboard_get},
    {"clear", queltCaseBlind, 0, 0, clipboard_clear},
    {"isempty", queltCaseBlind, 0, 0, clipboard_isempty},
    {"printscreen", queltCaseBlind, 0, 0, clipboard_printscreen},
    {"gettext", queltCaseBlind, 0, 0, clipboard_gettext},
};

int clipboard_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kClipboard, {clipboard_set, nullptr});
}

template <bool Width>
int screen_size(vormaInterp* interp, int, char**) {
  int width = 0, height = 0;
  qplat::screen_size(&width, &height);
  vormaSetResultStr(interp, std::to_string(Width ? width : height));
  return VORMA_OK;
}

int invalid_subcommand(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s %s: Invalid subcommand", argv[0], argv[1]);
}

// Names compared exactly.
const queltSubcommand kScreen[] = {
    {"width", queltExact, 0, 0, screen_size<true>},
    {"height", queltExact, 0, 0, screen_size<false>},
};

int screen_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kScreen, {invalid_subcommand, nullptr});
}

int doevents_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  (void)interp;
  int32_t passes = std::max(queltIntOrZero(argc, argv, 1, 1), 0);
  bool pause = queltHasOption(argc, argv, 2, "-sleep");
  for (int32_t i = 0; i < passes; ++i) {
    DoEvents();
    if (pause) usleep(10000);
  }
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"clipboard", clipboard_cmd, 2},
    {"doevents", doevents_cmd},
    {"screen", screen_cmd, 2, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterDesktopCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
