// format and printf. Each specifier is taken apart into its flag, zero fill,
// width, precision, size and conversion; the C format for a number is
// built here from those parts, so no script text ever reaches
// the C library as a format. Strings, characters and binary digits are
// padded here too.
#include "commands/values/format.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/command.h"
#include "core/vars/arrays.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/numtext.h"
#include "platform/console.h"

namespace {

// Widths and precisions above this are refused: the text would be huge.
constexpr int64_t kMaxWidth = 100000;

struct Spec {
  bool left = false;
  bool zero = false;
  int64_t width = -1;
  int64_t precision = -1;
  bool wide = false;  // a 64-bit integer conversion
  char conversion = 0;
};

bool digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A run of digits; values beyond the limit stay just above it.
int64_t read_count(const char* s, size_t& p) {
  int64_t v = 0;
  for (; digit(s[p]); ++p)
    if (v <= kMaxWidth) v = v * 10 + (s[p] - '0');
  return v;
}

// Appends text padded to the specifier's width: zeros on the left with the zero
// flag, blanks otherwise.
void append_padded(std::string& out, const char* text, size_t n, const Spec& spec) {
  size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  size_t fill = width > n ? width - n : 0;
  if (spec.left) {
    out.append(text, n);
    out.append(fill, ' ');
  } else {
    out.append(fill, spec.zero ? '0' : ' ');
    out.append(text, n);
  }
}

// Prints one number with a C format rebuilt from the specifier's parts.
template <typename T>
void append_number(std::string& out, const Spec& spec, T value) {
  char f[40];
  char* w = f;
  *w++ = '%';
  if (spec.left) *w++ = '-';
  if (spec.zero) *w++ = '0';
  if (spec.width >= 0) w += std::snprintf(w, 12, "%d", static_cast<int>(spec.width));
  if (spec.precision >= 0) w += std::snprintf(w, 13, ".%d", static_cast<int>(spec.precision));
  if (spec.wide) *w++ = 'l', *w++ = 'l';
  *w++ = spec.conversion;
  *w = 0;
  char piece[64];
  int n = std::snprintf(piece, sizeof piece, f, value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof piece) {
    out.append(piece, static_cast<size_t>(n));
    return;
  }
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(&out[at], static_cast<size_t>(n) + 1, f, value);
  out.resize(at + static_cast<size_t>(n));
}

void append_integer(std::string& out, const Spec& spec, const char* word) {
  bool is_signed = spec.conversion == 'd' || spec.conversion == 'i';
  if (spec.wide) {
    int64_t v = readint64(word);
    if (is_signed) append_number(out, spec, static_cast<long long>(v));
    else append_number(out, spec, static_cast<unsigned long long>(v));
  } else {
    int32_t v = readint32(word);
    if (is_signed) append_number(out, spec, static_cast<int>(v));
    else append_number(out, spec, static_cast<unsigned>(v));
  }
}

void append_binary(std::string& out, const char* word) {
  char digits[65];
  u64tobin(static_cast<uint64_t>(readint64(word)), digits, 64);
  const char* p = digits;
  while (*p == '0' && p[1]) ++p;
  out += p;
}

// Takes one specifier apart from fmt[p] (just after its "%"). Answers false
// when a blank, a TAB or the end stands in place of the conversion.
bool read_spec(const char* fmt, size_t& p, int argc, char** argv, int& arg, Spec& spec) {
  if (fmt[p] == '+') ++p;
  else if (fmt[p] == '-') spec.left = true, ++p;
  if (fmt[p] == '0') spec.zero = true, ++p;
  if (fmt[p] == '*' && arg < argc) {
    int64_t w = readint32(argv[arg++]);
    // C's rule: a negative width taken from an argument left-justifies.
    if (w < 0) spec.left = true, w = -w;
    spec.width = w;
    ++p;
  } else if (digit(fmt[p])) {
    spec.width = read_count(fmt, p);
  }
  if (fmt[p] == '.') {
    ++p;
    spec.precision = 0;
    if (fmt[p] == '*' && arg < argc) {
      int64_t v = readint32(argv[arg++]);
      spec.precision = v < 0 ? -1 : v;  // a negative one counts as none
      ++p;
    } else if (digit(fmt[p])) {
      spec.precision = read_count(fmt, p);
    }
  }
  if (lower(fmt[p]) == 'l' && lower(fmt[p + 1]) == 'l') spec.wide = true, p += 2;
  else if (lower(fmt[p]) == 'i' && fmt[p + 1] == '6' && fmt[p + 2] == '4') spec.wide = true, p += 3;
  else if (fmt[p] == 'l') ++p;
  spec.conversion = fmt[p];
  return spec.conversion && spec.conversion != ' ' && spec.conversion != '\t';
}

void write_console(const std::string& text) {
  if (ConsoleState.hout == 0) OpenConsole(0);
  if (ConsoleState.hout == qplat::kInvalidHandle) return;
  qplat::console_write(text.data(), text.size());
  if (qplat::console_kind() == qplat::ConsoleKind::Terminal) qplat::console_flush();
}

}  // namespace

