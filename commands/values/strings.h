// Escaping and URL coding, cutting, overwriting in place, mapping,
// appending, making texts, characters from codes and wrapping.
#pragma once
#include <string>
#include <string_view>

#include "core/interp/interp.h"

// A blank becomes "+"; letters, digits and "$-_.!*'()," stay; every other
// byte becomes "%" and two upper-case hexadecimal digits.
std::string vormaUrlEncode(std::string_view text);
// "+" becomes a blank and "%" with two hexadecimal digits their byte; any
// other "%" stays as it is.
std::string vormaUrlDecode(std::string_view text);
// map ?-nocase? MAPPING TEXT (the string map subcommand calls it too).
int vormaCommandMap(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterStringEditCommands(vormaInterp* interp);
