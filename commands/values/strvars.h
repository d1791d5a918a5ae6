// What the string command families share: the answer, the variables they
// read and write and the refusal of constants (their handlers run under the
// guard of core/interp/guard.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/command.h"

// The longest text a string command builds; more is a failed allocation.
constexpr uint64_t kQueltMaxText = uint64_t(1) << 30;

// Throws std::bad_alloc when a text of n bytes would exceed kQueltMaxText.
void queltCheckTextSize(uint64_t n);

// The result, byte for byte; always VORMA_OK.
int queltAnswer(vormaInterp* interp, std::string_view text);
int queltAnswerInt(vormaInterp* interp, int64_t n);

// A plain variable: one of type "auto".
inline bool queltIsPlain(const vormaVar* v) { return v && v->type == VT_AUTO; }

// True when the variable, or a variable its links lead to, is constant; then
// the refusal is reported with the command word and the name.
bool queltRefuseConst(vormaInterp* interp, const char* cmd, const char* name, const vormaVar* v);

// Replaces a variable's value, marks it modified and keeps a byte count
// in step; with follow the value then goes along the variable's links.
void queltStoreText(vormaVar* v, std::string_view text, bool follow);
// After an edit of v->value itself: marked modified, byte count in step,
// the links followed when asked.
void queltTouched(vormaVar* v, bool follow);
