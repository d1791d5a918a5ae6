// Numeric commands: the casts, fmod, fib, bool, true, false, sbool, fpart,
// fraction, integral, round, trunc, vfract, enum and dummy.
#include "commands/values/numeric.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command.h"
#include "incw/console.h"
#include "incw/numtext.h"

namespace {

// Implements the numeric commands, from casts and rounding to fractions and constant numbering.
// Handlers read words with the numtext routines, bring most options into range instead of refusing
// them, and print the value back as the result text. The exported cast handler serves many command
// words and picks the target type by argv[0]. enum differs from the rest in that it evaluates
// scripts and creates constants in the interpreter as it goes.
int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// Decimals printed by round: the printed text stays a sane size.
constexpr int32_t kMaxPrintedPlaces = 100000;

// Setting bit 0x20 folds capitals, so 0X, 0B and 0O match too. The cast handler uses this to keep
// a prefixed word on its integer path.
bool has_prefix(const char* s) {
  char c = static_cast<char>(s[1] | 0x20);
  return s[0] == '&' || (s[0] == '0' && (c == 'x' || c == 'b' || c == 'o'));
}

int queltCommandFmod(vormaInterp* interp, int argc, char** argv, void*) {
  double x = readreal(argv[1]), y = readreal(argv[2]);
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (y == 0) return queltError(interp, "%s: Division by zero", argv[0]);
  return answer(interp, strprintf("%f", std::fmod(x, y)));
}

int queltCommandFib(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t n = readint32(argv[1]);
  if (n > 93) return queltError(interp, "%s: %i Overflow", argv[0], n);
  return answer(interp, std::to_string(n < 1 ? 0 : fib64(n)));
}

// bool, true and false: without a value the command word is the value.
int queltCommandBool(vormaInterp* interp, int argc, char** argv, void*) {
  // The conversion runs both ways: the words true and false give 1 and 0, while a number gives a
  // word, so bool 5 answers true. The words are matched without regard to case.
  const char* v = argc > 1 ? argv[1] : argv[0];
  if (strcasecmp(v, "true") == 0) return answer(interp, "1");
  if (strcasecmp(v, "false") == 0) return answer(interp, "0");
  return answer(interp, readint32(v) ? "true" : "false");
}

int queltCommandSbool(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, readint32(argv[1]) ? "-1" : "0");
}

int queltCommandFpart(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t digits = queltIntOrZero(argc, argv, 2, 10);
  digits = digits < 1 ? 1 : digits > 10 ? 10 : digits;
  std::string text = strprintf("%-.*f", digits, fracpart(readreal(argv[1])));
  size_t i = 0;
  for (char c : {'-', '0', '.'})
    while (i < text.size() && text[i] == c) ++i;
  return answer(interp, text.substr(i));
}

int queltCommandFraction(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, realtext(fracpart(readreal(argv[1]))));
}

int queltCommandIntegral(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, strprintf("%.0f", intpart(readreal(argv[1]))));
}

int queltCommandRound(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t places = queltIntOrZero(argc, argv, 2, 0);
  // roundto counts negative places as none; so does the printed form.
  if (places < 0) places = 0;
  double v = roundto(readreal(argv[1]), places);
  if (places > kMaxPrintedPlaces) places = kMaxPrintedPlaces;
  return answer(interp, strprintf("%.*f", places, v));
}

int queltCommandTrunc(vormaInterp* interp, int argc, char** argv, void*) {
  const char* number = argv[1];
  if (!isnumstr(number) && !isintstr(number))
    return queltError(interp, "%s: Expected real number. Got %s", argv[0], number);
  const char* point = std::strchr(number, '.');
  if (!point) return answer(interp, number);
  int32_t digits = readint32(argv[2]);
  if (digits < 0) digits = 0;
  size_t keep = static_cast<size_t>(point - number) + 1 + strnlen(point + 1, static_cast<size_t>(digits));
  return answer(interp, std::string(number, keep));
}

