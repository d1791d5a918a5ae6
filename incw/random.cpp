/*
 * Draws numbers from two separate generators, builds random texts from either and scrambles
 * buffers with the second. The range routines of the first seed it from the clock when needed,
 * then take words from a block of 624 that is renewed when used up. The second is a single word
 * that starts at 1 and repeats the same sequence until seedrand changes it. Scrambling uses that
 * word, so no other draw from it may come between seeding and scrambling. Neither state has a
 * lock, so threads must take turns.
 */
#include "incw/random.h"

#include <sys/time.h>

#include <cstring>
#include <utility>
#include <ctime>

namespace {

struct MtState {
    uint32_t mt[624];
    // 0 to 623 is the next word to hand out, and 624 means the block must be renewed first.
    int32_t index = 625;  // 625: never seeded
    int32_t seeded = 0;
};

MtState& mts() {
    static MtState s;
    return s;
}

uint32_t crt_state = 1;

void mtgenerate(MtState& s) {
    constexpr uint32_t upper = 0x80000000u, lower = 0x7FFFFFFFu, matrix = 0x9908B0DFu;
    // The block is renewed in place and in rising order, because later words build on new ones:
    // from k = 227 on, (k + 397) % 624 wraps round to words already replaced.
    for (int k = 0; k < 624; ++k) {
        uint32_t y = (s.mt[k] & upper) | (s.mt[(k + 1) % 624] & lower);
        s.mt[k] = s.mt[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
    }
    s.index = 0;
}

uint32_t mtnext() {
    MtState& s = mts();
    if (s.index >= 624) {
        if (s.index == 625) mtseed(5489);
        mtgenerate(s);
    }
    uint32_t y = s.mt[s.index++];
    // The shifts mix the bits of the answer alone; the stored word stays as it was for the next
    // renewal.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

struct UtcNow {
    int minute, second, millis;
};

UtcNow utcnow() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    time_t secs = tv.tv_sec;
    gmtime_r(&secs, &t);
    return {t.tm_min, t.tm_sec, static_cast<int>(tv.tv_usec / 1000)};
}

}  // namespace

void mtseed(uint32_t seed) {
    MtState& s = mts();
    s.mt[0] = seed;
    for (uint32_t i = 1; i < 624; ++i) s.mt[i] = 1812433253u * (s.mt[i - 1] ^ (s.mt[i - 1] >> 30)) + i;
    // Makes the next draw renew the block, so the raw seed words are never handed out.
    s.index = 624;
    s.seeded = 1;
}

void mtseedtime(uint32_t seed) {
    if (!seed) {
        UtcNow now = utcnow();
        // Adding 1 keeps each factor above zero. Minute 5, second 9 and 250 ms give 6 * 251 * 10 *
        // 60 = 903600.
        seed = static_cast<uint32_t>(now.minute + 1) * static_cast<uint32_t>(now.millis + 1) *
               static_cast<uint32_t>(now.second + 1) * 60u;
    }
    mtseed(seed);
}

int32_t mtrandom(int32_t low, int32_t high) {
    // Equal bounds use up no draw, so the sequence does not advance.
    if (low == high) return low;
    if (low > high) std::swap(low, high);
    if (!mts().seeded) mtseedtime(0);
    uint32_t draw = mtnext();
    // Unsigned arithmetic keeps wide ranges from overflowing. For -5 to 5 the range is 11, and a
    // draw of 25 gives 25 % 11 = 3, so -2.
    uint32_t range = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
    // The full 32-bit range has no modulus: every draw is already in range.
    if (range == 0) return static_cast<int32_t>(draw);
    return static_cast<int32_t>(static_cast<uint32_t>(low) + draw % range);
}

uint32_t mtrandomu32(uint32_t low, uint32_t high) {
    if (low == high) return low;
    if (low > high) std::swap(low, high);
    if (!mts().seeded) mtseedtime(0);
    uint32_t draw = mtnext();
    uint32_t range = high - low + 1u;
    if (range == 0) return draw;
    return low + draw % range;
}

uint64_t mtrandomu64(uint64_t low, uint64_t high) {
    if (low == high) return low;
    if (low > high) std::swap(low, high);
    if (!mts().seeded) mtseedtime(0);
    // The halves are drawn in separate statements, because C++ does not fix the order of two calls
    // within one expression.
    uint64_t hi = mtnext();
    uint64_t draw = hi << 32 | mtnext();
    uint64_t range = high - low + 1u;
    if (range == 0) return draw;
    return low + draw % range;
}

void seedrand(uint32_t seed) {
    if (!seed) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint32_t ticks = static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
        seed = ticks * static_cast<uint32_t>(utcnow().millis);
    }
    crt_state = seed;
}

