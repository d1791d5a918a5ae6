// The list splitters. Each takes list text and the address of a strarray
// that must be null on entry, appends malloc'd copies of the elements and
// answers their count; count-only calls append nothing and accept a null out.
// Each serves its own group of commands with its own rules.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Whether text is a kept split's text, in one pass: the kept text holds no
// NUL (it was a C string), so the comparison stops within text, which must
// end with it.
inline bool vormaSameKeptText(const std::string& kept, const char* text) {
  size_t n = kept.size();
  return std::strncmp(kept.data(), text, n) == 0 && text[n] == 0;
}

// Main splitter: {*} expansion, set, procedure binding, most list commands.
int32_t TclTokenised3(const char* text, char*** out, uint16_t countonly);
// Where an element lies in its list text when it is the whole inside of a
// pair of braces (at -1: it is not).
struct vormaListPlace {
  int32_t at = -1;
  int32_t len = 0;
};
// TclTokenised3 telling each element's place; a braced element at least
// uncopied long is left where it lies, its item null.
int32_t vormaTokenised3Places(const char* text, char*** out, size_t uncopied, std::vector<vormaListPlace>& places);
// lindex, llength, lsearch, apply, switch. lineend (when given) is cleared and
// set when a closing quote is directly followed by CR or LF.
int32_t vormaListSplit(const char* text, char*** out, int32_t* lineend, uint16_t countonly,
                       uint16_t keepempty);
int32_t vormaListCount(const char* text);
int32_t vormaListSplitQuoted(const char* text, char*** out, uint16_t countonly);
// Items of a struct body: one per line or braced group at depth 1.
int32_t vormaSplitBodyLines(const char* text, char*** out);
