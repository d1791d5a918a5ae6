// The expression engine: infix expressions evaluated strictly from left to
// right, every single operation run as an operator command. Precedence comes
// beforehand from the precedence pass (core/expr/precedence.h).
#pragma once
#include <cstdint>
#include "core/interp/interp.h"
#include "core/expr/precedence.h"

// Most operands pending at a time in one infix evaluation.
constexpr int32_t VORMA_EXPR_MAX_OPERANDS = 1000;

// 1 (the default): an operation whose operands are plain words calls the
// operator's handler directly; 0: every operation's command line is built and
// evaluated. Both give the same answers; tests compare them.
extern int32_t vormaExprDirectCalls;

// 1 (the default): `expr` over numbers, operators and parentheses replays
// what a dry run of the engine over the text's shape found (digit runs
// aside), instead of rewriting and reading the text again; 0: the engine
// reads every text. Both give the same answers; tests compare them.
extern int32_t vormaExprReplay;
// A replay computes + - * / of real operands on the numbers the operator's
// handler would read, writing an answer's text only where it is read.
extern int32_t vormaExprNumbers;
// 1 (the default): a replay's plan is first looked for where the plan of
// words alike was found last, checked against the words in one pass; 0:
// always by the shape's hash.
extern int32_t vormaExprHints;
// 1 (the default): on the numbers way a number operand of the text (a real
// word or a plain integer) is read from its digits as the words give them,
// its text written only where it is read; 0: its text is written and read.
extern int32_t vormaExprPushNumbers;
// 1 (the default): a plan of number operands and + - * / only is run on
// numbers alone where every operation takes its real way; 0: every plan
// is replayed step by step.
extern int32_t vormaExprFlat;

// `expr` word ?word ...?; under the name `calc` with a last word "-explain"
// it answers the decomposition instead of the value.
int vormaCommandExpr(vormaInterp* interp, int argc, char** argv, void* data);

// Evaluates an expression text with bracket substitution. *out must be null
// on entry (a filled slot is a contract breach); on return it holds a new
// heapstr with the value (the caller frees it with freestr) or stays null.
// Answers the interpreter's last-bracket-code field: 0 with a value, 1 on
// failure or without a value, otherwise the code of a bracket substitution.
int32_t vormaEvalExpression(vormaInterp* interp, const char* text, char** out);

// Evaluates an infix text without bracket substitution. Returns a new heapstr
// (owned by the caller) or null. *text is moved to where the reading stopped
// (the end of the text); error, when not null, receives 0 or a failure code.
char* vormaEvalInfix(vormaInterp* interp, const char** text, int32_t* error);

// Registers `expr` and `calc`.
void vormaRegisterExprCommands(vormaInterp* interp);