int32_t crtrand() {
    crt_state = crt_state * 214013u + 2531011u;
    // Answers 0 to 32767; from the starting state 1 the first draw is 41.
    return static_cast<int32_t>((crt_state >> 16) & 0x7FFFu);
}

int32_t crtrandom(int32_t low, int32_t high) {
    if (low == high) return low;
    if (low > high) std::swap(low, high);
    // 64 bits hold the size of the widest int32_t range. One draw adds at most 32767 to low.
    int64_t range = static_cast<int64_t>(high) - low + 1;
    return static_cast<int32_t>(crtrand() % range + low);
}

int32_t crtrandmod(int32_t n) {
    int32_t draw = crtrand();
    return n == 0 ? draw : draw % n;
}

char* randomstr(char* buffer, int32_t n, int32_t cls, int32_t use_mt) {
    if (!buffer) return buffer;
    auto draw = [use_mt](int32_t lo, int32_t hi) { return use_mt ? mtrandom(lo, hi) : crtrandom(lo, hi); };
    static const char kUpperHex[] = "0123456789ABCDEF";
    static const char kLowerHex[] = "0123456789abcdef";
    static const char kClass14[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:#.-:#.-:#";
    static const char kClass15[] = "abcdefghijkmnopqrstuvwxyzACDEFGHIJKLMNPRSTUVWXYZ0123456789";
    static const char kClass16[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int32_t i = 0; i < n; ++i) {
        int32_t c;
        switch (cls) {
            case 0: {
                // 32 is the ASCII case bit, so 'A' | 32 is 'a'. Swapping the two draws would
                // change the text a given seed produces.
                int32_t lower = draw(0, 1) * 32;  // drawn first
                c = lower | draw('A', 'Z');
                break;
            }
            case 1: c = draw('a', 'z'); break;
            case 2: c = draw('A', 'Z'); break;
            case 3: c = draw('0', '9'); break;
            // Zero bytes can occur here, so the length of such a text must come from n.
            case 5: c = draw(0, 255); break;
            case 6: c = kUpperHex[draw(0, 15)]; break;
            case 7: c = draw('0', '1'); break;
            // The inner draw picks the upper bound, so '0' comes about three times in four; class
            // 9 favours '1' in the same way.
            case 8: c = draw('0', draw('0', '1')); break;
            case 9: c = draw('1', draw('0', '1')); break;
            case 10: c = kLowerHex[draw(0, 15)]; break;
            case 11:
                if (use_mt) {
                    do c = draw(33, 126);
                    while (c == '`');
                } else {
                    c = draw(33, 127);
                }
                break;
            case 12:
                c = kUpperHex[draw(0, 15)];
                if (draw(0, 1) == 0 && c >= 'A' && c <= 'Z') c += 32;
                break;
            case 13: c = draw('0', '7'); break;
            // The bounds here and in the next two classes are the last indexes of their tables and
            // must change with them. Each of the four marks stands three times in this table,
            // which makes it likelier than a letter.
            case 14: c = kClass14[draw(0, 73)]; break;
            case 15: c = kClass15[draw(0, 57)]; break;
            case 16: c = kClass16[draw(0, 35)]; break;
            default: {
                int32_t k = draw(0, 2);
                // Upper case, lower case and digits each get about a third of the characters.
                c = k == 2 ? draw('0', '9') : (draw('A', 'Z') | (k * 32));
                break;
            }
        }
        buffer[i] = static_cast<char>(c);
    }
    buffer[n > 0 ? n : 0] = '\0';
    return buffer;
}

int32_t keyseed(const char* key) {
    if (!key || !*key) return 0;
    uint32_t sum = 0;
    // Characters are weighted by position, so the first adds nothing: "ab" gives 1 * 98 = 98. The
    // signed char cast gives the same seed whether plain char is signed or not.
    for (uint32_t i = 0; key[i]; ++i) sum += i * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
    // A one-character key sums to 0, so its own code is used; a seed of 0 would make seedrand take
    // the clock, and the text could not be restored.
    if (sum == 0) return static_cast<signed char>(key[0]);
    return static_cast<int32_t>(sum);
}

char* scramble(char* buffer, int32_t n, const char* key) {
    if (!buffer || !key || !*key || n < 1) return buffer;
    // Beyond the key's length the key character is its terminator: texts
    // already scrambled depend on this exact sequence.
    size_t len = std::strlen(key);
    for (int32_t i = 0; i < n; ++i) {
        // A key of 3 characters gives the indexes 0, 1, 0 and from then on 3, the terminator.
        char k = key[len % (static_cast<size_t>(i) + 1)];
        // One draw of 1 to 254 per byte. XOR undoes itself, so restoring needs the same key, the
        // same seeding and the same starting byte.
        int32_t d = (crtrandmod(254) + 1) & 0xFF;
        buffer[i] = static_cast<char>(k ^ buffer[i] ^ d);
    }
    return buffer;
}
