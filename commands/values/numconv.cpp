// Number conversions: comma, ip_to_long, long_to_ip, the date numbers,
// inttooct, inttobin, inttohex, bintoint, octtoint, hextoint, tohex, fromhex,
// convbase, baseconv, base64, mkn, cvn, asc, bit, pid and tid.
#include "commands/values/numconv.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/dates.h"
#include "incw/encodings.h"
#include "incw/numtext.h"

namespace {

// Converts argument text between number notations and leaves the outcome as the interpreter's
// result text. A handler checks its argument count where it needs arguments, reads argv with the
// numtext, dates or encodings routines, and finishes through one of the answer helpers, which set
// the result and return VORMA_OK. Texts that a support routine allocates go through answer_heap,
// which also frees them. The table at the end ties command words to handlers, and a handler listed
// under two words tells them apart by argv[0].
int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

int answer_unsigned(vormaInterp* interp, uint64_t v) { return answer(interp, std::to_string(v)); }
int answer_signed(vormaInterp* interp, int64_t v) { return answer(interp, int64text(v)); }

// Takes a heap text from a support routine into the result (null: empty).
int answer_heap(vormaInterp* interp, char* text) {
  // The result is set before the text is freed, since the call still reads it. free ignores null,
  // so a conversion that returned null ends as an empty result with VORMA_OK.
  vormaSetResult(interp, text ? text : "", 0);
  std::free(text);
  return VORMA_OK;
}

// Both ends count: 2 and 16 pass, 1 and 17 do not. convbase and baseconv test this before they
// hand the base on.
bool base_in_range(int32_t base) { return base >= 2 && base <= 16; }

int queltCommandComma(vormaInterp* interp, int argc, char** argv, void*) {
  char sep = ',';
  if (argc > 2 && std::strcmp(argv[2], "-round") != 0) sep = argv[2][0];
  int32_t decimals = 2;
  if (const char* w = queltLastOptionValue(argc, argv, 2, "-round")) decimals = readint32(w);
  std::string out(256, '\0');
  if (!formatgrouped(argv[1], &out[0], decimals, sep, 3, 0)) return answer(interp, argv[1]);
  // An empty separator word groups with nothing rather than cutting the text.
  out.resize(sep ? std::strlen(out.c_str()) : out.find_last_not_of('\0') + 1);
  if (!sep) out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
  return answer(interp, out);
}

int queltCommandIpToLong(vormaInterp* interp, int argc, char** argv, void*) {
  return answer_unsigned(interp, strtoip(argv[1]));
}

int queltCommandLongToIp(vormaInterp* interp, int argc, char** argv, void*) {
  char text[16];
  return answer(interp, iptostr(text, static_cast<uint32_t>(readint64(argv[1]))));
}

int queltCommandIsoToDouble(vormaInterp* interp, int argc, char** argv, void*) {
  oledate d = parsedate(argv[1]);
  if (d == kNoDate) return queltError(interp, "%s: Invalid date '%s'", argv[0], argv[1]);
  return answer(interp, strprintf("%f", d));
}

int queltCommandDoubleToCtime(vormaInterp* interp, int argc, char** argv, void*) {
  return answer_signed(interp, oledatetotimetlocal(readreal(argv[1])));
}

int queltCommandCtimeToDouble(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, realtext(timettooledate(readint64(argv[1]))));
}

int queltCommandIntToOct(vormaInterp* interp, int argc, char** argv, void*) {
  return answer_heap(interp, formatoctal64(static_cast<uint64_t>(readprefixed32(argv[1])), 1));
}

int queltCommandIntToBin(vormaInterp* interp, int argc, char** argv, void*) {
  char digits[65];
  u64tobin(static_cast<uint64_t>(readprefixed32(argv[1])), digits, 64);
  const char* p = digits;
  if (!queltHasOption(argc, argv, 2, "-full")) {
    while (*p == '0' && p[1]) ++p;
  }
  return answer(interp, (queltHasOption(argc, argv, 2, "-noprefix") ? "" : "0b") + std::string(p));
}

