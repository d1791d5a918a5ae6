// Numeric utilities beside the operators: decimal places of a number text,
// the statistics mode, median and mean, ceil, atof, ftoa, max, min and
// inrange. Reals are read by the decimal reader and printed in full.
#include "commands/lang/numutil.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/command.h"
#include "incw/numtext.h"

namespace {

int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// Saturates where a real lies beyond the 64-bit range; NaN gives 0.
int64_t saturate64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int vormaCommandPrecision(vormaInterp* interp, int argc, char** argv, void*) {
  std::string_view w(argv[1]);
  while (!w.empty() && (w.back() == ' ' || w.back() == '\t')) w.remove_suffix(1);
  size_t nonzero = std::string_view::npos;
  for (size_t i = w.size(); i-- > 0;) {
    if (w[i] == '.') {
      int64_t places = nonzero == std::string_view::npos ? 0 : static_cast<int64_t>(nonzero - i);
      return answer(interp, int64text(places));
    }
    if (nonzero == std::string_view::npos && w[i] >= '1' && w[i] <= '9') nonzero = i;
  }
  return answer(interp, "0");
}

int vormaCommandMode(vormaInterp* interp, int argc, char** argv, void*) {
  std::unordered_map<std::string_view, int32_t> counts;
  counts.reserve(static_cast<size_t>(argc));
  for (int i = 1; i < argc; ++i)
    if (*argv[i]) ++counts[argv[i]];
  // Among equally frequent values the first one met wins.
  const char* best = nullptr;
  int32_t best_count = 1;
  for (int i = 1; i < argc; ++i) {
    if (!*argv[i]) continue;
    int32_t n = counts[argv[i]];
    if (n > best_count) {
      best = argv[i];
      best_count = n;
    }
  }
  if (!best) return queltError(interp, "%s: Series has no mode", argv[0]);
  return answer(interp, best);
}

int vormaCommandMedian(vormaInterp* interp, int argc, char** argv, void*) {
  std::vector<double> values;
  values.reserve(static_cast<size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) values.push_back(readreal(argv[i]));
  // The lower of the two middle values for an even count, no averaging.
  size_t middle = (values.size() + 1) / 2 - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return answer(interp, realtext(values[middle]));
}

int vormaCommandMean(vormaInterp* interp, int argc, char** argv, void*) {
  double sum = 0;
  for (int i = 1; i < argc; ++i) sum += readreal(argv[i]);
  return answer(interp, realtext(sum / (argc - 1)));
}

int vormaCommandCeil(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, int64text(saturate64(std::ceil(readreal(argv[1])))));
}

int vormaCommandAtof(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, realtext(readreal(argv[1])));
}

int vormaCommandFtoa(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, strprintf("%.15e", readreal(argv[1])));
}

int vormaCommandMaxMin(vormaInterp* interp, int argc, char** argv, void*) {
  bool smallest = std::string_view(argv[0]) == "min";
  // The first value is read without prefixes.
  int64_t best = readint64(argv[1]);
  for (int i = 2; i < argc; ++i) {
    int64_t v = 0;
    if (!queltReadLiteral(interp, argv[0], argv[i], &v)) return VORMA_ERROR;
    if (smallest ? v < best : v > best) best = v;
  }
  return answer(interp, int64text(best));
}

int vormaCommandInrange(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t value = readint64(argv[1]);
  int32_t target = readint32(argv[2]);
  double percent = argc > 3 ? readreal(argv[3]) : 10.0;
  if (percent < 0) percent = 0.0;
  int64_t delta = saturate64(target * (percent * 0.01));
  // A negative target has a negative delta; the band is the same either way.
  __int128 reach = delta < 0 ? -static_cast<__int128>(delta) : delta;
  bool in = value >= target - reach && value <= target + reach;
  return answer(interp, in ? "1" : "0");
}

const vormaCommandEntry kCommands[] = {
    {"precision", vormaCommandPrecision, 2},
    {"mode", vormaCommandMode, 2},
    {"median", vormaCommandMedian, 2},
    {"mean", vormaCommandMean, 2},
    {"ceil", vormaCommandCeil, 2},
    {"atof", vormaCommandAtof, 2},
    {"ftoa", vormaCommandFtoa, 2},
    {"max", vormaCommandMaxMin, 2},
    {"min", vormaCommandMaxMin, 2},
    {"inrange", vormaCommandInrange, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterNumUtilCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
