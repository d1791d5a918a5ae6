// Operator commands: arithmetic and logic, relational comparison, string
// comparison, logical not and complement, compound assignment and the
// increments. Each handler tells its operation from its command word, so one
// handler serves a whole family of names; the expression engine runs these
// same handlers for every operator of an infix expression.
#pragma once
#include "core/interp/interp.h"
#include "core/expr/realmemo.h"
#include "incw/numtext.h"

// + - * / ** >> << % & | ^ && ||   (op a b ?width?)
// > >= < <= == !=   (op a b ?-unsigned?)
// eq ne lt gt le ge, eqi nei lti gti lei gei, eqn nen   (op a b ?n? ?-nocase?)
int vormaCommandStrCompare(vormaInterp* interp, int argc, char** argv, void* data);
// ! ~   (op a ?-unsigned?)
// *= += -= /= &= |= ^=   (op name value ?-unsigned?)
// ++ -- incr decr   (op name ?step? ?-unsigned? ?-width n?)
// +++   (op name)

// Whether the handler is the one of + - * / and the other arithmetic names
// (the expression engine computes those itself on real operands).
bool vormaIsMathHandler(vormaCommandProcType proc);
// An arithmetic operand as that handler reads it when not both are plain
// integers: true with its value for a real word, else false with its
// integer reading.
inline bool vormaRealOperand(const char* w, double* v) {
  if (vormaReadRealWord(w, v)) return true;
  int64_t n = 0;  // the literal reading: a bad "&" literal counts as 0
  parseint64(nullptr, w, &n);
  *v = static_cast<double>(n);
  return false;
}

// Registers the 47 operator names: the four table-driven families first
// (arithmetic, relational, compound assignment, string comparison), then
// ~ ! ++ +++ -- decr incr.
void vormaRegisterOperators(vormaInterp* interp);
