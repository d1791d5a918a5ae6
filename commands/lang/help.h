// The help viewer: topics of the help file "quelt.man" in the current
// folder, with its colour and block markers, and the keyword search.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// Topic mode (find 0): shows the topic named text; 1 when found, else 0.
// Find mode: lists each topic with a line holding the keyword once, sorted,
// and answers how many. -1 when the file cannot be opened. Lines of code
// blocks are coloured as script text with codecolour for the keywords.
int32_t vormaShowHelpTopic(vormaInterp* interp, const char* file, const char* text, uint16_t find,
                           uint16_t skipsee, int32_t codecolour);

// `help` ?word ...?  and  `find` keyword
void vormaRegisterHelpCommands(vormaInterp* interp);
