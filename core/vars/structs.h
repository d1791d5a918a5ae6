// Structures: a registered block of zero-filled bytes (the root, type 3)
// with named fields of fixed sizes (type 4 pointer variables): their fields,
// their removal and the read of a field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// The address a root or field variable holds (its value).
int64_t queltFieldAddress(const vormaVar* v);
// v when it is a structure root with a block and a member list, else null.
vormaVar* queltStructRoot(vormaVar* v);
// A field's bytes through the registry; null when its block is gone.
uint8_t* queltFieldBytes(const vormaVar* f, bool write);
// The field of root that a member word names: `->` compares the text after
// the last "::" and "." (put_rule false), `=>` the text after the first ".".
vormaVar* queltStructField(vormaVar* root, const char* word, bool put_rule);
// The variable a member word names before its first ".".
vormaVar* queltStructOfWord(vormaInterp* interp, const char* word);
// Removes a structure root of frame with its own fields; 1 removed.
int16_t vormaStructRemove(vormaCallFrame* frame, vormaVar* root);
// The text of field path below structure name (a new heap text), or null.
char* resolveStructMember(vormaInterp* interp, const char* name, const char* path);
// The live field variables of a structure, in declaration order.
bool queltStructMembers(vormaVar* root, std::vector<vormaVar*>& members);
// `->` (also the read of a field variable by the evaluator and set).
int queltCommandStructItem(vormaInterp* interp, int argc, char** argv, void* data);
// The text a field variable's storage holds; false when its block is gone.
bool queltFieldText(const vormaVar* field, std::string& text);
// `=>` (also the increments' write of a field variable).
int vormaCommandStructPut(vormaInterp* interp, int argc, char** argv, void* data);
