#include "core/interp/args.h"

#include <cstring>

#include "core/interp/interp.h"
#include "incw/numtext.h"

int queltWordIndex(const char* word, const char* const* table) {
  if (!word || !table) return -1;
  for (int i = 0; table[i]; ++i)
    if (std::strcmp(word, table[i]) == 0) return i;
  return -1;
}

bool queltHasOption(int argc, char* const* argv, int from, const char* option) {
  for (int i = from; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], option) == 0) return true;
  return false;
}

const char* queltFirstOptionValue(int argc, char* const* argv, int from, const char* option) {
  for (int i = from; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return argv[i + 1];
  return nullptr;
}

const char* queltLastOptionValue(int argc, char* const* argv, int from, const char* option) {
  const char* value = nullptr;
  for (int i = from; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) value = argv[i + 1];
  return value;
}

queltArgScan queltScanOptions(int argc, char* const* argv, int from, const queltOption* options, size_t count) {
  queltArgScan scan;
  scan.found.assign(count, nullptr);
  bool open = true;
  for (int i = from; i < argc; ++i) {
    const char* w = argv[i] ? argv[i] : "";
    size_t k = count;
    if (open)
      for (k = 0; k < count; ++k)
        if (std::strcmp(w, options[k].word) == 0) break;
    if (k == count) {
      scan.positional.push_back(w);
      continue;
    }
    if (options[k].ends_options) {
      open = false;
      scan.found[k] = options[k].word;
    } else if (!options[k].takes_value) {
      scan.found[k] = options[k].word;
    } else if (i + 1 < argc) {
      scan.found[k] = argv[i + 1] ? argv[i + 1] : "";
      if (!options[k].value_read_again) ++i;
    } else {
      scan.missing_value = static_cast<int>(k);
    }
  }
  return scan;
}

bool queltReadLiteral(vormaInterp* interp, const char* command, const char* text, int64_t* out) {
  if (parseint64(interp, text, out) == 0) return true;
  queltError(interp, "%s: Unknown type %s", command, text);
  return false;
}

int32_t queltIntOrZero(int argc, char* const* argv, int i, int32_t absent) {
  return i < argc ? readint32(argv[i]) : absent;
}