int vormaFormatText(vormaInterp* interp, int argc, char** argv, std::string& out) {
  out.clear();
  std::string format = argv[1];
  if (vormaBackslashEscapes) format.resize(std::strlen(vormaUnescapeInPlace(&format[0])));
  const char* fmt = format.c_str();
  // Without argument words the format is its own first argument.
  int arg = argc > 2 ? 2 : 1;
  std::string escaped;
  for (size_t i = 0; fmt[i];) {
    if (fmt[i] != '%') {
      const char* next = std::strchr(fmt + i, '%');
      size_t n = next ? static_cast<size_t>(next - fmt) - i : std::strlen(fmt + i);
      out.append(fmt + i, n);
      i += n;
      continue;
    }
    if (fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t p = i + 1;
    Spec spec;
    if (!read_spec(fmt, p, argc, argv, arg, spec)) return VORMA_OK;
    if (spec.width > kMaxWidth || spec.precision > kMaxWidth)
      return queltError(interp, "%s: Invalid format specifier '%s'", argv[0], std::string(fmt + i, p + 1 - i).c_str());
    i = p + 1;
    if (spec.conversion == '%' || arg >= argc) continue;
    const char* word = argv[arg++];
    switch (spec.conversion) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        append_integer(out, spec, word);
        break;
      case 'c': {
        char c = static_cast<char>(spec.wide ? readint64(word) : readint32(word));
        // A zero byte ends the piece, as it ends a C text.
        if (c) append_padded(out, &c, 1, spec);
        else if (!spec.left && spec.width > 1) append_padded(out, "", 0, Spec{false, spec.zero, spec.width - 1});
        break;
      }
      case 'e': case 'f': case 'g':
        append_number(out, spec, readreal(word));
        break;
      case 's': {
        const char* text = word;
        if (vormaBackslashEscapes) {
          escaped = word;
          text = vormaUnescapeInPlace(&escaped[0]);
        }
        size_t n = std::strlen(text);
        if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < n) n = static_cast<size_t>(spec.precision);
        append_padded(out, text, n, spec);
        break;
      }
      case 'b':
        append_binary(out, word);
        break;
      default:
        if (*word) out += *word;
    }
  }
  return VORMA_OK;
}

int vormaCommandFormat(vormaInterp* interp, int argc, char** argv, void*) {
  std::string out;
  int code = vormaFormatText(interp, argc, argv, out);
  if (code != VORMA_OK) return code;
  vormaSetResult(interp, out.data(), static_cast<int32_t>(out.size()));
  return VORMA_OK;
}

// The text goes out as bytes: a "%" in it is never read as a format again.
int vormaCommandPrintf(vormaInterp* interp, int argc, char** argv, void*) {
  std::string out;
  int code = vormaFormatText(interp, argc, argv, out);
  if (code != VORMA_OK) return code;
  write_console(out);
  vormaSetResultStr(interp, std::to_string(out.size()));
  return VORMA_OK;
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"format", vormaCommandFormat, 2},
    {"printf", vormaCommandPrintf, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterFormatCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
