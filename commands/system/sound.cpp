// play_wav, stop_wav and beep. Sounds play on the platform's own thread, so
// play_wav returns at once; beep waits for its tone.
#include "commands/system/sound.h"

#include <cstdlib>
#include <cstring>

#include "core/command.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "incw/winsys.h"
#include "platform/sound.h"

namespace {

// play_wav file ?-loop?  or  play_wav ?...? -var varName ?-loop?
int queltCommandPlayWav(vormaInterp* interp, int argc, char** argv, void*) {
  bool loop = false;
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-loop") == 0) loop = true;
    else if (std::strcmp(argv[i], "-var") == 0 && i + 1 < argc) name = argv[++i];
  }
  int32_t played = 0;
  if (!name) {
    played = PlayWave(argv[1], loop, 1);
  } else {
    vormaVar* v = queltGetVar(interp, name, -1);
    if (!v || v->type != VT_AUTO) return queltError(interp, "%s: Invalid variable '%s'", argv[0], name);
    char* image = nullptr;
    int32_t n = v->value.empty() ? 0 : DecodeString64(v->value.c_str(), &image);
    if (n <= 0 || !image) {
      std::free(image);
      return queltError(interp, "%s: Invalid variable contents '%s'", argv[0], name);
    }
    // The player keeps its own copy of the samples: the image may go now.
    played = PlayWave(image, loop, 0, static_cast<size_t>(n));
    std::free(image);
  }
  vormaSetResult(interp, played ? "1" : "0", 1);
  return VORMA_OK;
}

int queltCommandStopWav(vormaInterp* interp, int, char**, void*) {
  StopWave();
  vormaSetResult(interp, "1", 1);
  return VORMA_OK;
}

// beep ?frequency|-? ?duration|-?
int queltCommandBeep(vormaInterp* interp, int argc, char** argv, void*) {
  auto number = [&](int i, int32_t fallback) {
    if (i >= argc || std::strcmp(argv[i], "-") == 0) return fallback;
    int32_t v = readint32(argv[i]);
    return v < 0 ? 0 : v;
  };
  qplat::sound_tone(static_cast<uint32_t>(number(1, 700)), static_cast<uint32_t>(number(2, 200)));
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"beep", queltCommandBeep},
    {"play_wav", queltCommandPlayWav, 2},
    {"stop_wav", queltCommandStopWav},
};

}  // namespace

VORMA_STARTUP void vormaRegisterSoundCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
