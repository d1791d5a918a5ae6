// Channels and stream I/O: the table of open channels and open, close,
// eof, gets, read, rewind, tell and seek.
#include "commands/system/channels.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"

// Keeps the program's open FILE streams under small positive numbers and lets scripts work on them
// by number. Open puts a stream into the map under the lowest free number and answers that number;
// close takes it out again, and the handlers in between only borrow the pointer through a lookup.
// A word goes through readint32 to become a key, while the standard streams are recognised by name
// before any lookup. A handler reports through the interpreter result, as "1" or "0", a number or
// text, and returns VORMA_OK or an error code.
std::map<int32_t, FILE*> vormaChannelTable;

// Uses find, not operator[], which would insert a null entry for an unknown number and so make
// lowest_free_number pass over it.
FILE* queltChannel(int32_t number) {
  auto it = vormaChannelTable.find(number);
  return it == vormaChannelTable.end() ? nullptr : it->second;
}

FILE* queltChannelWord(const char* word) { return queltChannel(readint32(word)); }

namespace {

void set_int_result(vormaInterp* interp, int64_t value) {
  vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(value)));
}

// r, w or a, then at most one each of b, t and +. There is no text mode:
// the stream library gets the letter and the "+".
bool library_mode(const char* mode, std::string& out) {
  // The empty mode is tested first because strchr also finds the terminating zero, so an empty
  // word would otherwise pass as a valid letter.
  if (!mode[0] || !std::strchr("rwa", mode[0])) return false;
  int b = 0, t = 0, plus = 0;
  for (const char* p = mode + 1; *p; ++p) {
    // An unknown character borrows the b counter just to give the reference a target; the strchr
    // test on the next line rejects it before that counter is touched. "rb+" gives "r+", while
    // "rbb" fails on the second b.
    int& seen = *p == 'b' ? b : *p == 't' ? t : *p == '+' ? plus : b;
    if (!std::strchr("bt+", *p) || seen++) return false;
  }
  out.assign(1, mode[0]);
  if (plus) out += '+';
  return true;
}

// The map iterates in ascending order, so the first key that differs from the running count marks
// a gap: with 1, 2 and 4 open the answer is 3. A number is therefore used again after its channel
// is closed.
int32_t lowest_free_number() {
  int32_t n = 1;
  for (const auto& entry : vormaChannelTable) {
    if (entry.first != n) break;
    ++n;
  }
  return n;
}

// stdin (case-blind) or a channel number.
FILE* stdin_or_channel(const char* word) { return wildmatch(word, "stdin", 1) ? stdin : queltChannelWord(word); }

}  // namespace

int vormaCommandOpen(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file open calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  std::string name = vormaUnescapedWord(argv[1]);
  const char* mode = argc > 2 ? argv[2] : "rb";
  int32_t retries = std::clamp(queltIntOrZero(argc, argv, 3, 0), 0, 100);
  std::string lib;
  FILE* f = nullptr;
  bool denied = false;
  if (library_mode(mode, lib)) {
    // A missing file is retried too: a script may wait for one to appear.
    for (int32_t attempt = 1; !f; ++attempt) {
      f = qplat::open_file(name.c_str(), lib.c_str());
      if (f || attempt >= retries) break;
      qplat::console_flush();
      usleep(1000 * 1000);
    }
    denied = !f && qplat::last_error() == qplat::ERR_ACCESS_DENIED;
  }
  if (!f) {
    vormaSetResult(interp, "0", 0);
    if (denied) return queltError(interp, "%s: Access denied opening '%s' for %s access", argv[0], name.c_str(), mode);
    if (retries > 0)
      return queltError(interp, "%s: Failed to open '%s' (%s) after %i retries", argv[0], name.c_str(), mode, retries);
    return queltError(interp, "%s: Failed to open '%s' (%s)", argv[0], name.c_str(), mode);
  }
  int32_t number = lowest_free_number();
  vormaChannelTable[number] = f;
  set_int_result(interp, number);
  return VORMA_OK;
}

