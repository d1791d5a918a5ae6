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

// Puts one command over the console layer: the word after the command name picks a branch, without
// regard to case, and the branch calls the console functions and leaves its answer as the
// interpreter's result. Numeric words go through one reader, so a branch checks the word count
// before it asks for a word. Cell attributes travel as encoded text through two helpers that own
// the buffers in between. Queries for the cursor and the current attribute share a screen record,
// and asking for it opens the console if need be.
void set_number(vormaInterp* interp, int64_t n) { vormaSetResultStr(interp, std::to_string(n)); }

// The "0" is stored before the error is raised. Used by the branch that needs the screen record
// and could not get it.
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
  // Opening comes before the query, so a script may ask for the cursor before anything was
  // written. On a false return the record must not be read.
  if (!ConsoleState.open) OpenConsole(0);
  return qplat::console_info(info);
}

int get_attributes(vormaInterp* interp, int argc, char** argv) {
  int32_t wrap = 78;
  if (const char* w = queltLastOptionValue(argc, argv, 2, "-wrap")) wrap = std::max(readint32(w), 0);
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

int set_attributes(vormaInterp* interp, int, char** argv) {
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

int set_attributes_wrong_count(vormaInterp* interp, int, char** argv) { return attrs_failed(interp, argv, "0"); }

int32_t word(char** argv, int i) { return readint32(argv[i]); }

// A change of the window, answering 1 (or Answer).
template <auto Change, int Answer = 1>
int changed(vormaInterp* interp, int, char**) {
  Change();
  set_number(interp, Answer);
  return VORMA_OK;
}
// A figure of the window.
template <auto Figure>
int figure(vormaInterp* interp, int, char**) {
  set_number(interp, Figure());
  return VORMA_OK;
}

int32_t is_hidden() { return IsConsoleVisible() ? 0 : 1; }
void set_focus() {
  HideConsole();
  RestoreConsole();
}
void no_borders() { SetConsoleFrame(0); }
void borders() { SetConsoleFrame(1); }

int console_size(vormaInterp* interp, int, char** argv) {
  int32_t columns = std::max(word(argv, 2), 1), rows = std::max(word(argv, 3), 1);
  SetConsoleBufferSize(columns + 1, rows);
  ResizeConsole(columns, rows);
  vormaSetResultStr(interp, "1");
  return VORMA_OK;
}

int console_buffer(vormaInterp* interp, int, char** argv) {
  vormaSetResultStr(interp, SetConsoleBufferSize(word(argv, 2), std::max(word(argv, 3), 1)) ? "1" : "0");
  return VORMA_OK;
}

int move_wrong_count(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s %s: Invalid command", argv[0], argv[1]);
}

int console_move(vormaInterp* interp, int argc, char** argv) {
  qplat::console_window_move(word(argv, 2), argc > 3 ? word(argv, 3) : 1, argc > 4 ? word(argv, 4) : 0,
                             argc > 5 ? word(argv, 5) : 0);
  set_number(interp, 1);
  return VORMA_OK;
}

int console_scroll(vormaInterp*, int argc, char** argv) {
  ScrollConsoleRegion(word(argv, 2), word(argv, 3), word(argv, 4), word(argv, 5), argc > 6 ? word(argv, 6) : 1);
  return VORMA_OK;
}

int console_get_title(vormaInterp* interp, int, char**) {
  vormaSetResultStr(interp, qplat::console_title().substr(0, 256));
  return VORMA_OK;
}

int console_set_title(vormaInterp* interp, int, char** argv) {
  set_number(interp, qplat::console_set_title(argv[2]) ? 1 : 0);
  return VORMA_OK;
}

int console_close(vormaInterp* interp, int, char**) {
  CloseConsole();
  set_number(interp, ConsoleState.open);
  return VORMA_OK;
}

// The cursor's attribute (0) and place (1: column, 2: row), from the screen
// record.
template <int Which>
int console_cursor(vormaInterp* interp, int, char** argv) {
  qplat::ConsoleInfo info;
  if (!screen_info(&info)) return failed(interp, argv);
  set_number(interp, Which == 0 ? info.attr : Which == 1 ? info.cursor_x + 1 : info.cursor_y + 1);
  return VORMA_OK;
}

int console_get_text(vormaInterp* interp, int, char**) {
  char* text = ReadConsoleText(1);
  vormaSetResult(interp, text ? text : "", 0);
  freestr(&text);
  return VORMA_OK;
}

int invalid_command(vormaInterp* interp, int, char** argv) {
  vormaSetErrorMsg(interp, "%s: Invalid command '%s'\r\n", argv[0], argv[1]);
  return VORMA_ERROR;
}

// Names compared case-blind; further words are not read. Too few words
// for scroll or set_title make no subcommand of them.
const queltSubcommand kSubcommands[] = {
    {"hide", queltCaseBlind, 0, 0, changed<HideConsole>},
    {"show", queltCaseBlind, 0, 0, changed<ShowConsole>},
    {"hidden", queltCaseBlind, 0, 0, figure<is_hidden>},
    {"setfocus", queltCaseBlind, 0, 0, changed<set_focus>},
    {"size", queltCaseBlind, 4, 0, console_size},
    {"buffer", queltCaseBlind, 4, 0, console_buffer},
    {"move", queltCaseBlind, 3, 0, console_move, move_wrong_count},
    {"maximize", queltCaseBlind, 0, 0, changed<MaximiseConsole>},
    {"minimize", queltCaseBlind, 0, 0, changed<MinimiseConsole>},
    {"fullscreen", queltCaseBlind, 0, 0, figure<FullScreenConsole>},
    {"center", queltCaseBlind, 0, 0, changed<CentreConsole>},
    {"noborders", queltCaseBlind, 0, 0, changed<no_borders>},
    {"borders", queltCaseBlind, 0, 0, changed<borders>},
    {"scroll", queltCaseBlind, 6, 0, console_scroll, invalid_command},
    {"get_title", queltCaseBlind, 0, 0, console_get_title},
    {"set_title", queltCaseBlind, 3, 0, console_set_title, invalid_command},
    {"close", queltCaseBlind, 0, 0, console_close},
    {"showcursor", queltCaseBlind, 0, 0, changed<ShowConsoleCursor, 0>},
    {"hidecursor", queltCaseBlind, 0, 0, changed<HideConsoleCursor, 0>},
    {"width", queltCaseBlind, 0, 0, figure<GetConsoleWidth>},
    {"height", queltCaseBlind, 0, 0, figure<GetConsoleHeight>},
    {"attribute", queltCaseBlind, 0, 0, console_cursor<0>},
    {"curx", queltCaseBlind, 0, 0, console_cursor<1>},
    {"cury", queltCaseBlind, 0, 0, console_cursor<2>},
    {"get_text", queltCaseBlind, 0, 0, console_get_text},
    {"get_attributes", queltCaseBlind, 0, 0, get_attributes},
    {"set_attributes", queltCaseBlind, 3, 0, set_attributes, set_attributes_wrong_count},
};

int console_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kSubcommands, {invalid_command, vormaWrongArgs});
}

const vormaCommandEntry kCommands[] = {
    {"console", console_cmd, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterConsoleWindowCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
