// Evaluator internals shared by its own files and the procedure call; not
// for command handlers.
#pragma once
#include <string>

#include "core/eval/eval.h"
#include "core/parse/tokenise.h"

// Set when a name expansion stopped at the nesting limit; the reporter of
// the failure clears it and reports the overflow instead.
extern int32_t vormaNameOverflow;

// Evaluates a text that does not change (a procedure body) with its plan
// kept by the caller, made on the first evaluation that finds one.
class vormaPlanRef;
int vormaEvalKept(vormaInterp* interp, const std::string& text, vormaPlanRef& kept);

int evalResolveArray(vormaInterp* interp, vormaParser* parser, const char* name, char** out);