int queltCommandBinToInt(vormaInterp* interp, int argc, char** argv, void*) {
  const char* s = argv[1];
  if (s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) s += 2;
  return answer_unsigned(interp, parsebin64(s));
}

int queltCommandOctToInt(vormaInterp* interp, int argc, char** argv, void*) {
  return answer_signed(interp, parseoctal64(argv[1]));
}

int queltCommandHexToInt(vormaInterp* interp, int argc, char** argv, void*) {
  uint64_t v = parsehex64(argv[1]);
  return answer_signed(interp, v >> 63 ? 0 : static_cast<int64_t>(v));
}

int queltCommandIntToHex(vormaInterp* interp, int argc, char** argv, void*) {
  bool full = queltHasOption(argc, argv, 1, "-full");
  bool prefix = !queltHasOption(argc, argv, 1, "-noprefix");
  uint64_t v = static_cast<uint64_t>(readprefixed32(argv[1]));
  std::string text = full ? strprintf("%016llx", static_cast<unsigned long long>(v))
                          : strprintf("%llx", static_cast<unsigned long long>(v));
  return answer(interp, prefix ? "0x" + text : text);
}

int queltCommandToHex(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t len = static_cast<int32_t>(std::strlen(argv[1]));
  int32_t count = len;
  if (argc > 2) {
    count = readint32(argv[2]);
    if (count < 0) count = 0;
    if (count > len) count = len;
  }
  if (count == 0) return VORMA_OK;  // the result stays as it was
  std::string out(2 * static_cast<size_t>(count) + 1, '\0');
  bytestohex(reinterpret_cast<const uint8_t*>(argv[1]), count, &out[0], count);
  out.pop_back();
  return answer(interp, out);
}

int queltCommandFromHex(vormaInterp* interp, int argc, char** argv, void*) {
  const char* s = argv[1];
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  size_t len = std::strlen(s);
  if (len < 2) return VORMA_ERROR;
  std::string out((len + 1) / 2 + 1, '\0');
  hextobytes(s, &out[0], static_cast<int32_t>(out.size()));
  out.resize(std::strlen(out.c_str()));
  return answer(interp, out);
}

int queltCommandConvBase(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t base = readint32(argv[2]);
  if (!base_in_range(base)) return queltError(interp, "%s: Base 2 to 16 only allowed", argv[0]);
  return answer_signed(interp, static_cast<int64_t>(parsebase(argv[1], base)));
}

int queltCommandBaseConv(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t base = readint32(argv[2]);
  if (!base_in_range(base)) return queltError(interp, "%s: Base 2 to 16 only allowed", argv[0]);
  char* text = u64tobase(static_cast<uint64_t>(readint64(argv[1])), base, 0);
  if (text && !queltHasOption(argc, argv, 3, "-ucase"))
    for (char* p = text; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return answer_heap(interp, text);
}

int queltCommandBase64(vormaInterp* interp, int argc, char** argv, void*) {
  bool decode = false, from_var = false;
  int32_t wrap = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-decode") == 0) decode = true;
    else if (std::strcmp(argv[i], "-var") == 0) from_var = true;
    else if ((std::strcmp(argv[i], "-format") == 0 || std::strcmp(argv[i], "-wrap") == 0) && i + 1 < argc)
      wrap = readint32(argv[++i]);
  }
  if (wrap < 0) wrap = 0;
  std::string text = argv[1];
  if (from_var) {
    vormaVar* var = queltGetVar(interp, argv[1], -1);
    if (!var) return queltError(interp, "%s: Variable '%s' not found", argv[0], argv[1]);
    if (var->type != VT_AUTO) return queltError(interp, "%s: Can't encode type '%s'", argv[0], vormaVarTypeName(var->type));
    text = var->value;
  }
  if (text.empty()) return answer(interp, "");
  char* out = nullptr;
  if (decode) {
    int32_t n = DecodeString64(text.c_str(), &out);
    std::string bytes;
    if (out && n > 0) bytes.assign(out, strnlen(out, static_cast<size_t>(n)));
    std::free(out);
    return answer(interp, bytes);
  }
  if (!EncodeString64(reinterpret_cast<const unsigned char*>(text.data()), &out, static_cast<int32_t>(text.size()), wrap, 1)) {
    std::free(out);
    return queltError(interp, "%s: Unexpected error", argv[0]);
  }
  return answer_heap(interp, out);
}

