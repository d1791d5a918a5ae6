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

bool is_append(int argc, char** argv, int at) { return argc > at && std::strcmp(argv[at], "-append") == 0; }

int clipboard_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  const char* sub = argv[1];
  auto is = [sub](const char* word) { return strcasecmp(sub, word) == 0; };
  if (is("get")) {
    char* text = GetClipboardText();
    if (text) vormaSetResult(interp, text, static_cast<int32_t>(qplat::sysstr_len(text)));
    qplat::sysstr_free(text);
  } else if (is("clear")) {
    if (!IsClipboardEmpty()) ClearClipboard();
  } else if (is("isempty")) {
    vormaSetResultStr(interp, IsClipboardEmpty() ? "1" : "0");
  } else if (is("printscreen")) {
    PressPrintScreen();
  } else if (is("gettext")) {
    char* text = ReadConsoleText(1);
    if (!text || !*text) {
      freestr(&text);
      return VORMA_OK;
    }
    vormaSetResult(interp, text, 0);
    // The word right after the subcommand is not looked at.
    int32_t set = SetClipboardText(text, is_append(argc, argv, 3));
    freestr(&text);
    if (!set) return VORMA_ERROR;
  } else {
    // The words shifted by one: the subcommand stands as the command word.
    if (argc < 3) return vormaWrongArgs(interp, argc - 1, argv + 1);
    int32_t set = SetClipboardText(argv[2], is_append(argc, argv, 3));
    usleep(10000);
    vormaSetResultStr(interp, set ? "1" : "0");
  }
  return VORMA_OK;
}

int screen_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  int width = 0, height = 0;
  qplat::screen_size(&width, &height);
  if (std::strcmp(argv[1], "width") == 0) vormaSetResultStr(interp, std::to_string(width));
  else if (std::strcmp(argv[1], "height") == 0) vormaSetResultStr(interp, std::to_string(height));
  else return queltError(interp, "%s %s: Invalid subcommand", argv[0], argv[1]);
  return VORMA_OK;
}

int doevents_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  (void)interp;
  int32_t passes = argc > 1 ? std::max(readint32(argv[1]), 0) : 1;
  bool pause = queltHasOption(argc, argv, 2, "-sleep");
  for (int32_t i = 0; i < passes; ++i) {
    DoEvents();
    if (pause) usleep(10000);
  }
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"clipboard", clipboard_cmd},
    {"doevents", doevents_cmd},
    {"screen", screen_cmd},
};

}  // namespace

VORMA_STARTUP void vormaRegisterDesktopCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
