// Console commands: puts, echo, flush, newline, clreol, cls, gotoxy,
// textcolor, box, inkey, getkey, waitkey, pause and input.
#include "commands/system/console_cmds.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/system/channels.h"
#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {

// Writes text, moves the cursor, sets colours and reads keys for scripts. Commands that draw or
// print first make sure the console is open, which happens once while ConsoleState.hout is still
// 0, then write through the console layer and finally call shown, so a terminal is up to date when
// they return. The key commands poll for a waiting key and sleep between looks. puts and flush
// also reach file channels, borrowing their streams through queltChannel.
void need_console() {
  if (ConsoleState.hout == 0) OpenConsole(0);
}

// On a terminal what a command wrote is on the screen when it returns;
// redirected output stays buffered.
void shown() {
  if (qplat::console_kind() == qplat::ConsoleKind::Terminal) qplat::console_flush();
}

// Standard output; false when it is closed or a write to it failed.
bool write_stdout(const char* bytes, size_t n, bool crlf) {
  // Must come before the handle test: until the console is opened the handle is 0, which is not
  // the invalid value.
  need_console();
  if (ConsoleState.hout == qplat::kInvalidHandle) return false;
  qplat::console_write(bytes, n);
  if (crlf) qplat::console_write("\r\n", 2);
  shown();
  // Asked after shown, because on a terminal the flush is where a buffered write can fail.
  // Redirected output may still be buffered, so its failure can surface in a later command.
  return !qplat::console_output_failed();
}

bool same_nocase(const char* word, const char* name) { return wildmatch(word, name, 1) != 0; }

// Between key polls: the poll wrote what was pending, and a flush here would
// end the raw mode that keeps keys typed meanwhile from echoing.
void sleep_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// A colour word where a number stands for itself: 4 bits, times 16 for a
// background.
int32_t numeric_colour(const char* word, bool background) {
  // Numbers keep their low 4 bits, so 18 acts as 2. A background of 4 becomes 64, which lets the
  // caller join it to a foreground with a plain OR.
  if (isnumchars(word)) return (readint32(word) & 15) * (background ? 16 : 1);
  return background ? ColourNameToBgAttr(word) : ColourNameToAttr(word);
}

void set_int_result(vormaInterp* interp, int64_t value) { vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(value))); }

// The next key; the end of input answers `at_end` at once.
int32_t wait_key(int poll_ms, int32_t at_end) {
  while (!qplat::console_key_waiting()) sleep_ms(poll_ms);
  int32_t key = qplat::console_read_key();
  // Lets the caller choose what the end of input looks like, so a script waiting for a key is not
  // left hanging.
  return key == qplat::kKeyEnd ? at_end : key;
}

int vormaCommandPuts(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return VORMA_OK;
  int first = 1, last = argc - 1;
  bool crlf = true;
  // The option counts at either end but is removed only once, with the last word looked at first.
  // In "puts -nonewline" alone nothing is left to print, and the command ends with an empty
  // result.
  if (std::strcmp(argv[last], "-nonewline") == 0) {
    --last;
    crlf = false;
  } else if (std::strcmp(argv[first], "-nonewline") == 0) {
    ++first;
    crlf = false;
  }
  int left = last - first + 1;
  // Up to three words may remain. With two or three the first is the channel and the second the
  // text; a third is passed over.
  if (left + 1 >= 5) return queltError(interp, "%s: Too many arguments (%i)", argv[0], left + 1);
  vormaSetResult(interp, "", 0);
  if (left < 1) return VORMA_OK;
  const char* channel = left >= 2 ? argv[first] : nullptr;
  const char* text = left >= 2 ? argv[first + 1] : argv[first];
  // Declared outside the branch because text points into it until the write is done.
  std::string unescaped;
  size_t n;
  if (vormaBackslashEscapes) {
    unescaped = vormaUnescapedCopy(text);
    text = unescaped.c_str();
    // The length comes from the string, not strlen, so a zero byte made by an escape is written
    // too.
    n = unescaped.size();
  } else {
    n = std::strlen(text);
  }
  bool ok;
  // A channel word beginning with a small "s" is standard output unless it names stderr or stdin;
  // other words are read as channel numbers.
  if (!channel || (channel[0] == 's' && !same_nocase(channel, "stderr") && !same_nocase(channel, "stdin"))) {
    ok = write_stdout(text, n, crlf);
  } else if (channel[0] == 's' && same_nocase(channel, "stderr")) {
    // Text and line end are joined so they go out in a single write.
    std::string line(text, n);
    if (crlf) line += "\r\n";
    ok = qplat::console_write_error(line.data(), line.size());
  } else if (channel[0] == 's') {
    ok = false;  // standard input takes no writes
  } else {
    int32_t number = readint32(channel);
    FILE* f = queltChannel(number);
    if (!f) return queltError(interp, "%s: Invalid stream handle '%i'", argv[0], number);
    // The line end is tried only after the whole text was accepted. An empty text passes, since
    // fwrite then returns 0 and n is 0.
    ok = std::fwrite(text, 1, n, f) == n && (!crlf || std::fwrite("\r\n", 1, 2, f) == 2);
  }
  if (!ok) return queltError(interp, "%s: Error writing to stream", argv[0]);
  return VORMA_OK;
}

