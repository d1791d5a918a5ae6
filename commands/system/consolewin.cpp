// The console window as a window: visibility, size, place, frame, title,
// cursor and the attributes of its cells.
#include "commands/system/consolewin.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {

void set_number(vormaInterp* interp, int64_t n) { vormaSetResultStr(interp, std::to_string(n)); }

int failed(vormaInterp* interp, char** argv) {
  vormaSetResultStr(interp, "0");
  return queltError(interp, "%s %s: Failed", argv[0], argv[1]);
}

// The message of get_attributes and set_attributes when nothing can be read.
int attrs_failed(vormaInterp* interp, char** argv, const char* result) {
  vormaSetResultStr(interp, result);
  return queltError(interp, "%s: '%s' failed", argv[0], argv[1]);
}

// The screen record, with the console opened when it is not yet.
bool screen_info(qplat::ConsoleInfo* info) {
  if (!ConsoleState.open) OpenConsole(0);
  return qplat::console_info(info);
}

int get_attributes(vormaInterp* interp, int argc, char** argv) {
  int32_t wrap = 78;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-wrap") == 0) wrap = std::max(readint32(argv[i + 1]), 0);
  int32_t count = 0;
  uint16_t* attrs = ReadConsoleAttrs(&count);
  if (!attrs || count <= 0) {
    std::free(attrs);
    return attrs_failed(interp, argv, "");
  }
  char* text = nullptr;
  EncodeString64(reinterpret_cast<const unsigned char*>(attrs), &text, count * 2, wrap, 1);
  std::free(attrs);
  vormaSetResult(interp, text ? text : "", 0);
  std::free(text);
  return VORMA_OK;
}

int set_attributes(vormaInterp* interp, int argc, char** argv) {
  if (argc < 3) return attrs_failed(interp, argv, "0");
  char* bytes = nullptr;
  int32_t n = DecodeString64(argv[2], &bytes);
  int32_t count = n / 2;
  if (count > 0) {
    // The decoded bytes need not be aligned for 16-bit reads.
    auto* attrs = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(count) * sizeof(uint16_t)));
    if (attrs) {
      std::memcpy(attrs, bytes, static_cast<size_t>(count) * sizeof(uint16_t));
      WriteConsoleAttrs(attrs, &count);
      std::free(attrs);
    } else {
      count = 0;
    }
  } else {
    count = 0;
  }
  std::free(bytes);
  vormaSetResultStr(interp, std::to_string(static_cast<uint32_t>(count)));
  return VORMA_OK;
}

int console_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  const char* sub = argv[1];
  auto is = [sub](const char* word) { return strcasecmp(sub, word) == 0; };
  auto word = [argv](int i) { return readint32(argv[i]); };

  if (is("hide")) {
    HideConsole();
    set_number(interp, 1);
  } else if (is("show")) {
    ShowConsole();
    set_number(interp, 1);
  } else if (is("hidden")) {
    set_number(interp, IsConsoleVisible() ? 0 : 1);
  } else if (is("setfocus")) {
    HideConsole();
    RestoreConsole();
    set_number(interp, 1);
  } else if (is("size")) {
    if (argc < 4) return vormaWrongArgs(interp, argc, argv);
    int32_t columns = std::max(word(2), 1), rows = std::max(word(3), 1);
    SetConsoleBufferSize(columns + 1, rows);
    ResizeConsole(columns, rows);
    vormaSetResultStr(interp, "1");
  } else if (is("buffer")) {
    if (argc < 4) return vormaWrongArgs(interp, argc, argv);
    vormaSetResultStr(interp, SetConsoleBufferSize(word(2), std::max(word(3), 1)) ? "1" : "0");
  } else if (is("move")) {
    if (argc < 3) return queltError(interp, "%s %s: Invalid command", argv[0], sub);
    qplat::console_window_move(word(2), argc > 3 ? word(3) : 1, argc > 4 ? word(4) : 0, argc > 5 ? word(5) : 0);
    set_number(interp, 1);
  } else if (is("maximize")) {
    MaximiseConsole();
    set_number(interp, 1);
  } else if (is("minimize")) {
    MinimiseConsole();
    set_number(interp, 1);
  } else if (is("fullscreen")) {
    set_number(interp, FullScreenConsole());
  } else if (is("center")) {
    CentreConsole();
    set_number(interp, 1);
  } else if (is("noborders")) {
    SetConsoleFrame(0);
    set_number(interp, 1);
  } else if (is("borders")) {
    SetConsoleFrame(1);
    set_number(interp, 1);
  } else if (is("scroll") && argc >= 6) {
    ScrollConsoleRegion(word(2), word(3), word(4), word(5), argc > 6 ? word(6) : 1);
  } else if (is("get_title")) {
    vormaSetResultStr(interp, qplat::console_title().substr(0, 256));
  } else if (is("set_title") && argc >= 3) {
    set_number(interp, qplat::console_set_title(argv[2]) ? 1 : 0);
  } else if (is("close")) {
    CloseConsole();
    set_number(interp, ConsoleState.open);
  } else if (is("showcursor")) {
    ShowConsoleCursor();
    set_number(interp, 0);
  } else if (is("hidecursor")) {
    HideConsoleCursor();
    set_number(interp, 0);
  } else if (is("width")) {
    set_number(interp, GetConsoleWidth());
  } else if (is("height")) {
    set_number(interp, GetConsoleHeight());
  } else if (is("attribute") || is("curx") || is("cury")) {
    qplat::ConsoleInfo info;
    if (!screen_info(&info)) return failed(interp, argv);
    set_number(interp, is("attribute") ? info.attr : is("curx") ? info.cursor_x + 1 : info.cursor_y + 1);
  } else if (is("get_text")) {
    char* text = ReadConsoleText(1);
    vormaSetResult(interp, text ? text : "", 0);
    freestr(&text);
  } else if (is("get_attributes")) {
    return get_attributes(interp, argc, argv);
  } else if (is("set_attributes")) {
    return set_attributes(interp, argc, argv);
  } else {
    vormaSetErrorMsg(interp, "%s: Invalid command '%s'\r\n", argv[0], sub);
    return VORMA_ERROR;
  }
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"console", console_cmd},
};

}  // namespace

VORMA_STARTUP void vormaRegisterConsoleWindowCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
