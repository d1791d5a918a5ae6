#include "commands/lang/exec.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/vars/arrays.h"
#include "core/interp/cmdtable.h"
#include "core/vars/options.h"
#include "platform/console.h"
#include "platform/process.h"

int vormaCommandExec(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: the hook for an unknown word and call_words run this handler directly.
  if (argc < 1) return vormaWrongArgs(interp, argc, argv);
  std::string line;
  // To the Windows command processor a leading "@" means "do not echo";
  // /bin/sh would look for a program of that name.
  const char* comspec = std::getenv("COMSPEC");
  bool drop_at = std::strcmp(argv[0], "@") == 0 && !(comspec && *comspec);
  for (int i = strcasecmp(argv[0], "exec") == 0 || drop_at ? 1 : 0; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }
  if (vormaBackslashEscapes) {
    vormaUnescapeInPlace(line.data());
    line.resize(std::char_traits<char>::length(line.c_str()));
  }
  std::string title = qplat::console_title();
  int rc = qplat::run_command_line(line);
  qplat::console_set_title(title);
  if (rc < 0) {
    vormaSetResult(interp, "", 0);
    return VORMA_ERROR;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", rc);
  vormaSetResult(interp, buf, 0);
  return VORMA_OK;
}

char* vormaNewGuidString() {
  static std::random_device rd;
  unsigned char b[16];
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = rd();
    for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char* t = static_cast<char*>(std::malloc(37));
  if (!t) return nullptr;
  std::snprintf(t, 37, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return t;
}

const vormaCommandEntry kCommands[] = {
    {"@", vormaCommandExec},
    {"exec", vormaCommandExec},
};

VORMA_STARTUP void vormaRegisterExecCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
