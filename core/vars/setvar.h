// The reading and writing rules of every variable kind, as `set` applies
// them: plain variables, element references, links, structure fields and
// dictionaries.
#pragma once
#include <cstdint>
#include <string>

#include "core/interp/interp.h"

struct vormaVarCache;

// Reads (value null) or writes a variable of any kind, an element reference
// name(key) included, leaving the value as the interpreter's result. 0 or 1;
// complain selects whether failures are reported. Messages name "set".
int32_t vormaSetVarEx(vormaInterp* interp, const char* name, const char* value, uint16_t complain);

// The existing plain variable of the current frame named by the len bytes
// at name (a plain name), found through cache: no link, constant, pointer or
// other kind, which every write rule writes alike; else null.
vormaVar* vormaPlainVarAt(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache);

// Writes the n bytes at text to the plain variable vormaPlainVarAt finds, as
// every write rule writes such a variable (its text replaced, marked
// changed); false, doing nothing, when it finds none.
inline bool vormaWritePlainAt(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache,
                              const char* text, size_t n) {
  vormaVar* v = vormaPlainVarAt(interp, name, len, cache);
  if (!v) return false;
  v->value.assign(text, n);
  v->changed = 1;
  return true;
}

// `set` of the plain variable vormaPlainVarAt finds to the interpreter's
// result, which stays the answer: the text is copied once, or shared when
// long. The result must read as a C string reads it (no NUL inside). False,
// doing nothing, when it finds no such variable.
bool vormaSetPlainFromResult(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache);

// vormaSetVarEx on an existing plain variable of the current frame (no link,
// constant, pointer or other kind) found through cache: name is len bytes, a
// plain name; shared, when given, is value's own value, which the variable
// then shares. Answers -1, doing nothing, for any other variable.
int32_t vormaSetPlainVar(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache, const char* value,
                         const vormaValue* shared);

// vormaSetVar for commands that write a variable the script names: a
// constant, or a link that reaches one, is refused with the message of
// `set` naming cmd. 0 or 1. A loop that writes the same name again and
// again keeps a cache for it, which saves the look-up of the check.
int32_t vormaSetVarChecked(vormaInterp* interp, const char* cmd, const char* name, const char* value,
                           vormaVarCache* cache = nullptr);

// True when a write through var's link chain would reach a constant.
bool queltReachesConstant(const vormaVar* var);

// An element reference name(key): the base before the first "(" (from the
// second character on), the key up to the matching ")" with double quotes
// taken from both ends and each backslash-blank pair made a blank.
enum queltElementShape { kNotElement, kElement, kMalformed };
queltElementShape queltParseElement(const char* name, std::string& base, std::string& key);

// The base of an element write must be missing, an array or a plain
// variable, and nothing on its way may be constant. 0 writable, else 1
// (reported with cmd when complaining).
int queltCheckElementBase(vormaInterp* interp, const char* cmd, const std::string& base, bool complain);
