// System information: info and its subcommands, and the commands on the
// machine, the user and the environment.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// The version text as a new heap text the caller frees: with vernum only
// the numbers, else the name, numbers, build and bitness (list: as a list).
char* vormaGetWindowsVersionString(int16_t list, int16_t vernum, int16_t truever);

// Registers diskstat, elevate, functions, get_win_error, getenv, getsid,
// hostname, info, is_admin, is_elevated, setenv, username and win_error.
void vormaRegisterSystemInfoCommands(vormaInterp* interp);