// The first n/d (d from 2 up, n from 1 up) that equals f exactly. Only the
// numerators next to f*d can equal it, so each d costs a few divisions.
bool find_fraction(double f, int32_t* num, int32_t* den) {
  // Small denominators come first, so the result is in lowest terms: 0.5 is found as 1/2 before
  // 2/4 is reached.
  for (int32_t d = 2; d <= 10000; ++d) {
    // The product can fall just short of the whole number. 0.29 * 100 is 28.999999999999996 and
    // truncates to 28, so the neighbour 29 has to be tried as well.
    int32_t centre = static_cast<int32_t>(f * d);
    for (int32_t n = centre - 1; n <= centre + 1; ++n) {
      // Only proper fractions are allowed, with n from 1 to d - 1.
      if (n < 1 || n > d - 1) continue;
      // The comparison is exact, so 0.3333 is not taken for 1/3 but runs on to 3333/10000.
      if (static_cast<double>(n) / static_cast<double>(d) == f) {
        *num = n;
        *den = d;
        return true;
      }
    }
  }
  return false;
}

int queltCommandVfract(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return answer(interp, "");
  bool real_form = false;
  int32_t precision = 6;
  for (int i = 2; i < argc; ++i) {
    // Any word other than -float is read as the precision, and the last such word wins. The range
    // is then held to 1 to 15.
    if (std::strcmp(argv[i], "-float") == 0) real_form = true;
    else precision = readint32(argv[i]);
  }
  precision = precision < 1 ? 1 : precision > 15 ? 15 : precision;
  std::string number(argv[1], strnlen(argv[1], 256));
  // Leading minus signs, then plus signs, are skipped for the calculation only. number keeps them
  // for the answer given when no fraction is found.
  size_t b = number.find_first_not_of('-');
  if (b == std::string::npos) b = number.size();
  while (b < number.size() && number[b] == '+') ++b;
  std::string work = number.substr(b);
  while (!work.empty() && work.back() == '0') work.pop_back();
  double whole = 0;
  // modf drops the whole part, so 2.75 goes on as 0.75 and ends as 3/4.
  double f = roundto(std::modf(std::fabs(readreal(work.c_str())), &whole), precision);
  // Whole numbers have no fraction to show. Rounding can also lift the value to 1, as 0.9999999 at
  // six places does, and that gives the same empty answer.
  if (f == 0 || f >= 1) return answer(interp, "");
  int32_t n = 0, d = 0;
  if (!find_fraction(f, &n, &d)) return answer(interp, number);
  return answer(interp, real_form ? strprintf("%i.0/%i.0", n, d) : strprintf("%i/%i", n, d));
}

int enum_fails(vormaInterp* interp, const std::string& text) {
  // The message goes through %s so that a percent sign in a name is not taken as a format. The
  // result is set after queltError, so it ends as exactly this text.
  queltError(interp, "%s", text.c_str());
  vormaSetResultStr(interp, text);
  return VORMA_ERROR;
}

int queltCommandEnum(vormaInterp* interp, int argc, char** argv, void*) {
  int last = argc - 1;
  bool nocomplain = std::strcmp(argv[last], "-nocomplain") == 0;
  if (nocomplain) --last;
  std::string joined;
  for (int i = 1; i <= last; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  char** items = nullptr;
  int32_t count = TclTokenised3(joined.c_str(), &items, 0);
  int32_t counter = 0, made = 0;
  int code = VORMA_OK;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = items[i];
    bool assigned = i + 2 < count && std::strcmp(items[i + 1], "=") == 0;
    if (vormaFindVarInFrame(interp->callframe, name)) {
      if (!nocomplain) {
        code = enum_fails(interp, std::string("enum: Const ") + name + " already defined");
        break;
      }
      if (assigned) i += 2;
      continue;
    }
    if (assigned) {
      const char* item = items[i + 2];
      int c = queltEval(interp, item);
      std::string value = interp->result;
      if (c != VORMA_OK || !isintstr(value.c_str())) {
        code = enum_fails(interp, std::string("enum: Syntax error ") + name + " = " + item);
        break;
      }
      vormaCreateConst(interp, name, value.c_str(), 0, 0);
      counter = readint32(value.c_str());
      i += 2;
    } else {
      vormaCreateConst(interp, name, std::to_string(counter).c_str(), 0, 0);
    }
    ++counter;
    ++made;
  }
  freestrarray(&items, count);
  return code == VORMA_OK ? answer(interp, std::to_string(made)) : code;
}

