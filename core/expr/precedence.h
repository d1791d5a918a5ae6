// The precedence pass, which inserts parentheses so that a left-to-right
// evaluation respects precedence, and the decomposition of an infix text into
// one nested prefix command text; `calc` evaluates through the latter.
#pragma once
#include <cstdint>
#include "core/interp/interp.h"

class KeyValueList;

// Rewrites *text (a heapstr, replaced in place). 0 done, 1 improper
// combination of + and - (the text left as it was).
int16_t vormaBracketPrecedence(char** text);

// Translates an infix text into a prefix command text in *output, which must
// be null (else nothing is done and the answer is 0). 0 success, 1 failure.
// The macro table is only handed on to the recursive calls.
int32_t DecomposeExpression(const char* text, char** output, KeyValueList* macros);

int32_t vormaIsWrapped(const char* text);
int32_t vormaHasTopLevelComma(const char* text);
// Appends the pieces between separators outside parentheses (empty pieces
// left out) to a new strarray in *array; answers their count.
int32_t vormaSplitTopLevel(const char* text, char*** array, char separator);
int32_t vormaIsConstantExpr(const char* text);
