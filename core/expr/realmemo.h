// Readings of real operand words, remembered by their text: a loop reads
// the same few variable values and constants many times over.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 (the default): a short word's reading comes from the memo when its text
// was read before; 0: every word is read afresh. Both give the same answers;
// tests compare them.
extern int32_t vormaRealMemo;

// readfloatword through the memo: 1 with *value set for a real word (sign,
// digits and a point), else 0 with *value untouched.
int vormaReadRealWord(const char* s, double* value);

// Remembers that reading text (n bytes) gives the finite reading, as
// appendrealread answers it for the text it writes; nothing for others.
void vormaRememberReal(const char* text, size_t n, double reading);
