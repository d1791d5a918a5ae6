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

QUELT_EXPORT int vormaINI(vormaInterp* interp, int argc, char** argv, void*) {
  if (quelt_init(interp)) return 1;
  try {
    WinSourceLine = __LINE__;
    // The word bool moves the file name from argv[2] to argv[3], and section and key move with it.
    // Plain: ini read file section key; boolean: ini read bool file section key.
    bool boolean = argc >= 4 && same_nocase(argv[2], "bool");
    const char* word = argc < 3 ? "" : boolean ? argv[3] : argv[2];
    // A longer name is refused rather than cut to another file's.
    bool too_long = std::strlen(word) > static_cast<size_t>(QPATH_MAX);
    char path[QPATH_BUF] = "";
    if (!too_long && *word) fullpath(word, path);
    bool read = argc >= 2 && std::strcmp(argv[1], "read") == 0;
    if (read && argc >= 6 && boolean) {
      const char* v = too_long ? nullptr : iniread(path, argv[4], argv[5]);
      // An empty result tells a value that could not be read from a false one, which gives 0.
      if (!v) {
        WinSetResult(interp, "");
      } else if (same_nocase(v, "true") || same_nocase(v, "1") || same_nocase(v, "yes")) {
        WinSetResult(interp, "1");
      } else if (same_nocase(v, "false") || same_nocase(v, "0") || same_nocase(v, "no")) {
        WinSetResult(interp, "0");
      }
      return 0;
    }
    if (read && argc >= 5) {
      const char* v = too_long ? nullptr : iniread(path, argv[3], argv[4]);
      WinSetResult(interp, v ? v : "");
      return 0;
    }
    if (argc >= 6 && std::strcmp(argv[1], "write") == 0) {
      // A refused or failed write shows only in the result, 0 instead of 1; the command itself
      // still returns 0.
      int answer = too_long ? 0 : WritePrivateProfileKey(path, argv[3], argv[4], argv[5]);
      WinSetResult(interp, answer ? "1" : "0");
      return 0;
    }
    ConsolePrintf("INI: Invalid command (Check syntax)\r\n");
    WinSetResult(interp, "0");
    return 1;
  } catch (...) {
    ConsolePrintf("INI: Exception at line %li\r\n", static_cast<long>(WinSourceLine));
    WinSetResult(interp, "0");
    return 1;
  }
}
