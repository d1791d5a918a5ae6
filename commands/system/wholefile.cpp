// Whole-file commands: readfile, writefile, filesize and input_csv, with the
// CSV field text they share.
#include "commands/system/wholefile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/vars/options.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Moves whole files between disk and the interpreter. The reading commands deliver content either
// as the command's result or into a script variable or array, and in the latter case readfile
// answers with a count. input_csv sends its text through vormaSplitCsvLine, which turns CSV into a
// blank-separated list with braces where needed. Buffers from the reading and splitting helpers
// belong to this code and are released once their content has been copied. writefile is registered
// by a function of its own, apart from the table for the other commands.
void set_int_result(vormaInterp* interp, int64_t value) {
  vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(value)));
}

// The lines of a file, freed with the holder.
struct Lines {
  char** items = nullptr;
  int32_t count = 0;
  // Runs on every way out, early error returns included. The count must match items, and a Lines
  // must not be copied, or both copies would free the same array.
  ~Lines() { freestrarray(&items, count); }
};

int vormaCommandReadfile(vormaInterp* interp, int argc, char** argv, void*) {
  // Unescaped first, so that the test and the read see the same file.
  std::string name = vormaUnescapedWord(argv[1]);
  if (!fileexists(name.c_str())) return queltError(interp, "%s: File '%s' not found", argv[0], name.c_str());
  enum { kArray, kNoblank, kMax };
  static const queltOption kOptions[] = {{"-array"}, {"-noblank"}, {"-max", true}};
  queltArgScan opts = queltScanOptions(argc, argv, 2, kOptions);
  int32_t max = opts.has(kMax) ? std::max(readint32(opts.value(kMax)), 0) : 0;
  const char* var = nullptr;
  for (const char* w : opts.positional)
    if (w[0] != '-') {
      var = w;
      break;
    }
  if (opts.has(kArray)) {
    Lines lines;
    int32_t error = 0;
    lines.count = readfilelines(name.c_str(), &lines.items, &error, 0, "rb", nullptr, opts.has(kNoblank) ? 0 : 1, 0);
    int32_t stored = var ? lines.count : 0;
    if (max > 0) stored = std::min(stored, max);
    for (int32_t i = 0; i < stored; ++i)
      if (queltArraySet(interp, var, strprintf("%d", i).c_str(), lines.items[i], 0, 0, 0)) break;
    set_int_result(interp, lines.count);
    return VORMA_OK;
  }
  char* buf = nullptr;
  int64_t n = readwholefile(name.c_str(), &buf, max, "rb", 0);
  if (!var) {
    vormaSetResultStr(interp, buf ? std::string(buf, strnlen(buf, static_cast<size_t>(n))) : std::string());
  } else {
    vormaSetVarBytes(interp, var, buf ? buf : "", buf ? static_cast<size_t>(n) : 0);
    set_int_result(interp, buf ? n : 0);
  }
  std::free(buf);
  return VORMA_OK;
}

int vormaCommandWritefile(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t length = 0;
  for (int i = 3; i < argc; ++i)
    if (argv[i][0] != '-') {
      length = readint64(argv[i]);
      break;
    }
  std::string data;
  bool from_var = queltHasOption(argc, argv, 3, "-var");
  if (from_var) {
    vormaVar* v = queltGetVar(interp, argv[2], -1);
    if (!v || v->type != VT_AUTO) {
      vormaSetResult(interp, "0", 0);
      return VORMA_ERROR;
    }
    data = v->value;
  } else {
    data = argv[2];
  }
  if (queltHasOption(argc, argv, 3, "-unescape")) data = vormaUnescapedCopy(data.c_str());
  // A variable's value is written whole, NUL bytes included, as readfile stored it.
  size_t n = length >= 1 ? std::min(static_cast<size_t>(length), data.size())
             : from_var  ? data.size()
                         : strnlen(data.data(), data.size());
  int32_t ok = writebuffile(argv[1], data.data(), static_cast<int64_t>(n), queltHasOption(argc, argv, 3, "-append") ? 0 : 1);
  vormaSetResult(interp, ok ? "1" : "0", 0);
  return VORMA_OK;
}

}  // namespace

// Takes exactly one argument. It stands outside the unnamed namespaces, so other sources can link
// to it.
int vormaCommandFilesize(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file size calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  if (!fileexists(argv[1])) {
    vormaSetResult(interp, "0", 0);
    return queltError(interp, "%s: %s accessing file '%s'", argv[0], "Error", argv[1]);
  }
  set_int_result(interp, filesize64(argv[1]));
  return VORMA_OK;
}

