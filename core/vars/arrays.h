// Array elements, constant flags and backslash escapes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/interp/interp.h"
#include "incw/hashtable.h"

int16_t queltArrayGet(vormaInterp* interp, const char* name, const char* key, const char** value,
                      uint16_t nocase);
int32_t queltArraySet(vormaInterp* interp, const char* name, const char* key, const char* value,
                      int32_t unused, uint8_t is_protected, uint8_t nocase);
// An element of a case-exact array found once, to be read and then written
// back (++ and its kin) without a second look-up.
struct queltFoundElement {
  vormaVar* named = nullptr;
  vormaVar* holder = nullptr;
  hash_node* node = nullptr;
  std::string_view name;
};
// True when ref names an existing element of an array whose keys are exact
// (a case-blind array answers false: its look-up may find another key).
bool queltArrayFindElement(vormaInterp* interp, const char* ref, queltFoundElement& found);
// queltArraySetRef of the element found, before anything else has run.
int32_t queltArraySetFound(vormaInterp* interp, const queltFoundElement& found, const char* value);
// queltArraySet for a name and a key that need not end with a NUL; named,
// when given, is the variable the name finds (the caller has looked).
int32_t queltArraySetView(vormaInterp* interp, std::string_view name, std::string_view key, const char* value,
                          vormaVar* named = nullptr);
// Off: a writer of many elements takes queltArraySet's path for each.
extern int32_t vormaArrayWriter;
// queltArraySet(interp, name, key, value, 0, 0, nocase) of many elements
// (about count), with the name looked up once: once the array exists and
// takes writes, each element goes straight into its table, whose key index
// has room made for the rest at once when they outnumber its keys (a list
// of new keys, not one that writes the keys there again). Nothing else may
// run between two writes.
class queltArrayWriter {
 public:
  queltArrayWriter(vormaInterp* interp, const char* name, uint8_t nocase, int32_t count)
      : interp_(interp), name_(name), nocase_(nocase), left_(count) {}
  // next: the key of the next call, when there is one (its slot in the key
  // index is asked for from memory meanwhile).
  int32_t set(std::string_view key, std::string_view value, std::string_view next = {});

 private:
  vormaInterp* interp_;
  const char* name_;
  uint8_t nocase_;
  int32_t left_;
  std::string_view ahead_;  // the key whose hash is ahead_hash_
  uint64_t ahead_hash_ = 0;
  vormaVar* named_ = nullptr;
  vormaVar* holder_ = nullptr;
  hash_table* table_ = nullptr;
};
int16_t queltArrayGetRef(vormaInterp* interp, const char* ref, const char** value, uint16_t nocase);
int32_t queltArraySetRef(vormaInterp* interp, const char* ref, const char* value, int32_t unused,
                         uint8_t is_protected, uint8_t nocase);
vormaVar* queltArrayFindVar(vormaInterp* interp, const char* ref);
int32_t queltArraySetNocase(vormaInterp* interp, const char* name);
int32_t vormaSetConst(vormaInterp* interp, const char* name);
int32_t vormaClearConst(vormaInterp* interp, const char* name);
char* vormaEscapeSpecials(const char* text);
char* vormaEscapeListElement(const char* text);
char* vormaUnescapeInPlace(char* text);
// The same on a copy, for words that must stay as the script wrote them.
std::string vormaUnescapedCopy(const char* text);
// A word as the path commands read it: unescaped while backslash escapes are on.
std::string vormaUnescapedWord(const char* text);
// Position of the bracket matching the opening one at text[at], or npos.
inline size_t vormaMatchClose(std::string_view text, size_t at, char open, char close) {
  int depth = 0;
  for (size_t k = at; k < text.size(); ++k) {
    if (text[k] == open) ++depth;
    else if (text[k] == close && --depth == 0) return k;
  }
  return std::string::npos;
}
