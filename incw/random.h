// Random numbers: MT19937 for ranges, the standard linear congruential
// generator for the text scrambler, random texts and the scrambler itself.
// Both generator states are process-wide.
#pragma once
#include <cstdint>

void mtseed(uint32_t seed);
// Seed 0 takes a seed from the current UTC clock.
void mtseedtime(uint32_t seed);
// low..high inclusive (exchanged when reversed); seeds from the clock on first use.
int32_t mtrandom(int32_t low, int32_t high);
// The same over unsigned 32-bit bounds (one draw, reduced as mtrandom does).
uint32_t mtrandomu32(uint32_t low, uint32_t high);
// Unsigned 64-bit bounds: two draws, the first the high half, reduced into
// the closed range (the full range takes the value itself).
uint64_t mtrandomu64(uint64_t low, uint64_t high);

// The standard generator: x = x * 214013 + 2531011, draw (x >> 16) & 0x7FFF.
// Seed 0 takes a seed from the clock.
void seedrand(uint32_t seed);
int32_t crtrand();
int32_t crtrandom(int32_t low, int32_t high);
// draw % n, or the draw itself for n = 0.
int32_t crtrandmod(int32_t n);

// Fills buffer (n + 1 bytes) with n characters of a class (0-16, others as 4)
// drawn from MT19937 when use_mt != 0, else from the standard generator.
char* randomstr(char* buffer, int32_t n, int32_t cls, int32_t use_mt);

// The scrambler's seed for a password.
int32_t keyseed(const char* key);
// Scrambles n bytes in place; the caller seeds with seedrand(keyseed(key))
// first. Running it again with the same seeding restores the bytes.
char* scramble(char* buffer, int32_t n, const char* key);