namespace {

// The whole file in one read; empty when it cannot be opened or gives fewer bytes.
std::string read_all(const char* name, uint32_t size, int32_t retries) {
  FILE* f = nullptr;
  // Opening is tried at least once, even with retries 0, with a second's pause between tries: 3
  // means three tries and two pauses. Only the opening is repeated, not a short read.
  for (int32_t attempt = 1;; ++attempt) {
    f = qplat::open_file(name, "rb");
    if (f || attempt >= retries) break;
    // Pending output is shown before the pause rather than after it.
    qplat::console_flush();
    usleep(1000 * 1000);
  }
  if (!f) return {};
  std::string text(size, '\0');
  size_t got = std::fread(text.data(), 1, size, f);
  std::fclose(f);
  // The size was measured before opening, so a file that has shrunk since then gives nothing
  // instead of a text padded with NULs.
  if (got < size) return {};
  text.resize(strnlen(text.data(), text.size()));
  return text;
}

int vormaCommandInputCsv(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  const char* var = argc > 2 && std::strcmp(argv[2], "-") != 0 ? argv[2] : nullptr;
  enum { kCrlf, kMax, kArray, kSwap, kRetries };
  static const queltOption kOptions[] = {{"-crlf"}, {"-max", true}, {"-array", true}, {"-r"}, {"-retries", true}};
  queltArgScan opts = queltScanOptions(argc, argv, 2, kOptions);
  int32_t crlf = opts.has(kCrlf) ? 1 : 0;
  int32_t max = opts.has(kMax) ? std::max(readint32(opts.value(kMax)), 0) : 0;
  int32_t retries = opts.has(kRetries) ? std::clamp(readint32(opts.value(kRetries)), 0, 200) : 0;
  uint32_t size = fileexists(name) ? filesize32(name) : 0;
  vormaSetResult(interp, "", 0);
  if (size == 0) return VORMA_OK;
  if (const char* array = opts.value(kArray)) {
    Lines lines;
    int32_t error = 0;
    lines.count = readfilelines(name, &lines.items, &error, 0, "rb", nullptr, 0, std::min(retries, 100));
    if (lines.count < 1) return queltError(interp, "%s: Failed to read file '%s'", argv[0], name);
    for (int32_t i = 0; i < lines.count; ++i) {
      char* fields = nullptr;
      if (vormaSplitCsvLine(lines.items[i], &fields, max, crlf) < 1) continue;
      std::string number = strprintf("%d", i), text = fields;
      freestr(&fields);
      const std::string& key = opts.has(kSwap) ? text : number;
      const std::string& value = opts.has(kSwap) ? number : text;
      if (queltArraySet(interp, array, key.c_str(), value.c_str(), 0, 0, 0))
        return queltError(interp, "%s: Failed to set array %s(%s)=%s", argv[0], array, key.c_str(), value.c_str());
    }
    return VORMA_OK;
  }
  std::string text = read_all(name, size, retries);
  char* fields = nullptr;
  int32_t count = text.empty() ? 0 : vormaSplitCsvLine(text.c_str(), &fields, max, crlf);
  if (!fields) return VORMA_OK;
  std::string out = fields;
  freestr(&fields);
  out.erase(out.find_last_not_of(' ') + 1);
  if (var) {
    vormaSetVar(interp, var, out.c_str(), 0);
    set_int_result(interp, count);
  } else {
    vormaSetResultStr(interp, out);
  }
  return VORMA_OK;
}

}  // namespace

// The caller must pass a pointer to null, otherwise nothing is done and 0 comes back. Returns the
// number of fields and leaves a text the caller frees with freestr. The fields a, "b c" and an
// empty one become: a {b c} {}.
int32_t vormaSplitCsvLine(const char* line, char** out, int32_t max, int32_t crlf) {
  if (!out || *out) return 0;
  char** fields = nullptr;
  int32_t n = splitcsv(line, &fields, nullptr, max);
  if (n < 1) return n;
  std::string text;
  for (int32_t i = 0; i < n; ++i) {
    std::string f = fields[i] ? fields[i] : "";
    // Tested before trimming, so a field with blanks only at its ends is braced too: " a " becomes
    // {a}. Only spaces are trimmed; tabs stay.
    bool blank = f.find_first_of(" \t") != std::string::npos;
    size_t first = f.find_first_not_of(' ');
    f = first == std::string::npos ? std::string() : f.substr(first, f.find_last_not_of(' ') + 1 - first);
    // Braced when it held a blank or is empty, so that the text splits back
    // into the same fields.
    if (blank || f.empty())
      text += "{" + f + "}";
    else
      text += f;
    // The line end comes before the separating blank, so every field after the first starts with a
    // space on its new line.
    if (crlf) text += "\r\n";
    if (i + 1 < n) text += ' ';
  }
  freestrarray(&fields, n);
  appendstr(out, text.c_str(), 0);
  return n;
}

namespace {
const vormaCommandEntry kCommands[] = {
    {"filesize", vormaCommandFilesize},
    {"input_csv", vormaCommandInputCsv, 2},
    {"readfile", vormaCommandReadfile, 2},
};
// Registered apart: writefile comes last but one of all commands.
const vormaCommandEntry kWritefile[] = {
    {"writefile", vormaCommandWritefile, 3},
};
}  // namespace

VORMA_STARTUP void vormaRegisterWholeFileCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }

VORMA_STARTUP int32_t vormaRegisterWritefileCommand(vormaInterp* interp) {
  return vormaRegisterTable(interp, kWritefile);
}
