// Test host: `quelt-run FILE [ARG...]` evaluates FILE; `quelt-run -e TEXT`
// evaluates TEXT and prints the interpreter's result and a line feed.
// Exit status 0 when the evaluation answered ok or exit, else 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/eval.h"
#include "core/startup.h"
#include "platform/console.h"

namespace {
int run(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "-e") == 0 && argc != 3)) {
    std::fputs("usage: quelt-run FILE [ARG...] | quelt-run -e TEXT\n", stderr);
    return 2;
  }
  bool inline_text = std::strcmp(argv[1], "-e") == 0;
  std::string text;
  if (inline_text) {
    text = argv[2];
  } else {
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "quelt-run: cannot read %s\n", argv[1]);
      return 2;
    }
    std::ostringstream s;
    s << f.rdbuf();
    text = s.str();
  }
  // As swirlex: item 0 a placeholder, then the script (standing for the program) and its arguments.
  std::vector<char*> texts{const_cast<char*>("swirlex.exe")};
  if (!inline_text)
    for (int i = 1; i < argc; ++i) texts.push_back(argv[i]);
  vormaInterp* interp = queltNewInterp(static_cast<int>(texts.size()), texts.data());
  if (!queltPrepareScript(text)) {
    qplat::console_flush();
    return 1;
  }
  int code = queltEval(interp, text.c_str());
  if (inline_text) {
    qplat::console_write(interp->result.data(), interp->result.size());
    qplat::console_write("\n", 1);
  }
  qplat::console_flush();
  return code == VORMA_OK || code == VORMA_EXIT ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  qplat::console_open();
  return queltRunInterpreterThread([&] { return run(argc, argv); });
}
