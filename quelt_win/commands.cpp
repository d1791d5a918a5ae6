// The smaller commands of the plug-in: rgb, get_csidl and bellcode with
// its player.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "incw/console.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "quelt_win/winstate.h"

namespace {

constexpr int64_t kSoundMax = 16 << 20;  // the largest sound file read
// Set while PlaySoundFile runs; a call that arrives meanwhile gives up at once.
uint16_t g_sound_busy = 0;

}  // namespace

void PrintUsage(char** argv) { ConsolePrintf("%s %s: Syntax is: %s \n", argv[0], "", argv[0]); }

// Missing and negative components count as 0. For 255 128 0 the result is ff8000; for 256 0 0 the
// digits are 1000000, cut to 100000. Three components of at most eight digits fit the buffer.
QUELT_EXPORT int vormaCommandRGB(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    if (argc > i + 1) c[i] = std::max(readint32(argv[i + 1]), 0);
  // Components above 255 take more digits; the text is cut to six.
  char text[32];
  std::snprintf(text, sizeof text, "%2.2x%2.2x%2.2x", static_cast<unsigned>(c[0]), static_cast<unsigned>(c[1]),
                static_cast<unsigned>(c[2]));
  text[6] = '\0';
  WinSetResult(interp, text);
  return 0;
}

QUELT_EXPORT int vormaGetCSIDL(vormaInterp* interp, int argc, char** argv, void*) {
  if (quelt_init(interp)) return 1;
  try {
    if (argc < 2) {
      PrintUsage(argv);
      return 1;
    }
    // Noted so that the handler below can tell roughly where an exception came from.
    WinSourceLine = __LINE__;
    char* path = getfolderpath(readint32(argv[1]));
    WinSetResult(interp, path && *path ? path : "");
    qplat::sysstr_free(path);
    return 0;
  } catch (...) {
    ConsolePrintf("quelt_win: Exception near line %li\n", static_cast<long>(WinSourceLine));
    WinSetResult(interp, "get_profile_dir: Exception in quelt_win.dll");
    return 1;
  }
}

// The size of a regular file; 0 for anything else, which could block or
// never end when read.
int64_t FileSize(const char* path) {
  std::string native;
  struct stat st;
  if (!path || !qplat::native_path(path, native) || stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<int64_t>(st.st_size);
}

// Answers 1 after playing and 0 when busy or when the file can't be used. Each count is a group of
// strokes, and a count of 0 or less adds neither stroke nor pause. Counts 2, 1, 0, 0 snooze for
// 800 + 300 + 400 + 300 + 3500 = 5300 in all.
int PlaySoundFile(const char* file, int32_t count1, int32_t count2, int32_t count3, int32_t count4) {
  if (g_sound_busy) return 0;
  g_sound_busy = 1;
  // Clears the flag on every way out, an exception included. It is declared after the busy test,
  // so a refused call can't clear the flag of the one that is playing.
  struct Release {
    ~Release() { g_sound_busy = 0; }
  } release;
  if (!file || !*file) return 0;
  int64_t size = std::min(FileSize(file), kSoundMax);
  if (size < 1) return 0;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  FILE* f = qplat::open_file(file, "rb");
  if (!f) return 0;
  size_t got = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  // A short read is refused before the data is checked as a wave.
  if (got != data.size() || !qplat::wave_check(data.data(), data.size())) return 0;
  WinSourceLine = __LINE__;
  for (int32_t count : {count1, count2, count3, count4}) {
    for (int32_t i = 0; i < count; ++i) {
      // Each start cuts off the stroke before.
      qplat::sound_play(data.data(), data.size(), false);
      WinSnooze(400);
    }
    if (count > 0) WinSnooze(300);
  }
  // Gives the last stroke time to sound; the stop then comes before data goes out of scope.
  WinSnooze(3500);
  qplat::sound_stop();
  return 1;
}

// Pieces after the fourth are ignored and missing ones stay 0: pieces 3 and 2 give 3, 2, 0, 0. The
// array is freed with the full n, not the four that were used.
void BellPattern(const char* file, const char* pattern) {
  if (!pattern || !*pattern) return;
  char** pieces = nullptr;
  int32_t n = splittok(pattern, &pieces, "- ,./");
  int32_t counts[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n && i < 4; ++i) counts[i] = readint32(pieces[i]);
  freestrarray(&pieces, n);
  if (n > 0) PlaySoundFile(file, counts[0], counts[1], counts[2], counts[3]);
}

// Takes a pattern and an optional file. The result is 1 as soon as the file exists, whether or not
// PlaySoundFile could play it. A missing file is an error, or a plain 0 with -nocomplain.
QUELT_EXPORT int vormaCommandBellcode(vormaInterp* interp, int argc, char** argv, void*) {
  if (quelt_init(interp)) return 1;
  try {
    WinSetResult(interp, "");
    if (argc < 2) {
      PrintUsage(argv);
      return 1;
    }
    bool complain = true;
    for (int i = 2; i < argc; ++i) complain = complain && std::strcmp(argv[i], "-nocomplain") != 0;
    const char* file = argc >= 3 ? argv[2] : "ding.wav";
    WinSourceLine = __LINE__;
    if (fileexists(file)) {
      BellPattern(file, argv[1]);
      WinSetResult(interp, "1");
      return 0;
    }
    if (!complain) {
      WinSetResult(interp, "0");
      return 0;
    }
    std::string message = std::string(argv[0]) + ": File '" + file + "' not found";
    // Cut before use, so the result and the console show the same text.
    if (message.size() > 256) message.resize(256);
    WinSetResult(interp, message.c_str());
    ConsolePrintf("%s\r\n", message.c_str());
    return 1;
  } catch (...) {
    ConsolePrintf("quelt_win: Exception near line %li\r\n", static_cast<long>(WinSourceLine));
    WinSetResult(interp, "bellcode: Exception in quelt_win.dll");
    return 1;
  }
}
