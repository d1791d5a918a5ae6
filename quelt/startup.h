// The making of interpreters, shared by swirlex, the test host, the tests and
// the fuzz target: every built-in command registered in start-up order, the
// start-up variables, the engine's children, and the thread they run on.
#pragma once
#include <functional>

#include "core/interp/interp.h"

int32_t vormaRegisterCommands(vormaInterp* interp, int flag);
// When set, called with every interpreter vormaRegisterCommands has filled
// (child and preprocessor interpreters too): a host that keeps commands away
// from all of them, as the fuzz target does, takes them out here.
extern void (*queltAfterRegistration)(vormaInterp* interp);
void vormaSetStartupVars(vormaInterp* interp, int count, char** texts);
// Tears a child interpreter down: no variable, command or result stays.
int32_t vormaFreeInterp(vormaInterp* interp);
// A new interpreter, initialised, with every built-in command and the start-up
// variables made from texts (item 0 a placeholder, then the program and its arguments).
vormaInterp* queltNewInterp(int count, char** texts);
// The interpreters the engine makes while it runs (a child for `interp`, the
// preprocessor's private one): as queltNewInterp makes one for a program
// without arguments, and torn down and freed.
vormaInterp* queltNewChildInterp();
void queltDeleteInterp(vormaInterp* interp);
// Runs fn on a thread with a stack deep enough for the nesting limits of the
// interpreter, and answers its value. The interpreter still runs on one thread.
int queltRunInterpreterThread(const std::function<int()>& fn);
