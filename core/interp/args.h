// Reading the words of a command: options, which are whole words compared
// exactly and case-sensitively (most commands allow them anywhere), and
// numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct vormaInterp;

// Index of the word in a table ended by a null entry, or -1.
int queltWordIndex(const char* word, const char* const* table);

// True when any word from `from` on is exactly the option.
bool queltHasOption(int argc, char* const* argv, int from, const char* option);

// The word after the option, for an option that stands before the last word
// (from word `from` on): at its first or its last place; null when there is
// none. The value word is not passed over: it may be the option again.
const char* queltFirstOptionValue(int argc, char* const* argv, int from, const char* option);
const char* queltLastOptionValue(int argc, char* const* argv, int from, const char* option);

struct queltOption {
  const char* word;
  bool takes_value = false;   // the next word is the option's value
  bool ends_options = false;  // "--": every later word is positional
  bool value_read_again = false;  // the value word is read as a word of its own too
};

struct queltArgScan {
  std::vector<const char*> positional;  // the other words, in order
  // Per option: its value (or its own word when it takes none); null when absent.
  std::vector<const char*> found;
  int missing_value = -1;  // an option that takes a value stood last

  bool has(size_t option) const { return option < found.size() && found[option]; }
  const char* value(size_t option) const { return has(option) ? found[option] : nullptr; }
};

// Separates option words from positional words, from word `from` on. A
// repeated option keeps its last value.
queltArgScan queltScanOptions(int argc, char* const* argv, int from, const queltOption* options, size_t count);
template <size_t N>
queltArgScan queltScanOptions(int argc, char* const* argv, int from, const queltOption (&options)[N]) {
  return queltScanOptions(argc, argv, from, options, N);
}

// ---- Numbers ----

// The integer literal reading: "0x", "0b", "0o", "&h" or "&b" in front, else
// decimal 64-bit. Any other "&" text reports "COMMAND: Unknown type TEXT"
// and answers false (*out is 0 then).
bool queltReadLiteral(vormaInterp* interp, const char* command, const char* text, int64_t* out);

// Word i as a 32-bit decimal (readint32: a word without digits is 0), or
// `absent` when the command has no word i.
int32_t queltIntOrZero(int argc, char* const* argv, int i, int32_t absent);
