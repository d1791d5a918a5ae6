// Child processes: the interactive command shell and programs whose output
// is captured through a pipe.
#pragma once
#include <cstdint>
#include <string>

#include "core/interp/interp.h"

// Reads the descriptor to its end in blocks of 4096 bytes into out, leaving
// out the NUL bytes; with echo each block also goes to standard output as
// it arrives.
void queltReadPipeText(int fd, bool echo, std::string& out);
// The same as a new heap text the caller frees; null when nothing was read.
char* vormaReadPipe(int fd, uint16_t echo);

// Registers shell and spawn.
void vormaRegisterProcessCommands(vormaInterp* interp);
