// swirlex: the screensaver program. Reads its switches, builds the
// interpreter and runs the embedded script.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/eval/eval.h"
#include "quelt/script.h"
#include "quelt/startup.h"
#include "incw/console.h"
#include "incw/pager.h"
#include "incw/paths.h"
#include "incw/random.h"
#include "platform/console.h"
#include "platform/files.h"
#include "core/preproc/preproc.h"

namespace {

void print(const char* s) { qplat::console_write(s, std::strlen(s)); }

// The length is written out, so it has to follow the text: with fewer than 29 strings the last
// entries would be null pointers, and show_banner hands every entry to the pager.
const char* const banner[29] = {
    "Swirlomat 1.00 (released 2026-12-18)",
    "",
    " Demonstration Quelt Tcl Graphics plotting screensaver which draws randomised",
    " Lorenz-Attractor spirals",
    "",
    " Screensaver Release",
    " -------------------",
    " This screensaver version will exit on pressing ESC/SPACE or mouse move",
    " To install as a screensaver, copy *.scr and quelt_win.dll to your",
    " C:\\Windows folder (not to C:\\Windows\\System32)",
    "",
    " The simulation embeds a runtime version of the Quelt Tcl script language",
    "",
    " Syntax:  swirlex.scr </switches>",
    "",
    " Command line switches",
    " ---------------------",
    " /ECHO                  Extract and echo the internal Tcl code to the console",
    "",
    " This program is supplied compressed: do not compress it again",
    "",
    " Tested on Windows NT4/SP6a to Windows 10",
    " Not recommended for ReactOS",
    "",
    " Free to use and to pass on unchanged, without warranty of any kind",
    "",
    "",
    " https://swirlomat.example.org/",
    "",
};

const int32_t kLocalAppData = 0x1C;

// The pager takes an array of char*, hence the casts; the lines are still string literals and must
// not be written to.
void show_banner() {
  std::vector<char*> lines;
  for (const char* line : banner) lines.push_back(const_cast<char*>(line));
  ConsolePager(lines.data(), static_cast<int32_t>(lines.size()), 16, 0, 1, 1, nullptr, 0);
  qplat::console_set_title("Swirlomat");
  ClearConsoleIcons();
}

// Answers the exit code: 4 for an argument holding a quote, 1 for too many parameters or a script
// that can't be prepared, otherwise 0. What queltEval returns doesn't reach the exit code.
int run(int argc, char** argv) {
  seedrand(0);
  // The new seed is drawn from the generator that the call before has just seeded, so the two
  // calls can't change places.
  seedrand(static_cast<uint32_t>(mtrandom(0, 32767)));

  bool echo = false;
  // This pass looks at every argument, in any letter case, before the checks below can return.
  for (int i = 1; i < argc; ++i)
    if (strcasecmp(argv[i], "/echo") == 0) echo = true;
  int params = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strchr(a, '"')) {
      print("Syntax error: Embedded \" found. Don't end quoted paths with a \\ character\n");
      qplat::console_flush();
      return 4;
    }
    if (a[0] != '/') {
      // Only words without a leading slash count, an empty argument among them; the eleventh ends
      // the program. Unknown switches pass without a message.
      if (++params > 10) {
        print("Too many parameters");
        print(": use Swirlomat /? for help\n");
        qplat::console_flush();
        return 1;
      }
      continue;
    }
    if (std::strcmp(a, "/?") == 0) {
      show_banner();
      qplat::console_flush();
      return 0;
    }
  }

  // Item 0 is the placeholder that vormaSetStartupVars skips, so argv[0] must land at index 1.
  // With one user argument texts has three items and the script sees argc as 2.
  std::vector<char*> texts{const_cast<char*>("swirlex.exe")};
  for (int i = 0; i < argc; ++i) texts.push_back(argv[i]);
  vormaInterp* interp = queltNewInterp(static_cast<int>(texts.size()), texts.data());
  // The program's own data folder; a failure to make it is no reason to stop.
  std::string appdata;
  if (qplat::special_folder(kLocalAppData, appdata) && !appdata.empty())
    createdirpath((appdata + "/swirlex").c_str());

  std::string script = vormaEmbeddedScript;
  if (!queltPrepareScript(script)) {
    qplat::console_flush();
    return 1;
  }
  if (echo) {
    print(script.c_str());
    print("\n");
  } else {
    queltEval(interp, script.c_str());
  }
  qplat::console_flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qplat::console_open();
  OpenConsole(0);
  // The lambda may hold argc and argv by reference because the call returns only after run has
  // finished.
  return queltRunInterpreterThread([&] { return run(argc, argv); });
}
