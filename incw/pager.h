// The script lister, the console pager and the product banner.
#pragma once
#include <cstdint>

// One line of script text in colours, then a line end (with endmarker first
// the return-key symbol). Comments, numbers, brackets, variables, strings and
// operators have fixed colours; keywords are shown in base | kwcolour, and a
// "#word" entry shows word in bright magenta. A string or block comment open
// at the end stays open for the next call; reset clears that and prints
// nothing. Answers 0.
int32_t PrintSyntaxColoured(int16_t reset, char** keywords, int32_t kwcount, const char* text, int16_t endmarker,
                            int32_t kwcolour, int32_t base, int32_t strcolour, int16_t nocase);

// Shows the lines (line 0 as a header in its colour when header is set),
// coloured as script text when there are keywords. With paging, a prompt
// after each page (Home, End, PgUp, PgDn and their arrows move) and one at
// the end; only Esc leaves then. Answers 27 when left with Esc, else 0.
int32_t ConsolePager(char** lines, int32_t count, int32_t headcolour, int16_t endmarker, int16_t paging,
                     int16_t header, char** keywords, int32_t kwcount);

// The interpreter's one-line banner in colour (foreground made bright), then
// a blank line in the attribute fg | bg.
void PrintBanner(int32_t colour, int32_t fg, int32_t bg);
