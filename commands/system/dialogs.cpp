// Message boxes, the input box and the file and folder dialogs.
#include "commands/system/dialogs.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/console.h"
#include "incw/filedlg.h"
#include "incw/paths.h"
#include "incw/inputbox.h"
#include "incw/numtext.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace {

int msgbox_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  std::string title;
  if (argc > 2 && std::strcmp(argv[2], "-") != 0) title = std::string(argv[2]).substr(0, 64);
  // Information icon and set-foreground.
  uint32_t flags = static_cast<uint32_t>(queltIntOrZero(argc, argv, 3, 65600));
  int answer = *argv[1] ? qplat::message_box(argv[1], title, flags) : 0;
  vormaSetResultStr(interp, std::to_string(answer));
  return VORMA_OK;
}

int inputbox_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  const char* texts[3] = {"Enter input:", "Input", ""};  // prompt, title, default
  int given = 0;
  int32_t place[4] = {-1, -1, 0, 0};  // x, y, width, height: unset
  static const char* const kPlace[] = {"-x", "-y", "-w", "-h", nullptr};
  bool password = false;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (*w != '-') {
      // Plain words fill prompt, title and default in that order, and a fourth is ignored. An
      // empty word counts too, so "" can hold a place.
      if (given < 3) texts[given++] = w;
      continue;
    }
    // The index found serves for place as well, so both arrays must keep the same order: "-y" is 1
    // and fills place[1].
    int which = queltWordIndex(w, kPlace);
    if (which >= 0) {
      // The value is stepped over so that it is not taken for the prompt. Negative values become
      // 0, which keeps -1 free to mean unset for x and y.
      if (i + 1 < argc) place[which] = std::max(readint32(argv[++i]), 0);
    } else if (std::strcmp(w, "-password") == 0) {
      password = true;
    } else {
      return queltError(interp, "%s: Unknown option '%s'", argv[0], w);
    }
  }
  // The default text goes before the title here, the reverse of the order on the command line.
  char* text = ShowInputBox(GetConsoleHwnd(), texts[0], texts[2], texts[1], place[0], place[1], place[2], place[3],
                            -1, password);
  vormaSetResult(interp, text ? text : "", 0);
  freestr(&text);
  return VORMA_OK;
}

// A system string as the result (empty for null), released.
void set_path(vormaInterp* interp, char* path) {
  if (path) vormaSetResult(interp, path, static_cast<int32_t>(qplat::sysstr_len(path)));
  else vormaSetResultStr(interp, "");
  qplat::sysstr_free(path);
}

int get_folder_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  static const queltOption kOptions[] = {{"-flags", true}, {"-initdir", true}, {"-title", true}};
  queltArgScan scan = queltScanOptions(argc, argv, 1, kOptions);
  // The numbers given to the scan are positions in kOptions: 0 flags, 1 initial folder, 2 title.
  // Reordering that table means changing them.
  uint32_t flags = scan.has(0) ? static_cast<uint32_t>(readint32(scan.value(0))) : 0;
  std::string initial = scan.has(1) ? scan.value(1) : "";
  std::replace(initial.begin(), initial.end(), '/', '\\');
  set_path(interp, BrowseForFolder(nullptr, flags, initial.empty() ? nullptr : initial.c_str(), scan.value(2)));
  return VORMA_OK;
}

// get_fileopen and get_filesave: each word in its place, "-" unset.
int file_dialog_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  auto word = [argc, argv](int i) -> const char* {
    return i < argc && std::strcmp(argv[i], "-") != 0 ? argv[i] : nullptr;
  };
  // The value is narrowed to 16 bits and negatives then become 0: 40000 turns into -25536 and ends
  // as 0, while 32767 passes whole.
  int16_t flags = word(4) ? static_cast<int16_t>(readint32(word(4))) : 0;
  uint16_t bits = static_cast<uint16_t>(std::max<int16_t>(flags, 0));
  // Both commands share this handler, so the name they were called by decides. The fifth word is
  // read for saving alone.
  if (strcasecmp(argv[0], "get_fileopen") == 0)
    set_path(interp, OpenFileDialog(0, word(1), word(2), word(3), bits));
  else
    set_path(interp, SaveFileDialog(0, word(1), word(2), word(3), word(5), bits));
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"get_fileopen", file_dialog_cmd}, {"get_filesave", file_dialog_cmd},
    {"get_folder", get_folder_cmd},    {"inputbox", inputbox_cmd},
    {"msgbox", msgbox_cmd, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterDialogCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
