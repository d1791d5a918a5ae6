// The console pager: an array of lines shown a screen at a time.
#pragma once
#include <cstdint>

// Shows the lines (line 0 as a header in its colour when header is set);
// with paging, a prompt after each page, and Esc leaves. Keywords are
// handed on for colouring. Answers 27 when left with Esc, else 0.
int32_t ConsolePager(char** lines, int32_t count, int32_t headcolour, int16_t endmarker, int16_t paging,
                     int16_t header, char** keywords, int32_t kwcount);