int vormaCommandEcho(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return VORMA_OK;
  // Options are looked for from the third word on, so the first argument is text even when it
  // begins with a dash.
  bool hex = queltHasOption(argc, argv, 2, "-hex");
  std::string_view text = argv[1];
  if (queltHasOption(argc, argv, 2, "-var")) {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    // The view points into the variable's own value, so the variable must not change before the
    // last use of text below. A missing variable prints as empty text.
    text = v ? std::string_view(v->value) : std::string_view();
  }
  bool crlf = !queltHasOption(argc, argv, 2, "-nonewline");
  if (hex) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    // The byte must be unsigned: with a signed char, values from 128 up would give a negative
    // index into the digits. Byte 200 is written as "c8".
    for (unsigned char c : text) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    write_stdout(out.data(), out.size(), crlf);
    // Hex output leaves the result empty, while plain output also returns the text.
    vormaSetResult(interp, "", 0);
  } else {
    write_stdout(text.data(), text.size(), crlf);
    vormaSetResultStr(interp, std::string(text));
  }
  return VORMA_OK;
}

int vormaCommandNewline(vormaInterp* interp, int argc, char** argv, void*) {
  // Widened before abs, because the lowest 32-bit number has no positive counterpart in 32 bits. A
  // negative count works like its positive one.
  int64_t count = argc < 2 ? 1 : std::abs(static_cast<int64_t>(readint32(argv[1])));
  // Built once on the first call; blocks of line ends avoid a write and a flush for each line.
  static const std::string kBlock = [] {
    std::string s;
    for (int i = 0; i < 1024; ++i) s += "\r\n";
    return s;
  }();
  for (int64_t done = 0; done < count;) {
    // A count of 2500 is written as 1024, 1024 and 452 line ends, at two bytes each.
    int64_t part = std::min<int64_t>(count - done, 1024);
    write_stdout(kBlock.data(), static_cast<size_t>(part) * 2, false);
    done += part;
  }
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int vormaCommandClreol(vormaInterp* interp, int, char**, void*) {
  need_console();
  ClearToEol(' ');
  shown();
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int vormaCommandCls(vormaInterp* interp, int argc, char** argv, void*) {
  need_console();
  // Only the first character of the word fills the screen. A word beginning with "-" keeps the
  // blank, so a colour can be given without choosing a fill.
  char fill = argc > 1 && argv[1][0] && argv[1][0] != '-' ? argv[1][0] : ' ';
  ClearScreen(fill, argc > 2 ? ColourNameToAttr(argv[2]) : 0);
  ResetTextAttr();
  shown();
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int vormaCommandGotoxy(vormaInterp* interp, int argc, char** argv, void*) {
  need_console();
  GotoXY(std::max(readint32(argv[1]), 0), std::max(readint32(argv[2]), 0));
  shown();
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

// No word resets the colours and one word sets the foreground. With two, "-" leaves that half
// alone: "textcolor - blue" changes only the background, and two real colours are set together.
int vormaCommandTextcolor(vormaInterp* interp, int argc, char** argv, void*) {
  need_console();
  if (argc < 2) {
    ResetTextAttr();
  } else if (argc == 2) {
    SetTextFg(ColourNameToAttr(argv[1]));
  } else if (std::strcmp(argv[1], "-") == 0) {
    SetTextBg(ColourNameToBgAttr(argv[2]));
  } else if (std::strcmp(argv[2], "-") == 0) {
    SetTextFg(ColourNameToAttr(argv[1]));
  } else {
    SetTextAttr(ColourNameToAttr(argv[1]) | ColourNameToBgAttr(argv[2]));
  }
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

// Frame characters of code page 437: corners top-left, top-right,
// bottom-left, bottom-right, then horizontal and vertical.
struct BoxStyle {
  unsigned char tl, tr, bl, br, h, v;
};
constexpr BoxStyle kDouble{201, 187, 200, 188, 205, 186};
constexpr BoxStyle kSingle{218, 191, 192, 217, 196, 179};
constexpr BoxStyle kSolid{219, 219, 219, 219, 219, 219};

void box_row(int32_t x, int32_t y, const std::string& row) {
  GotoXY(x, y);
  ConsolePrintf("%s", row.c_str());
}

int vormaCommandBox(vormaInterp* interp, int argc, char** argv, void*) {
  auto side = [](const char* w) { return std::clamp(readint32(w), 1, 256); };
  int32_t x = std::max(readint32(argv[1]), 1), y = std::max(readint32(argv[2]), 1);
  int32_t w = side(argv[3]), h = side(argv[4]);
  int32_t fg = argc > 5 && argv[5][0] != '-' ? numeric_colour(argv[5], false) : 7;
  int32_t bg = argc > 6 && argv[6][0] != '-' ? numeric_colour(argv[6], true) : 0;
  const BoxStyle& s = queltHasOption(argc, argv, 5, "-solid")    ? kSolid
                      : queltHasOption(argc, argv, 5, "-single") ? kSingle
                                                                 : kDouble;
  bool nofill = queltHasOption(argc, argv, 5, "-nofill");
  need_console();
  SetTextAttr(fg | bg);
  auto ch = [](unsigned char c, size_t n = 1) { return std::string(n, static_cast<char>(c)); };
  if (w == 1) {
    for (int32_t r = 0; r < h; ++r) box_row(x, y + r, ch(s.v));
  } else if (h == 1) {
    box_row(x, y, ch(s.h, static_cast<size_t>(w)));
  } else {
    size_t inner = static_cast<size_t>(w - 2);
    box_row(x, y, ch(s.tl) + ch(s.h, inner) + ch(s.tr));
    for (int32_t r = 1; r < h - 1; ++r) {
      if (nofill) {
        box_row(x, y + r, ch(s.v));
        box_row(x + w - 1, y + r, ch(s.v));
      } else {
        box_row(x, y + r, ch(s.v) + std::string(inner, ' ') + ch(s.v));
      }
    }
    box_row(x, y + h - 1, ch(s.bl) + ch(s.h, inner) + ch(s.br));
    ResetTextAttr();
  }
  shown();
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

// inkey -flush and waitkey -flush: the keys typed so far are dropped, the
// result is empty.
bool flushed_keys(vormaInterp* interp, int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "-flush") != 0) return false;
  qplat::console_discard_keys();
  vormaSetResult(interp, "", 0);
  return true;
}

int vormaCommandInkey(vormaInterp* interp, int argc, char** argv, void*) {
  if (flushed_keys(interp, argc, argv)) return VORMA_OK;
  int32_t key = 0;
  if (qplat::console_key_waiting()) key = std::max(qplat::console_read_key(), 0);
  set_int_result(interp, key);
  return VORMA_OK;
}

// Only the ASCII letters change, whatever the locale; other bytes pass through. The callers go
// back through unsigned char so bytes from 128 up do not turn negative.
char ascii_lower(int32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }
char ascii_upper(int32_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

int vormaCommandGetkey(vormaInterp* interp, int argc, char** argv, void*) {
  bool lower = queltHasOption(argc, argv, 1, "-lower"), upper = queltHasOption(argc, argv, 1, "-upper");
  // The end of input is answered as 27, the Escape code, so a key loop can finish.
  int32_t key = wait_key(10, 27);
  // Case is changed only for codes that fit in a byte, and -lower wins if both options are given.
  if (key >= 0 && key < 256) {
    if (lower)
      key = static_cast<unsigned char>(ascii_lower(key));
    else if (upper)
      key = static_cast<unsigned char>(ascii_upper(key));
  }
  // The number form gives the key code itself; the text form is one character, or empty for key 0.
  if (queltHasOption(argc, argv, 1, "-integer"))
    set_int_result(interp, key);
  else
    vormaSetResultStr(interp, key == 0 ? std::string() : std::string(1, static_cast<char>(key)));
  return VORMA_OK;
}

int vormaCommandWaitkey(vormaInterp* interp, int argc, char** argv, void*) {
  if (flushed_keys(interp, argc, argv)) return VORMA_OK;
  int32_t ms = std::max(queltIntOrZero(argc, argv, 1, 1000), 0);
  // A time-out below one period still looks once.
  int32_t checks = std::max(ms / 100, 1);
  int32_t key = 0;
  for (int32_t i = 0; i < checks; ++i) {
    if (qplat::console_key_waiting()) {
      key = std::max(qplat::console_read_key(), 0);
      break;
    }
    sleep_ms(100);
  }
  set_int_result(interp, key);
  return VORMA_OK;
}

int vormaCommandPause(vormaInterp* interp, int argc, char** argv, void*) {
  bool quiet = false;
  // Any word that begins with "-q" counts, wherever it stands.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "-q", 2) == 0) quiet = true;
  need_console();
  // The quiet form only looks for a key and does not read it, so the key is still there for a
  // following inkey or getkey.
  if (quiet) {
    while (!qplat::console_key_waiting()) sleep_ms(50);
  } else {
    PauseForKey(argc > 1 ? argv[1] : "Press a key...", 1);
    shown();
  }
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int vormaCommandInput(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t width = 30;
  int next = 1;
  std::string initial;
  // Width and initial text are positional and end at the first word with a dash, so an initial
  // text is possible only after a width.
  if (argc > 1 && argv[1][0] != '-') {
    width = std::clamp(readint32(argv[1]), 1, 1024);
    next = 2;
    if (argc > 2 && argv[2][0] != '-') {
      initial = argv[2];
      next = 3;
    }
  }
  // The values index kOptions, so both lists must keep the same order.
  enum { kFg, kBg, kVar, kPassword, kCrlf };
  static const queltOption kOptions[] = {{"-f", true}, {"-b", true}, {"-var", true}, {"-password"}, {"-crlf"}};
  queltArgScan opts = queltScanOptions(argc, argv, next, kOptions);
  int32_t fg = opts.has(kFg) ? numeric_colour(opts.value(kFg), false) : 7;
  int32_t bg = opts.has(kBg) ? numeric_colour(opts.value(kBg), true) : 0;
  // The initial text fits the field and the editor's limit.
  initial.resize(std::min(initial.size(), static_cast<size_t>(std::min(width, 255))));
  // One byte more than the larger of width and 255, all zero at first, so a zero always follows
  // the field. With width 30 and "abc" the buffer holds "abc", 27 blanks and then zeros, 256 bytes
  // in all.
  std::string field(static_cast<size_t>(std::max(width, 255)) + 1, '\0');
  std::memset(field.data(), ' ', static_cast<size_t>(width));
  std::memcpy(field.data(), initial.data(), initial.size());
  need_console();
  SetTextAttr(fg | bg);
  int32_t key = ConsoleReadLine(field.data(), width, opts.has(kPassword) ? 1 : 0, '*');
  // Only Enter (13 or 10) and Tab (9) hand the text over; after another ending key this command
  // sets no result.
  if (key == 13 || key == 10 || key == 9) vormaSetResult(interp, field.c_str(), 0);
  // The key that ended the editing goes into the variable, so a script can tell an accepted text
  // from an abandoned one.
  if (opts.has(kVar)) vormaSetVar(interp, opts.value(kVar), strprintf("%d", key).c_str(), -1);
  // Reset before the optional line break, so the break is not written in the field's colours.
  ResetTextAttr();
  if (opts.has(kCrlf)) ConsolePrintf("\r\n");
  shown();
  return VORMA_OK;
}

}  // namespace

int vormaCommandFlush(vormaInterp* interp, int argc, char** argv, void*) {
  bool ok;
  const char* word = argc > 1 ? argv[1] : "stdout";
  if (same_nocase(word, "stdout")) {
    qplat::console_flush();
    ok = !qplat::console_output_failed();
  } else if (same_nocase(word, "stderr")) {
    ok = std::fflush(stderr) == 0;
  } else if (int32_t number = readint32(word); number == 0) {
    qplat::console_flush();
    ok = std::fflush(nullptr) == 0 && !qplat::console_output_failed();
  } else {
    FILE* f = queltChannel(number);
    // A number that is not open answers "0" without raising an error.
    ok = f && std::fflush(f) == 0;
  }
  vormaSetResult(interp, ok ? "1" : "0", 0);
  return VORMA_OK;
}

namespace {
const vormaCommandEntry kCommands[] = {
    {"box", vormaCommandBox, 5},
    {"clreol", vormaCommandClreol},
    {"cls", vormaCommandCls},
    {"echo", vormaCommandEcho},
    {"flush", vormaCommandFlush},
    {"getkey", vormaCommandGetkey},
    {"gotoxy", vormaCommandGotoxy, 3, 3},
    {"inkey", vormaCommandInkey},
    {"input", vormaCommandInput},
    {"newline", vormaCommandNewline},
    {"pause", vormaCommandPause},
    {"puts", vormaCommandPuts},
    {"textcolor", vormaCommandTextcolor},
    {"waitkey", vormaCommandWaitkey},
};
}  // namespace

VORMA_STARTUP void vormaRegisterConsoleCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
