// msgbox, inputbox and the file and folder dialogs.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterDialogCommands(vormaInterp* interp);
