// List commands: building, indexing, changing and joining lists, and the
// list-as-stack family. Also the pieces the search, sort and conversion
// families share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/interp/interp.h"
#include "incw/heapstr.h"

// A strarray filled by a splitter, freed with it.
struct queltListItems {
  char** items = nullptr;
  int32_t count = 0;
  queltListItems() = default;
  queltListItems(const queltListItems&) = delete;
  queltListItems& operator=(const queltListItems&) = delete;
  ~queltListItems() { freestrarray(&items, count); }
  const char* at(int32_t i) const { return items[i] ? items[i] : ""; }
};

// Index that may use "end": "end" gives last, end-N max(last - N, 0), any
// other text beginning with "end" 0; else a decimal integer.
int32_t vormaParseEndIndex(const char* text, int32_t last);
// The text with the element at the index path replaced by value (an empty
// one as "{}"); a new heap text, or null with status 1 (an inner index past
// the end) or 3 (the last index past the end).
char* vormaListSetNested(const char* text, const int32_t* indices, int32_t count, int32_t depth,
                         const char* value, int32_t* status);
// lcount LIST ?-var?: also what is_list counts with.
int vormaCommandLcount(vormaInterp* interp, int argc, char** argv, void* data);
// The index of lrand's previous pick, -1 before the first.
extern int32_t vormaLrandPrevious;
// Off: join splits every list with the list tokeniser (the plain path its
// walk over a list of plain runs is checked against).
extern int32_t vormaJoinPlainRuns;

// Appends one element as the list commands write it: an empty one as "{}",
// one holding a blank or a TAB inside braces, else unchanged.
void queltAppendElement(std::string& out, const char* element);
void queltAppendElement(std::string& out, std::string_view element);
// True when a write to the variable would change a constant (itself or the
// end of its link chain).
bool queltWritesConstant(const vormaVar* var);

void vormaRegisterListCommands(vormaInterp* interp);
