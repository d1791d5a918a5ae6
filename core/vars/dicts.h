// Dictionary variables (type 7, pairs in a table of 100 buckets): their
// text form.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/interp/interp.h"
#include "incw/heapstr.h"

class hash_table;

// The text form of a dictionary variable (a link reads its target's): a new
// heapstr the caller frees, or null when var is missing, no dictionary,
// without a table or without pairs.
heapstr vormaDictToString(vormaInterp* interp, vormaVar* var);
// The same text appended to out; false where vormaDictToString answers null.
// The text is kept until the table changes, so repeated reads walk it once.
bool vormaDictAppendText(vormaVar* var, std::string& out);

// The text form of a table: its pairs in walk order.
void vormaDictTableText(const hash_table* t, std::string& out);
// Appends a dictionary-text item: "{}" when empty, braced when it holds a
// blank (or, with tabs, a TAB).
void vormaDictPutItem(std::string& out, std::string_view item, bool tabs = true);
