// Wave sounds and the beep: play_wav, stop_wav and beep.
#pragma once
#include "core/interp/interp.h"

void vormaRegisterSoundCommands(vormaInterp* interp);
