// Sort comparators, IPv4 text, Base64, wildcard matching and packed number text.
// Blocks returned here come from malloc and are freed by the caller (free/freestr).
#pragma once
#include <cstdint>

// qsort-style comparators. The string ones take pointers to text pointers; a
// null text counts as "".
int comparedoubles(const void* a, const void* b);
int cmpstrasc(const void* a, const void* b);
int cmpstrdesc(const void* a, const void* b);
int cmpstriasc(const void* a, const void* b);
int cmpstridesc(const void* a, const void* b);

// Stable in-place sort. order 1 ascending, anything else descending;
// nocase != 0 folds A-Z to a-z before comparing.
void sortstrarray(char** items, int32_t count, int16_t order, int16_t nocase);

// IPv4 addresses; the highest byte is the first dotted part.
char* iptostr(char* buffer16, uint32_t address);
const char* iptostrstatic(uint32_t address);
int32_t countdots(const char* text);
uint16_t parseoctalpart(const char* text);
uint32_t strtoip(const char* text);

// Base64 (RFC 4648). *out must be null on entry. line_length <= 3 means no line
// breaks; crlf != 0 ends lines with CR LF, else LF.
char* EncodeString64(const unsigned char* source, char** out, int32_t length,
                     int32_t line_length, int16_t crlf);
// Decodes into a new block stored in *out (which must be null); answers the byte count.
int32_t DecodeString64(const char* text, char** out);

// 1 when the whole text matches; '*' any run, '?' one character, nothing else special.
int32_t wildmatch(const char* text, const char* pattern, int16_t nocase);

// Number text packed two characters to a byte ("0"-"9" "+" "," "-" "." blank).
// n >= 1 limits the characters (bytes for unpacking) taken.
char* packnumstr(const char* text, int32_t n);
char* unpacknumstr(const unsigned char* bytes, int32_t n);
