// The radix-literal pass: prefixed hexadecimal, binary and octal literals
// ("0x", "&h", "0b", "&b", "0o") outside double quotes become decimal.
#pragma once
#include <cstdint>

// Rewrites *text (a heapstr, replaced). Answers 1, or 0 for a null text.
int32_t vormaConvertRadixLiterals(char** text);
