// Message boxes, the input box and the file and folder dialogs.
#include "commands/system/dialogs.h"

#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/numtext.h"
#include "platform/dialogs.h"

namespace {

int msgbox_cmd(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  std::string title;
  if (argc > 2 && std::strcmp(argv[2], "-") != 0) title = std::string(argv[2]).substr(0, 64);
  // Information icon and set-foreground.
  uint32_t flags = argc > 3 ? static_cast<uint32_t>(readint32(argv[3])) : 65600;
  int answer = *argv[1] ? qplat::message_box(argv[1], title, flags) : 0;
  vormaSetResultStr(interp, std::to_string(answer));
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"msgbox", msgbox_cmd},
};

}  // namespace

void vormaRegisterDialogCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
