// The memory registry: every address a script sees is a synthetic number in
// 0x00100000..0x7FFFFFFF naming one live block (a structure block, a malloc
// block, a variable's value text or a variable handle). Raw-memory commands
// turn an address range into real bytes only through this registry, which
// refuses any range that does not lie wholly inside one live block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct vormaVar;

constexpr int64_t kVormaMemLow = 0x00100000;
constexpr int64_t kVormaMemHigh = 0x7FFFFFFF;

// A new zero-filled block of size bytes; 0 when it does not fit the space or
// memory. With an owner the block ends with that variable; from_malloc marks
// the blocks that `free` may release.
uint32_t vormaMemAlloc(int64_t size, bool from_malloc, vormaVar* owner);
// Frees the malloc block that starts exactly at addr; false for anything else.
bool vormaMemFree(int64_t addr);
// The real bytes of [addr, addr + count) when that range lies inside one live
// byte block (and, for write, one that may be written); null otherwise. The
// pointer is good until the next change of the block or its variable.
uint8_t* vormaMemBytes(int64_t addr, int64_t count, bool write);
// The text at addr up to its terminator, which must lie in the same block.
bool vormaMemText(int64_t addr, std::string* out);
// The address of a variable's value text (entered on first request; its
// bounds follow the value's length, terminator included for reads).
uint32_t vormaMemTextAddress(vormaVar* var);
// A variable's handle, and the variable of a handle (null once it is gone).
uint32_t vormaMemHandle(vormaVar* var);
vormaVar* vormaMemHandleVar(int64_t handle);
// A number of the space that names no block, for showing other records.
uint32_t vormaMemTag();
// Ends every entry that belongs to a variable (its destructor calls this).
void vormaMemForgetVar(vormaVar* var);
// Live byte blocks and their total size.
void vormaMemStats(uint64_t* blocks, uint64_t* bytes);
