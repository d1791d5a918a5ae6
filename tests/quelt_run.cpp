// Test host: `quelt-run FILE [ARG...]` evaluates FILE (`-` for standard
// input); `quelt-run -e TEXT` evaluates TEXT and prints the interpreter's
// result and a line feed. Exit status 0 when the evaluation answered ok or
// exit, 1 when it failed, 2 when the script could not be read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/eval/eval.h"
#include "quelt/startup.h"
#include "incw/console.h"
#include "platform/console.h"
#include "core/preproc/preproc.h"

namespace {
const char usage[] =
    "usage: quelt-run FILE [ARG...]   evaluate the script in FILE\n"
    "       quelt-run - [ARG...]      evaluate the script on standard input\n"
    "       quelt-run -e TEXT         evaluate TEXT and print its result\n"
    "       quelt-run -h | --help     print this text\n"
    "exit status: 0 ok or exit, 1 the script failed, 2 the script could not be read\n";

// Reads all of f; a folder opens as a file on Linux and fails only at the read.
bool read_all(std::FILE* f, std::string& text) {
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return !std::ferror(f);
}

int run(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    qplat::console_write(usage, sizeof usage - 1);
    qplat::console_flush();
    return 0;
  }
  if (argc < 2 || (std::strcmp(argv[1], "-e") == 0 && argc != 3)) {
    std::fputs(usage, stderr);
    return 2;
  }
  bool inline_text = std::strcmp(argv[1], "-e") == 0;
  std::string text;
  if (inline_text) {
    text = argv[2];
  } else {
    bool from_stdin = std::strcmp(argv[1], "-") == 0;
    std::FILE* f = from_stdin ? stdin : std::fopen(argv[1], "rb");
    bool ok = f && read_all(f, text);
    if (f && !from_stdin) std::fclose(f);
    if (!ok) {
      std::fprintf(stderr, "quelt-run: cannot read %s\n", argv[1]);
      return 2;
    }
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
  OpenConsole(0);  // as swirlex does
  return queltRunInterpreterThread([&] { return run(argc, argv); });
}
