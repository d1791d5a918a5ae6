// A handler's words as the texts they are, their lengths from the words'
// values where the evaluator handed values: no scan of a long word for its
// end.
#pragma once
#include <cstddef>
#include <string_view>

#include "core/interp/interp.h"

// The length of the value's text before its first NUL (all of it without
// one); kept beside a long text, so that it is found once.
size_t vormaTextLength(const vormaValue& v);

// Word i of a handler's argv as a C string reads it (up to its first NUL):
// the length comes from the word's value when there is one. argv may also be
// the running call's words after their first (a subcommand handed on).
std::string_view vormaWordText(char** argv, int i);

// Word i's value, also for argv handed on after its first word; else null.
const vormaValue* vormaWordValueOf(char** argv, int i);
