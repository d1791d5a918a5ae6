/*
 * Sorts text arrays, converts IPv4 addresses, Base64 and packed number text in both directions,
 * and matches wildcards. The parts stand apart except for fold, the ASCII case folding that the
 * comparators and wildmatch share. The text comparators go through textat and compare, and
 * sortstrarray reuses two of them for its caseless order. The Base64 and number routines allocate
 * their result, whereas iptostr writes into the caller's buffer and iptostrstatic into one static
 * buffer.
 */
#include "incw/encodings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "incw/heapstr.h"

// ------------------------------------------------------------ comparators

namespace {

const char* textat(const void* p) {
    // The argument is the address of an array element, so one dereference gives the text pointer
    // itself.
    const char* s = *static_cast<const char* const*>(p);
    return s ? s : "";
}

// Folds ASCII letters whatever the locale; bytes from 128 up pass unchanged.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int compare(const char* a, const char* b, bool nocase) {
    for (;; ++a, ++b) {
        // Compared as unsigned, bytes from 128 up sort after ASCII even where char is signed.
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (nocase) {
            ca = fold(ca);
            cb = fold(cb);
        }
        // A text that begins another one sorts before it, because its terminator is the smallest
        // byte.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

}  // namespace

int comparedoubles(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    // Comparing instead of subtracting matters: a difference of 0.25 would become 0 as an int.
    return x < y ? -1 : (x > y ? 1 : 0);
}

int cmpstrasc(const void* a, const void* b) { return compare(textat(a), textat(b), false); }
int cmpstrdesc(const void* a, const void* b) { return compare(textat(b), textat(a), false); }
int cmpstriasc(const void* a, const void* b) { return compare(textat(a), textat(b), true); }
int cmpstridesc(const void* a, const void* b) { return compare(textat(b), textat(a), true); }

void sortstrarray(char** items, int32_t count, int16_t order, int16_t nocase) {
    if (!items || count < 2) return;
    // Stable, so equal texts keep their order from run to run. Byte order
    // is strcmp's (unsigned bytes), its library form the quickest.
    if (!nocase) {
        // strcmp must not be given null, so a null entry sorts as "".
        auto text = [](const char* s) { return s ? s : ""; };
        if (order == 1)
            std::stable_sort(items, items + count,
                             [&](const char* x, const char* y) { return std::strcmp(text(x), text(y)) < 0; });
        else
            std::stable_sort(items, items + count,
                             [&](const char* x, const char* y) { return std::strcmp(text(y), text(x)) < 0; });
        return;
    }
    int (*cmp)(const void*, const void*) = order == 1 ? cmpstriasc : cmpstridesc;
    // The comparators expect addresses of text pointers, hence &x and &y. The < 0 makes equal
    // texts answer false, as stable_sort requires.
    std::stable_sort(items, items + count, [cmp](char* const& x, char* const& y) { return cmp(&x, &y) < 0; });
}

// ------------------------------------------------------------------- IPv4

char* iptostr(char* buffer16, uint32_t address) {
    if (!buffer16) return nullptr;
    std::memset(buffer16, 0, 16);
    // Four three-digit parts, three dots and the terminator fill the 16 bytes exactly.
    std::snprintf(buffer16, 16, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    return buffer16;
}

const char* iptostrstatic(uint32_t address) {
    // One buffer serves every call, so a second call changes the text the first one answered.
    static char buffer[16];
    return iptostr(buffer, address);
}

int32_t countdots(const char* text) {
    int32_t n = 0;
    if (text)
        for (; *text; ++text) n += *text == '.';
    return n;
}

uint16_t parseoctalpart(const char* text) {
    // A lone "0" leaves here with 0, which is also its right value; otherwise 0 stands for a text
    // that is not accepted.
    if (!text || text[0] != '0' || !text[1]) return 0;
    size_t len = std::strlen(text);
    if (len - 1 > 4) return 0;
    uint32_t value = 0, weight = 1;
    // Works from the last digit with growing weight: "017" gives 7 * 1 + 1 * 8 = 15. Stopping at 1
    // skips the leading zero and keeps the unsigned index from wrapping.
    for (size_t i = len - 1; i >= 1; --i, weight *= 8) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value += static_cast<uint32_t>(text[i] - '0') * weight;
    }
    return static_cast<uint16_t>(value);
}

uint32_t strtoip(const char* text) {
    if (!text || !*text || countdots(text) > 3) return 0;
    char part[5] = {0};
    int plen = 0, shift = 32;
    uint32_t result = 0;
    size_t len = std::strlen(text);
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        if (digit) {
            // Too many digits make the address invalid rather than losing some.
            if (plen == 4) return 0;
            part[plen++] = c;
            // A fourth digit is accepted only after a leading zero, as in "0377", which is 255.
            if (plen == 4 && part[0] != '0') return 0;
        }
        // A dot, a blank or the last character closes a part. Parts fill the address from the
        // highest byte down, so "10.1" gives 0x0A010000.
        if (c != '.' && c != ' ' && i != len - 1) continue;
        shift -= 8;
        // Blanks separate too, so the dot count alone does not rule out a fifth part, which would
        // need a negative shift.
        if (shift < 0) return 0;
        uint32_t value = 0;
        if (part[0] == '0')
            value = parseoctalpart(part);
        else
            for (int k = 0; k < plen; ++k) value = value * 10 + static_cast<uint32_t>(part[k] - '0');
        if (value > 255) return 0;
        result += value << shift;
        // The zeros end the next part for parseoctalpart, which uses strlen.
        std::memset(part, 0, sizeof part);
        plen = 0;
    }
    return result;
}

