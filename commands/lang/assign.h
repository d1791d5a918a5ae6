// Assignment and value commands: `set` (also `=` and `variable`), `let`,
// `const`, `swap`, `setresult`, `unwrap`, `item`, `chain`, `new`, `inspect`
// and `sysfree`.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// The number a record or table is shown by in place of its address (inspect
// and the dump subcommands); 0 for null.
uint32_t vormaShownId(const void* p);

// Registers the 13 command names.
void vormaRegisterAssignCommands(vormaInterp* interp);
