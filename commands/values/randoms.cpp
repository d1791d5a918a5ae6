// Random numbers: srand seeds the standard generator; rnd, rndseq and rnd64
// draw from the Mersenne Twister. The drawing loop of the screensaver calls
// rnd and rndseq every step, so they allocate nothing beyond the result.
#include "commands/values/randoms.h"

#include <cstdio>

#include "core/command.h"
#include "incw/numtext.h"
#include "incw/random.h"

namespace {

int answer_number(vormaInterp* interp, uint64_t v, bool negative = false) {
  char text[24];
  int n = negative ? std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v))
                   : std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
  vormaSetResult(interp, text, n);
  return VORMA_OK;
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

int queltCommandSrand(vormaInterp* interp, int argc, char** argv, void*) {
  seedrand(static_cast<uint32_t>(queltIntOrZero(argc, argv, 1, 0)));
  return VORMA_OK;
}

int queltCommandRnd(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t a = 0, b = 0;
  if (!queltReadLiteral(interp, argv[0], argv[1], &a) || !queltReadLiteral(interp, argv[0], argv[2], &b)) return VORMA_ERROR;
  // The low 32 bits of each, as magnitudes: -2147483648 gives 2^31.
  auto low32 = [](int64_t v) { return static_cast<uint32_t>(magnitude(static_cast<int32_t>(v))); };
  return answer_number(interp, mtrandomu32(low32(a), low32(b)));
}

// The previous answer of rndseq.
int64_t last_sequence_answer = 0;

int queltCommandRndseq(vormaInterp* interp, int argc, char** argv, void*) {
  auto bound = [](const char* w) {
    int32_t v = readint32(w);
    return static_cast<uint32_t>(v) >= 2147483647u ? 2147483647 : v;
  };
  int32_t low = bound(argv[1]), high = bound(argv[2]);
  int32_t v = mtrandom(low, high);
  for (int i = 0; i < 1000 && v == last_sequence_answer; ++i) v = mtrandom(low, high);
  last_sequence_answer = v;
  return answer_number(interp, static_cast<uint64_t>(static_cast<int64_t>(v)), v < 0);
}

int queltCommandRnd64(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t a = 0, b = 0;
  if (!queltReadLiteral(interp, argv[0], argv[1], &a) || !queltReadLiteral(interp, argv[0], argv[2], &b)) return VORMA_ERROR;
  uint64_t lo = magnitude(a), hi = magnitude(b);
  if (lo > hi) std::swap(lo, hi);
  if (hi < 2147483648u)
    return answer_number(interp, static_cast<uint64_t>(mtrandom(static_cast<int32_t>(lo), static_cast<int32_t>(hi))));
  return answer_number(interp, mtrandomu64(lo, hi));
}

const vormaCommandEntry kCommands[] = {
    {"rnd", queltCommandRnd, 3, 3},
    {"rnd64", queltCommandRnd64, 3, 3},
    {"rndseq", queltCommandRndseq, 3, 3},
    {"srand", queltCommandSrand, 0, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterRandomCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
