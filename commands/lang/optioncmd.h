// The option and autoexec commands.
#pragma once

struct vormaInterp;
// Registers `option` and `autoexec`.
void vormaRegisterOptionCommands(vormaInterp* interp);