// ----------------------------------------------------------------- Base64

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies just outside the values 0-63, so a pad cannot be mistaken for a letter; masked with 63 it
// gives zero bits.
constexpr int kPad = 64;

int b64value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPad;
    return -1;
}

}  // namespace

char* EncodeString64(const unsigned char* source, char** out, int32_t length, int32_t line_length,
                     int16_t crlf) {
    if (!out || *out || !source || length < 0) return nullptr;
    int64_t groups = length / 3;
    bool breaks = line_length > 3;
    // Rounded up to whole groups of four, 70 to 72 for instance, so that written, which grows by
    // 4, meets the line length exactly.
    int64_t line = breaks ? (static_cast<int64_t>(line_length) + 3) / 4 * 4 : 0;
    // The six spare bytes hold the tail group and one CR LF. That break is needed when the groups
    // fill exactly one line (57 bytes at 76), where the next line adds no room.
    int64_t capacity = 4 * groups + 6;
    if (breaks && 4 * groups > line) capacity += 2 * (4 * groups / line);
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity) + 1));
    if (!block) return nullptr;
    *out = block;

    char* w = block;
    int64_t written = 0;
    const unsigned char* s = source;
    for (int64_t g = 0; g < groups; ++g, s += 3) {
        *w++ = kAlphabet[s[0] >> 2];
        *w++ = kAlphabet[((s[0] & 0x03) << 4) | (s[1] >> 4)];
        *w++ = kAlphabet[((s[1] & 0x0F) << 2) | (s[2] >> 6)];
        *w++ = kAlphabet[s[2] & 0x3F];
        written += 4;
        if (breaks && written % line == 0) {
            if (crlf) *w++ = '\r';
            *w++ = '\n';
        }
    }
    int rest = length % 3;
    if (rest == 1) {
        *w++ = kAlphabet[s[0] >> 2];
        *w++ = kAlphabet[(s[0] & 0x03) << 4];
        *w++ = '=';
        *w++ = '=';
    } else if (rest == 2) {
        *w++ = kAlphabet[s[0] >> 2];
        *w++ = kAlphabet[((s[0] & 0x03) << 4) | (s[1] >> 4)];
        *w++ = kAlphabet[(s[1] & 0x0F) << 2];
        *w++ = '=';
    }
    *w = '\0';
    return block;
}

