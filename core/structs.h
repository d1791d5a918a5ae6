// Structures: a registered block of zero-filled bytes (the root, type 3)
// with named fields of fixed sizes (type 4 pointer variables), the member
// operators and the struct command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp.h"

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
// Removes a structure root of frame with its own fields; 1 removed.
int16_t vormaStructRemove(vormaCallFrame* frame, vormaVar* root);
// The text of field path below structure name (a new heap text), or null.
char* resolveStructMember(vormaInterp* interp, const char* name, const char* path);
// The live field variables of a structure, in declaration order.
bool queltStructMembers(vormaVar* root, std::vector<vormaVar*>& members);
// The text a field variable's storage holds; false when its block is gone.
bool queltFieldText(const vormaVar* field, std::string& text);
// `->` (also the read of a field variable by the evaluator and set).
int queltCommandStructItem(vormaInterp* interp, int argc, char** argv, void* data);
// `=>` (also the increments' write of a field variable).
int vormaCommandStructPut(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterStructCommands(vormaInterp* interp);