int vormaCommandClose(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file close calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  auto it = vormaChannelTable.find(readint32(argv[1]));
  if (it == vormaChannelTable.end()) {
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s: %s handle", argv[0], "Invalid");
  }
  FILE* f = it->second;
  // The entry goes before fclose, because the stream is unusable afterwards even when fclose
  // fails. The number is free again in both cases.
  vormaChannelTable.erase(it);
  // fclose writes out what is still buffered, so "0" can report a write that failed only now.
  vormaSetResult(interp, std::fclose(f) == 0 ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandEof(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file eof calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  const char* w = argv[1];
  // These names are compared with case, so "STDIN" is looked up as a channel word here.
  FILE* f = !std::strcmp(w, "stdin")    ? stdin
            : !std::strcmp(w, "stdout") ? stdout
            : !std::strcmp(w, "stderr") ? stderr
                                        : queltChannelWord(w);
  // A channel that is not open answers "1", which ends a script loop that reads until eof. For an
  // open stream the flag is set only once a read has met the end.
  vormaSetResult(interp, !f || std::feof(f) ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandGets(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file gets calls this handler directly.
  if (argc > 5) return vormaWrongArgs(interp, argc, argv);
  FILE* f = stdin;
  const char* var = nullptr;
  if (argc > 1) {
    if (std::strcmp(argv[1], "stdin") != 0 && isnumchars(argv[1])) {
      f = queltChannelWord(argv[1]);
      if (argc > 2) var = argv[2];
    } else {
      if (std::strcmp(argv[1], "stdin") != 0) var = argv[1];
      if (argc > 2) var = std::strcmp(argv[2], "-") ? argv[2] : nullptr;
    }
  }
  int64_t length = 4096;
  if (const char* w = queltFirstOptionValue(argc, argv, 3, "-length")) length = std::max<int64_t>(readint64(w), 1);
  if (!f) return queltError(interp, "%s: Exception. Check file handle", argv[0]);
  if (f == stdin) qplat::console_flush();  // a prompt shows before the wait
  // One buffer for every call; a very long line does not keep its memory.
  static std::string line;
  line.clear();
  bool at_end = std::feof(f) != 0;
  if (!at_end) {
    flockfile(f);
    int c = 0;
    bool any = false;
    while (static_cast<int64_t>(line.size()) < length && (c = getc_unlocked(f)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c != '\r') line += static_cast<char>(c);
    }
    funlockfile(f);
    at_end = !any;
  }
  if (at_end) {
    if (var) vormaSetVar(interp, var, "", 0);
    vormaSetResult(interp, "", 0);
  } else if (var) {
    vormaSetVar(interp, var, line.c_str(), 0);
    set_int_result(interp, static_cast<int64_t>(std::strlen(line.c_str())));
  } else {
    vormaSetResult(interp, line.c_str(), 0);
  }
  if (line.capacity() > (1u << 20)) std::string().swap(line);
  return VORMA_OK;
}

int vormaCommandRead(vormaInterp* interp, int argc, char** argv, void*) {
  FILE* f = queltChannelWord(argv[1]);
  vormaSetResult(interp, "", 0);
  if (!f) return VORMA_ERROR;
  bool line = queltHasOption(argc, argv, 2, "-line"), tab = queltHasOption(argc, argv, 2, "-tab");
  int64_t size = 0;
  if (const char* w = queltFirstOptionValue(argc, argv, 2, "-bytes")) size = readint64(w);
  if (size == 0) size = line ? 1024 : streamsize(f);
  char* buf = size >= 1 && size < 2147483647 ? static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1)) : nullptr;
  if (!buf) return queltError(interp, line ? "%s -line: Error reading file" : "%s: Error reading file", argv[0]);
  if (line) {
    fgetstr(f, buf, static_cast<int32_t>(size), tab ? 1 : 0, 1);
    vormaSetResult(interp, buf, 0);
  } else if (size_t got = std::fread(buf, 1, static_cast<size_t>(size), f)) {
    vormaSetResultStr(interp, std::string(buf, strnlen(buf, got)));
  }
  std::free(buf);
  return VORMA_OK;
}

int vormaCommandRewind(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file rewind calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  FILE* f = stdin_or_channel(argv[1]);
  if (!f) return VORMA_ERROR;
  std::rewind(f);
  // rewind itself returns nothing, so the position is asked for; a stream that cannot seek, such
  // as a pipe, gives -1 and so "0".
  vormaSetResult(interp, ftello(f) == 0 ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandTell(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file tell calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  FILE* f = stdin_or_channel(argv[1]);
  if (!f) return VORMA_ERROR;
  set_int_result(interp, ftello(f));
  return VORMA_OK;
}

int vormaCommandSeek(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file seek calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  FILE* f = stdin_or_channel(argv[1]);
  if (!f) return VORMA_ERROR;
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);  // the offset is needed
  static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  int origin = kOrigins[std::clamp(queltIntOrZero(argc, argv, 3, 0), 0, 2)];
  vormaSetResult(interp, fseeko(f, readint32(argv[2]), origin) == 0 ? "1" : "0", 0);
  return VORMA_OK;
}

namespace {
const vormaCommandEntry kCommands[] = {
    {"close", vormaCommandClose},  {"eof", vormaCommandEof},
    {"gets", vormaCommandGets},    {"open", vormaCommandOpen},
    {"read", vormaCommandRead, 2}, {"rewind", vormaCommandRewind},
    {"tell", vormaCommandTell},
};
}  // namespace

VORMA_STARTUP void vormaRegisterChannelCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