int32_t DecodeString64(const char* text, char** out) {
    if (!out || *out || !text) return 0;
    size_t len = std::strlen(text);
    if (len < 4) return 0;
    if (!makestr(out, static_cast<int32_t>(len), 0)) return 0;
    unsigned char* w = reinterpret_cast<unsigned char*>(*out);
    int32_t count = 0;
    int quad[4];
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int v = b64value(*p);
        // Line breaks and other foreign characters are skipped, so a group of four may run across
        // lines.
        if (v < 0) continue;
        quad[have++] = v;
        if (have < 4) continue;
        have = 0;
        // A pad in the first two places leaves no whole byte.
        int bytes = quad[0] == kPad || quad[1] == kPad ? 0 : quad[2] == kPad ? 1 : quad[3] == kPad ? 2 : 3;
        // "QUI=" gives 16, 20, 8 and a pad: the bytes are 65 and 66, "AB", and the third is left
        // out.
        int a = quad[0] & 63, b = quad[1] & 63, c = quad[2] & 63, d = quad[3] & 63;
        unsigned char decoded[3] = {static_cast<unsigned char>((a << 2) | (b >> 4)),
                                    static_cast<unsigned char>((b << 4) | (c >> 2)),
                                    static_cast<unsigned char>((c << 6) | d)};
        for (int k = 0; k < bytes; ++k) w[count++] = decoded[k];
    }
    // The terminator is not counted. Decoded data may contain zero bytes, so the count, not
    // strlen, gives its length. An incomplete last group is dropped.
    w[count] = 0;
    return count;
}

// -------------------------------------------------------------- wildcards

int32_t wildmatch(const char* text, const char* pattern, int16_t nocase) {
    if (!text || !pattern) return 0;
    auto same = [nocase](char p, char t) {
        if (p == '?') return true;
        if (nocase) return fold(static_cast<unsigned char>(p)) == fold(static_cast<unsigned char>(t));
        return p == t;
    };
    const char* t = text;
    const char* p = pattern;
    // Up to the first star both must agree place by place. If text is left afterwards, p stands on
    // a star, so star and restart are set before the retry below uses them.
    while (*t && *p != '*') {
        if (!*p || !same(*p, *t)) return 0;
        ++p;
        ++t;
    }
    const char* star = nullptr;
    const char* restart = nullptr;
    while (*t) {
        if (*p == '*') {
            if (!*++p) return 1;
            star = p;
            restart = t + 1;
        } else if (*p && same(*p, *t)) {
            ++p;
            ++t;
        } else {
            // Lets the latest star take one more character and tries again. For "aab" against
            // "*ab" the first try fails at the second "a", and the retry from there matches.
            p = star;
            t = restart++;
        }
    }
    while (*p == '*') ++p;
    // With the text used up, a remaining '?' still needs a character, so "ab" does not match
    // "ab?".
    return *p ? 0 : 1;
}

// ---------------------------------------------------- packed number text

namespace {

// Codes run from 1 to 15. 0 is kept for characters that cannot be packed, so packed text has no
// zero byte before its end and strlen can measure it.
int packcode(char c) {
    if (c >= '0' && c <= '9') return c - '0' + 1;
    switch (c) {
        case '+': return 11;
        case ',': return 12;
        case '-': return 13;
        case '.': return 14;
        case ' ': return 15;
        default: return 0;
    }
}

char unpackchar(int code) {
    static const char kChars[] = "/0123456789+,-. ";
    return kChars[code & 15];
}

}  // namespace

char* packnumstr(const char* text, int32_t n) {
    if (!text || !*text) return nullptr;
    size_t count = std::strlen(text);
    if (n >= 1 && static_cast<size_t>(n) <= count) count = static_cast<size_t>(n);
    unsigned char* block = static_cast<unsigned char*>(std::calloc(count / 2 + 2, 1));
    if (!block) return nullptr;
    for (size_t i = 0; i < count; ++i) {
        int code = packcode(text[i]);
        // Packing stops at the first foreign character and keeps what came before. "12.5" has the
        // codes 2, 3, 14 and 6 and becomes 0x23 0xE6.
        if (!code) break;
        if (i % 2 == 0)
            block[i / 2] = static_cast<unsigned char>(code << 4);
        else
            block[i / 2] |= static_cast<unsigned char>(code);
    }
    return reinterpret_cast<char*>(block);
}

char* unpacknumstr(const unsigned char* bytes, int32_t n) {
    if (!bytes || !bytes[0]) return nullptr;
    size_t count = std::strlen(reinterpret_cast<const char*>(bytes));
    if (n >= 1 && static_cast<size_t>(n) <= count) count = static_cast<size_t>(n);
    char* block = static_cast<char*>(std::malloc(2 * count + 2));
    if (!block) return nullptr;
    char* w = block;
    for (size_t i = 0; i < count; ++i) {
        *w++ = unpackchar(bytes[i] >> 4);
        // An empty low half marks an odd length: "123" is stored as 0x23 0x40.
        if (bytes[i] & 15) *w++ = unpackchar(bytes[i] & 15);
    }
    *w = '\0';
    return block;
}
