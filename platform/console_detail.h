// Between the screen side and the key side of the console.
#pragma once

namespace qplat::detail {

// Writes what is pending without ending a key wait in progress.
void flush_output();
// A poll that found no key keeps raw mode until the next output; this ends it.
void end_lingering_raw();
extern bool raw_lingering;
// The terminal's cursor (0-based column and row) by a status report; false
// when the terminal does not answer in time. Keys typed meanwhile are kept.
bool query_terminal_cursor(int* x, int* y);
// Fresh key state for a new virtual console.
void reset_keys();

}  // namespace qplat::detail