int queltCommandDummy(vormaInterp* interp, int argc, char** argv, void*) {
  if (queltHasOption(argc, argv, 1, "-return")) {
    std::string r;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "-return") != 0) r += argv[i];
      if (i != argc - 1) r += ' ';
    }
    return answer(interp, r);
  }
  if (queltHasOption(argc, argv, 1, "-list")) {
    char* list = vormaListFromArgv(argv + 1, argc - 1, 0);
    vormaSetResult(interp, list ? list : "", 0);
    std::free(list);
    return VORMA_OK;
  }
  std::string out = strprintf("Enter: [%s] argc == %i\r\n", argv[0], argc);
  for (int i = 0; i < argc; ++i) out += strprintf("\t%i='%s'\r\n", i, argv[i]);
  SafeWriteFile(out.c_str());
  answer(interp, std::to_string(argc));
  // The code returned is lastbracketcode and not the one from answer, so the result holds argc
  // while the code can differ from VORMA_OK.
  return interp->lastbracketcode;
}

}  // namespace

int vormaCommandCast(vormaInterp* interp, int argc, char** argv, void*) {
  const char* word = argv[1];
  int64_t v = 0;
  if (!queltReadLiteral(interp, argv[0], word, &v)) return VORMA_ERROR;
  uint64_t u = static_cast<uint64_t>(v);
  const char* cmd = argv[0];
  auto is = [cmd](const char* name) { return strcasecmp(cmd, name) == 0; };
  if (is("char")) return answer(interp, std::to_string(static_cast<int8_t>(u)));
  if (is("uchar")) return answer(interp, std::to_string(static_cast<uint8_t>(u)));
  if (is("short")) return answer(interp, std::to_string(static_cast<int16_t>(u)));
  if (is("ushort")) return answer(interp, std::to_string(static_cast<uint16_t>(u)));
  if (is("long")) return answer(interp, std::to_string(static_cast<int32_t>(u)));
  if (is("ulong")) return answer(interp, std::to_string(static_cast<uint32_t>(u)));
  if (is("uint") || is("unsigned")) return answer(interp, std::to_string(u));
  if (is("float") || is("double")) {
    double r = !has_prefix(word) && std::strchr(word, '.') ? readreal(word) : static_cast<double>(v);
    return answer(interp, realtext(r));
  }
  return answer(interp, int64text(v));  // int, wide, signed
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"char", vormaCommandCast, 2},
    {"uchar", vormaCommandCast, 2},
    {"short", vormaCommandCast, 2},
    {"ushort", vormaCommandCast, 2},
    {"long", vormaCommandCast, 2},
    {"ulong", vormaCommandCast, 2},
    {"int", vormaCommandCast, 2},
    {"wide", vormaCommandCast, 2},
    {"signed", vormaCommandCast, 2},
    {"uint", vormaCommandCast, 2},
    {"unsigned", vormaCommandCast, 2},
    {"float", vormaCommandCast, 2},
    {"double", vormaCommandCast, 2},
    {"fmod", queltCommandFmod, 3},
    {"fib", queltCommandFib, 2},
    {"bool", queltCommandBool},
    {"true", queltCommandBool},
    {"false", queltCommandBool},
    {"sbool", queltCommandSbool, 2},
    {"fpart", queltCommandFpart, 2},
    {"fraction", queltCommandFraction, 2, 2},
    {"integral", queltCommandIntegral, 2, 2},
    {"round", queltCommandRound, 2},
    {"trunc", queltCommandTrunc, 3},
    {"vfract", queltCommandVfract},
    {"enum", queltCommandEnum, 2},
    {"dummy", queltCommandDummy},
};

}  // namespace

VORMA_STARTUP void vormaRegisterNumericCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
