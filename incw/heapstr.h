// Heap texts, text arrays and the C-text routines that hand them around.
//
// A heapstr is a NUL-terminated text in a malloc block, owned by whoever holds
// the pointer; a null pointer counts as the empty text.  A strarray is an array
// of heapstr items with a separate count kept by the caller.  Plug-ins and the
// host free each other's texts only through these routines, so every block
// here comes from malloc/realloc and goes back through free.
//
// Positions are 1-based, 0 means "not found".  Case-blind comparison folds
// only the ASCII letters.  No routine raises an error.
#pragma once
#include <cstdint>

using heapstr = char*;
using strarray = char**;

// --- allocation, copy and release (heapstr.cpp) ---------------------------

// *s must be null (else a fatal stop).  Allocates max(n,1)+1 bytes filled with
// `fill`; with fill 0 an empty text in a zeroed buffer of n+1 bytes.
char* makestr(char** s, int32_t n, char fill);
// Appends all of t (n < 1) or at most its first n characters.  A failed
// allocation keeps the old text.
char* appendstr(char** s, const char* t, int32_t n);
char* appendchar(char** s, char c);
// Frees *s and sets it to null; returns null.
char* freestr(char** s);

// Copies at most n characters, always terminates (d holds n+1 bytes).
char* strcpyn(char* d, const char* s, int32_t n);
// Appends at most n characters (n counts characters appended, not the size).
char* strcatn(char* d, const char* s, int32_t n);
// Copies s up to its first character in `set`; n > 0 limits the count, n < 0
// copies nothing, n = 0 means no limit.
char* strcpyuntil(char* d, const char* s, const char* set, int32_t n);
// Size-checked variants for fixed buffers: `size` counts the whole buffer
// including the terminator; they copy as much as fits.
char* strcatn_sized(char* d, int32_t size, const char* s);
char* strcpyuntil_sized(char* d, int32_t size, const char* s, const char* set);

// Prints msg as plain text (never as a format), flushes, exits.  A code of 0
// becomes 1: a fatal stop never reports success.
[[noreturn]] void fatal(const char* msg, int32_t code);
void swapint(int32_t* a, int32_t* b);

// --- string arrays (heapstr.cpp) -------------------------------------------

// n null slots, or zeroed items of itemlen+1 bytes; overwrites *a unfreed.
char** makestrarray(char*** a, int32_t n, int32_t itemlen);
// With items: appends copies of n items (cap 0: none, cap > 0: never beyond
// it, cap < 0: refused).  Without items: resizes to count+n slots.
int32_t appendstrarray(char*** a, int32_t count, char** items, int32_t n, int32_t cap);
// Removes the first item equal to value (a null item is ""); the last item
// takes its slot.  Returns the new count, also stored in *count.
int32_t removestrarray(char*** a, int32_t* count, const char* value, int32_t nocase);
// Frees the first count items and the array; sets *a to null; returns 0.
int32_t freestrarray(char*** a, int32_t count);

// --- search, counting, classification (strsearch.cpp) ---------------------

char upperchar(char c);
char lowerchar(char c);

// 1 when the texts are equal ignoring the case of ASCII letters.
int32_t strsamei(const char* a, const char* b);
int32_t strfind(const char* text, const char* sub);
int32_t strifind(const char* text, const char* sub);
int32_t strrfind(const char* text, const char* sub);
int32_t strrifind(const char* text, const char* sub);
int32_t charpos(const char* text, char c);
int32_t charipos(const char* text, char c);
int32_t charrpos(const char* text, char c);
int32_t setpos(const char* text, const char* set);
int32_t setipos(const char* text, const char* set);
int32_t setrpos(const char* text, const char* set);
int32_t setripos(const char* text, const char* set);

int32_t strlenmax(const char* text, int32_t n);
int32_t charcount(const char* text, char c);
// With a backslash in the set, a doubled backslash in the text counts once.
int32_t setcount(const char* text, const char* set);
int32_t setcounti(const char* text, const char* set);
// Count of open[0] minus count of close[0].
int32_t bracketdepth(const char* text, const char* open, const char* close);
int32_t iswhite(char c);
int32_t isalnumstr(const char* text);
int32_t isalphastr(const char* text);
int32_t isopchar(const char* text);
void printnchars(char c, int32_t n, int32_t newline);

// Position where the depth first drops below 1; -1 never closed, -3 null or
// empty text, -4 open == close.
int32_t matchbracket(const char* text, char open, char close);
// Position after which the depth is 0 again; 0 when it never is.
int32_t groupend(const char* text, char open, char close);

// --- in-place edits and trims (strsearch.cpp) ------------------------------

char* strdelete(char* text, int32_t n, char fill);
char* squeezechar(char* text, char c);
char* charreplace(char* text, char from, char to);
char* replaceset(char* text, const char* set, char c);
char* ltrimone(char* text, const char* set);
char* rtrimone(char* text, const char* set);
char* ltrimset(char* text, const char* set);
char* rtrimset(char* text, const char* set);
char* ltrimchar(char* text, char c);
char* rtrimchar(char* text, char c);
char* trimset(char* text, const char* set);

// --- replacement (strsearch.cpp) -------------------------------------------

// In place; refused when repl is longer than find.
char* replaces_all(char* text, const char* find, const char* repl, int32_t nocase);
// Every exact occurrence; the result may be the empty text.
char* replaces_all_dynamic(char** s, const char* find, const char* repl);
// First case-blind occurrence inside a buffer of `size` bytes; null when
// find does not occur or the result would not fit.
char* replacefirst(char* text, int32_t size, const char* find, const char* repl);
char* replacefirstfit(char* text, int32_t size, const char* find, const char* repl);
int32_t replacefirst_dynamic(char** s, const char* find, const char* repl);

// --- splitters (strsplit.cpp) ----------------------------------------------
// Each fills a new array through *out (expected null) and returns its count.

int32_t splitchars(const char* text, char*** out, const char* set, int32_t nocase);
int32_t splitfields(const char* text, char*** out, const char* set);
int32_t splitstr(const char* text, char*** out, const char* sep, int32_t keepempty);
int32_t splitstri(const char* text, char*** out, const char* sep);
int32_t splittok(const char* text, char*** out, const char* set);
// Comma, CR and LF outside double quotes; empty fields are kept as "".
int32_t splitcsv(const char* line, char*** out, const char* unused, int32_t maxitems);
