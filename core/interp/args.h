// Reading option words of a command. Options are whole words compared
// exactly and case-sensitively; most commands allow them anywhere.
#pragma once
#include <cstddef>
#include <vector>

// Index of the word in a table ended by a null entry, or -1.
int queltWordIndex(const char* word, const char* const* table);

// True when any word from `from` on is exactly the option.
bool queltHasOption(int argc, char* const* argv, int from, const char* option);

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
