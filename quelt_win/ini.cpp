// The ini command: keys of INI files read with the support library's reader
// and written with the platform's profile writer.
#include <cstring>

#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/paths.h"
#include "platform/files.h"
#include "quelt_win/winstate.h"

namespace {

// Answers the ini command by reading a key as text or as a boolean, or by writing one, with the
// outcome passed to the host through WinSetResult. vormaINI finds the file name among the
// arguments, turns it into a full path and then picks the form by word and argument count. Writes
// pass through WritePrivateProfileKey, which checks the names and the value before the platform's
// writer sees them.
bool same_nocase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerchar(*a) != lowerchar(*b)) return false;
  return *a == *b;
}

bool has_line_end(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

int WritePrivateProfileKey(const char* file, const char* section, const char* key, const char* value) {
  if (!file || !*file || !section || !*section) return 0;
  // The first equals sign ends a key in an INI line, so key a=b with value c would read back as
  // key a with value b=c. Key and value must not be null here.
  if (std::strchr(key, '=')) return 0;
  // Names and values that would make or break other lines are refused.
  if (has_line_end(section) || has_line_end(key) || has_line_end(value) || std::strchr(section, ']') ||
      key[0] == '[' || key[0] == ';')
    return 0;
  // An empty key wins over the value: the null key is passed on whatever the value holds.
  return qplat::profile_write(file, section, *key ? key : nullptr, *value ? value : nullptr) ? 1 : 0;
}

namespace {

// The file's path: the third word, or the fourth after "bool"; false for a
// name longer than a path holds, which is refused rather than cut to another
// file's.
bool ini_path(int argc, char** argv, bool boolean, char* path) {
  const char* word = argc < 3 ? "" : boolean ? argv[3] : argv[2];
  *path = 0;
  if (std::strlen(word) > static_cast<size_t>(QPATH_MAX)) return false;
  if (*word) fullpath(word, path);
  return true;
}

bool is_bool(int argc, char** argv) { return argc >= 4 && same_nocase(argv[2], "bool"); }

// read FILE SECTION KEY, or read bool FILE SECTION KEY: 1, 0 or "" for a
// truth value, nothing for another.
int ini_read(vormaInterp* interp, int argc, char** argv) {
  bool boolean = is_bool(argc, argv);
  char path[QPATH_BUF];
  bool fits = ini_path(argc, argv, boolean, path);
  if (argc >= 6 && boolean) {
    const char* v = fits ? iniread(path, argv[4], argv[5]) : nullptr;
    if (!v) {
      WinSetResult(interp, "");
    } else if (same_nocase(v, "true") || same_nocase(v, "1") || same_nocase(v, "yes")) {
      WinSetResult(interp, "1");
    } else if (same_nocase(v, "false") || same_nocase(v, "0") || same_nocase(v, "no")) {
      WinSetResult(interp, "0");
    }
    return 0;
  }
  const char* v = fits ? iniread(path, argv[3], argv[4]) : nullptr;
  WinSetResult(interp, v ? v : "");
  return 0;
}

int ini_write(vormaInterp* interp, int argc, char** argv) {
  char path[QPATH_BUF];
  bool fits = ini_path(argc, argv, is_bool(argc, argv), path);
  int answer = fits ? WritePrivateProfileKey(path, argv[3], argv[4], argv[5]) : 0;
  WinSetResult(interp, answer ? "1" : "0");
  return 0;
}

int ini_invalid(vormaInterp* interp, int, char**) {
  ConsolePrintf("INI: Invalid command (Check syntax)\r\n");
  WinSetResult(interp, "0");
  return 1;
}

// Names compared exactly.
const queltSubcommand kSubcommands[] = {
    {"read", queltExact, 5, 0, ini_read},
    {"write", queltExact, 6, 0, ini_write},
};

}  // namespace

QUELT_EXPORT int vormaINI(vormaInterp* interp, int argc, char** argv, void*) {
  if (quelt_init(interp)) return 1;
  try {
    WinSourceLine = __LINE__;
    return queltDispatch(interp, argc, argv, kSubcommands, {ini_invalid, ini_invalid});
  } catch (...) {
    ConsolePrintf("INI: Exception at line %li\r\n", static_cast<long>(WinSourceLine));
    WinSetResult(interp, "0");
    return 1;
  }
}
