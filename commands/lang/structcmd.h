// The structure commands: struct with its subcommands and the member
// operators.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// Makes structure name with a block of total bytes and the given field texts
// ("name size"); init, when given, fills every field. The block's address,
// or 0 (reported).
uint32_t queltStructCreate(vormaInterp* interp, const char* name, int32_t total, int32_t count, char** fields,
                           const char* init);
// Field texts of a declaration, pairs of a line taken apart; 0 when text is
// null or out already holds some.
int32_t vormaParseStructFields(const char* text, std::vector<std::string>& out);
// 0 removed, 1 failed (reported only when complaining).
uint16_t queltStructUnset(vormaInterp* interp, const char* name, uint32_t complain, uint32_t is_const);

void vormaRegisterStructCommands(vormaInterp* interp);
