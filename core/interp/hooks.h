// What the engine asks of the layers above it: the interpreters it makes
// while it runs (a child for `interp`, the preprocessor's private one) and
// the program run for a command word that names no command while autoexec
// is on. The assembly sets them when it registers the built-in commands,
// so every interpreter made with them can make more.
#pragma once
#include "core/interp/interp.h"

struct queltEngineHooks {
  // A new interpreter with every built-in command and the start-up variables
  // of a program without arguments; it becomes _pglobal_interp.
  vormaInterp* (*make_interp)() = nullptr;
  // Tears down and frees an interpreter that make_interp made.
  void (*free_interp)(vormaInterp* interp) = nullptr;
  // Runs the words of a command that names no command as a program.
  vormaCommandProcType run_program = nullptr;
};
extern queltEngineHooks queltHooks;