// mkn and cvn share one handler that goes by its command word.
int queltCommandPackedNumber(vormaInterp* interp, int argc, char** argv, void*) {
  if (std::strcmp(argv[0], "mkn") == 0) return answer_heap(interp, packnumstr(argv[1], 0));
  if (std::strcmp(argv[0], "cvn") == 0)
    return answer_heap(interp, unpacknumstr(reinterpret_cast<const unsigned char*>(argv[1]), 0));
  return queltError(interp, "Error in: %s %s", argv[0], argv[1]);
}

int queltCommandAsc(vormaInterp* interp, int argc, char** argv, void*) {
  const char* s = argv[1];
  unsigned char c = static_cast<unsigned char>(s[0] == '\\' ? s[1] : s[0]);
  return answer_unsigned(interp, c);
}

int queltCommandBit(vormaInterp* interp, int argc, char** argv, void*) {
  if (std::strcmp(argv[1], "invert") != 0) return VORMA_ERROR;
  int64_t v = 0;
  if (!queltReadLiteral(interp, argv[0], argv[2], &v)) return VORMA_ERROR;
  int width = 64;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-8") == 0) width = 8;
    else if (std::strcmp(argv[i], "-16") == 0) width = 16;
    else if (std::strcmp(argv[i], "-32") == 0) width = 32;
    else if (std::strcmp(argv[i], "-64") == 0) width = 64;
  }
  uint64_t u = static_cast<uint64_t>(v);
  switch (width) {
    case 8: return answer_unsigned(interp, reversebits8(static_cast<uint8_t>(u)));
    case 16: return answer_unsigned(interp, reversebits16(static_cast<uint16_t>(u)));
    case 32: return answer_unsigned(interp, reversebits32(static_cast<uint32_t>(u)));
    default: return answer_unsigned(interp, reversebits64(u));
  }
}

int queltCommandPid(vormaInterp* interp, int, char** argv, void*) {
  // Any word other than pid gives the thread number. In the main thread of a Linux process the two
  // are equal.
  uint64_t id = std::strcmp(argv[0], "pid") == 0 ? static_cast<uint64_t>(getpid())
                                                 : static_cast<uint64_t>(syscall(SYS_gettid));
  return answer_unsigned(interp, id);
}

const vormaCommandEntry kCommands[] = {
    {"comma", queltCommandComma, 2},
    {"ip_to_long", queltCommandIpToLong, 2},
    {"long_to_ip", queltCommandLongToIp, 2},
    {"iso_to_double", queltCommandIsoToDouble, 2},
    {"double_to_ctime", queltCommandDoubleToCtime, 2, 2},
    {"ctime_to_double", queltCommandCtimeToDouble, 2, 2},
    {"inttooct", queltCommandIntToOct, 2, 2},
    {"inttobin", queltCommandIntToBin, 2},
    {"bintoint", queltCommandBinToInt, 2, 2},
    {"octtoint", queltCommandOctToInt, 2, 2},
    {"tohex", queltCommandToHex, 2},
    {"fromhex", queltCommandFromHex, 2, 2},
    {"inttohex", queltCommandIntToHex, 2},
    {"convbase", queltCommandConvBase, 3, 3},
    {"baseconv", queltCommandBaseConv, 3},
    {"base64", queltCommandBase64, 2},
    {"pid", queltCommandPid},
    {"tid", queltCommandPid},
    {"bit", queltCommandBit, 3},
    {"hextoint", queltCommandHexToInt, 2},
    {"asc", queltCommandAsc, 2, 2},
    {"mkn", queltCommandPackedNumber, 2},
    {"cvn", queltCommandPackedNumber, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterNumConvCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
