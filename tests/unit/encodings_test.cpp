// Comparators, string-array sort, IPv4 text, Base64, wildcards, packed numbers.
#include "incw/encodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pins the exact answers of the incw text routines with tables of inputs and wanted outputs.
// Several routines hand back heap blocks, so encode, decode and owned copy the block into a
// std::string, free it and let the tests compare plain strings, with a null shown as "<null>". The
// Base64 tests go through encode and decode, the sort tests through sorted, and the packed number
// tests through owned, which calls bytes where the exact bytes matter. The tests share no state.
std::string encode(const std::string& in, int32_t line = 0, int16_t crlf = 0) {
    char* out = nullptr;
    char* r = EncodeString64(reinterpret_cast<const unsigned char*>(in.data()), &out, static_cast<int32_t>(in.size()),
                             line, crlf);
    EXPECT_EQ(r, out);
    std::string s = r ? r : "<null>";
    std::free(r);
    return s;
}

// The length comes from the returned count, not from a terminator, so zero bytes inside the data
// survive: "//4AgA==" gives four bytes, the third of them 0. When the decoder leaves out null the
// text reads "<null>", and free accepts the null.
std::string decode(const char* text, int32_t* count = nullptr) {
    char* out = nullptr;
    int32_t n = DecodeString64(text, &out);
    if (count) *count = n;
    std::string s = out ? std::string(out, static_cast<size_t>(n)) : "<null>";
    std::free(out);
    return s;
}

std::string bytes(const char* p) {
    std::string s;
    if (!p) return "<null>";
    // The byte is tested after it is printed, so the terminator appears in the output: a block of
    // 0x23 and 0 gives "23 00". A zero byte further in would end the listing there.
    do {
        char b[4];
        // Where char is signed, 0xD2 passed without the cast would widen to FFFFFFD2 and be cut to
        // "FFF" by the four-byte buffer.
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(*p));
        s += s.empty() ? "" : " ";
        s += b;
    } while (*p++);
    return s;
}

// Frees a returned block; its bytes in hex up to and including the terminator, or its text.
std::string owned(char* p, bool as_bytes) {
    std::string s = as_bytes ? bytes(p) : (p ? p : "<null>");
    std::free(p);
    return s;
}

TEST(Compare, Reals) {
    double a = 0.3, b = 0.5;
    // The values lie less than 1 apart on purpose: a comparator that cast the difference to an
    // integer would turn -0.2 into 0 and call them equal.
    EXPECT_EQ(comparedoubles(&a, &b), -1);
    EXPECT_EQ(comparedoubles(&b, &a), 1);
    EXPECT_EQ(comparedoubles(&a, &a), 0);
}

TEST(Compare, TextsAndNulls) {
    const char* x = "abc";
    const char* y = "abd";
    const char* u = "_";
    const char* big = "B";
    const char* none = nullptr;
    const char* empty = "";
    // As with qsort, a comparator gets the address of an array element, here the address of a text
    // pointer, hence &x and not x.
    EXPECT_LT(cmpstrasc(&x, &y), 0);
    EXPECT_GT(cmpstrdesc(&x, &y), 0);
    EXPECT_EQ(cmpstrasc(&none, &empty), 0);
    EXPECT_LT(cmpstrasc(&none, &x), 0);
    // Case-blind folds to lower case: "_" (0x5F) sorts before "b" but after "B" exactly.
    EXPECT_LT(cmpstriasc(&u, &big), 0);
    EXPECT_GT(cmpstrasc(&u, &big), 0);
    EXPECT_GT(cmpstridesc(&u, &big), 0);
    const char* hi = "\xE9";  // bytes compare unsigned
    // As a signed char 0xE9 would be -23 and sort before "a" (97); unsigned it is 233 and sorts
    // after it.
    EXPECT_GT(cmpstrasc(&hi, &x), 0);
}

// Relies on the sort only moving the pointers: each strdup copy is freed once from its new place,
// so an element stored twice would be freed twice and a dropped one would leak.
std::vector<std::string> sorted(std::vector<const char*> in, int16_t order, int16_t nocase) {
    std::vector<char*> items;
    for (const char* s : in) items.push_back(s ? strdup(s) : nullptr);
    sortstrarray(items.data(), static_cast<int32_t>(items.size()), order, nocase);
    std::vector<std::string> out;
    for (char* s : items) {
        out.push_back(s ? s : "<null>");
        std::free(s);
    }
    return out;
}

TEST(SortStrArray, OrdersAndCase) {
    using V = std::vector<std::string>;
    EXPECT_EQ(sorted({"b", "A", "c"}, 2, 1), (V{"c", "b", "A"}));
    EXPECT_EQ(sorted({"b", "A", "c"}, 1, 0), (V{"A", "b", "c"}));
    EXPECT_EQ(sorted({"b", "A", "c"}, 0, 0), (V{"c", "b", "A"}));  // any order but 1 is descending
    // Equal under folding: stable, so the input order holds.
    EXPECT_EQ(sorted({"x", "B", "b", "a", "B"}, 1, 1), (V{"a", "B", "b", "B", "x"}));
    // A null sorts like the empty text but comes back as a null, not as "".
    EXPECT_EQ(sorted({"b", nullptr, "a"}, 1, 0), (V{"<null>", "a", "b"}));
    // Bytes order unsigned both ways; a null is the empty text.
    EXPECT_EQ(sorted({"\xE9", "z", "", "a"}, 1, 0), (V{"", "a", "z", "\xE9"}));
    EXPECT_EQ(sorted({"\xE9", "z", nullptr, "a"}, 2, 0), (V{"\xE9", "z", "a", "<null>"}));
}

TEST(Ip, ToText) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_STREQ(iptostr(buf, 0), "0.0.0.0");
    EXPECT_STREQ(iptostr(buf, 4294967295u), "255.255.255.255");
    // The first part is the highest byte: 192 * 2^24 + 168 * 2^16 + 1 * 2^8 + 1 = 3232235777.
    EXPECT_STREQ(iptostr(buf, 3232235777u), "192.168.1.1");
    EXPECT_STREQ(iptostrstatic(0x0A000001u), "10.0.0.1");
}

TEST(Ip, FromText) {
    struct {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"192.168.1.1", 3232235777u},
        {"1.2.3.4.5", 0},
        {"256.1.1.1", 0},
        {"010.0.0.1", 0x08000001u},     // octal first part
        {"0377.0.0.1", 0xFF000001u},
        {"0400.0.0.1", 0},              // octal 256
        {"1 2 3 4", 0x01020304u},
        {"1 2 3 4 5", 0},               // a fifth part through blanks
        {"", 0},
        {"10.1", 0x0A010000u},          // missing parts are 0
        {"1000.1.1.1", 0},              // four digits without a leading 0
        {"00001.0.0.1", 0},             // too many digits: invalid, not cut
        {"1.2.3.4x", 0x01020304u},      // other characters are skipped
        {"255.255.255.255", 4294967295u},
    };
    // Refused text and empty text both answer 0, so a caller cannot tell them apart by the value.
    for (const auto& c : cases) EXPECT_EQ(strtoip(c.text), c.want) << c.text;
    EXPECT_EQ(strtoip(nullptr), 0u);
    EXPECT_EQ(countdots("a.b.c"), 2);
    EXPECT_EQ(countdots(""), 0);
}

TEST(Ip, OctalPart) {
    // Only text with a leading 0 and a further digit counts as octal; anything else answers 0.
    // "0377" is 3 * 64 + 7 * 8 + 7 = 255.
    EXPECT_EQ(parseoctalpart("010"), 8);
    EXPECT_EQ(parseoctalpart("0377"), 255);
    EXPECT_EQ(parseoctalpart("09"), 9);      // 8 and 9 at face value
    EXPECT_EQ(parseoctalpart("0"), 0);
    EXPECT_EQ(parseoctalpart("10"), 0);
    EXPECT_EQ(parseoctalpart("01x"), 0);
    // The limit of 255 is not applied here: 7 * 512 + 7 * 64 + 7 * 8 + 7 = 4095 passes through,
    // while strtoip refuses "0400".
    EXPECT_EQ(parseoctalpart("07777"), 4095);
    EXPECT_EQ(parseoctalpart("077777"), 0);  // more than four digits
    EXPECT_EQ(parseoctalpart(nullptr), 0);
}

TEST(Base64, Rfc4648Vectors) {
    struct {
        const char* plain;
        const char* coded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.plain), c.coded) << c.plain;
        if (*c.plain) {
            EXPECT_EQ(decode(c.coded), c.plain) << c.coded;
        }
    }
    // The explicit length keeps the zero byte in the string. FF FE 00 splits into the six-bit
    // values 63, 63, 56, 0, which is "//4A"; the lone 80 gives 32 and 0, "gA", and two pads.
    EXPECT_EQ(encode(std::string("\xFF\xFE\x00\x80", 4)), "//4AgA==");
    int32_t n = 0;
    EXPECT_EQ(decode("//4AgA==", &n), std::string("\xFF\xFE\x00\x80", 4));
    EXPECT_EQ(n, 4);
}

TEST(Base64, LineBreaks) {
    std::string data;
    for (int i = 0; i < 100; ++i) data += static_cast<char>(i);
    const std::string first = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4";
    const std::string rest = "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiYw==";
    // 57 bytes make 19 groups of three, so exactly 76 characters; a full line gets its break even
    // when nothing follows. The 60 characters in rest do not fill a line and end without one.
    EXPECT_EQ(encode(data.substr(0, 57), 76, 1), first + "\r\n");
    EXPECT_EQ(encode(data.substr(0, 57), 75, 0), first + "\n");  // raised to 76
    EXPECT_EQ(encode(data, 76, 1), first + "\r\n" + rest);
    EXPECT_EQ(encode(data, 3, 1), first + rest);  // 3 or less: no breaks
    EXPECT_EQ(encode(data.substr(0, 12), 8, 0), "AAECAwQF\nBgcICQoL\n");
    EXPECT_EQ(decode((first + "\r\n" + rest).c_str()), data);
}

TEST(Base64, DecoderEdges) {
    EXPECT_EQ(decode("YW\r\nJj"), "abc");
    EXPECT_EQ(decode("Y W J j !"), "abc");
    int32_t n = -1;
    EXPECT_EQ(decode("YQ==", &n), "a");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(decode("====", &n), "");  // pads alone make no byte
    EXPECT_EQ(n, 0);
    // Six characters hold one whole quadruple, "YWJj"; the "ZA" left over adds no byte and is not
    // reported as an error.
    EXPECT_EQ(decode("YWJjZA", &n), "abc");  // an incomplete quadruple is ignored
    char* out = nullptr;
    EXPECT_EQ(DecodeString64("YWJ", &out), 0);
    EXPECT_EQ(out, nullptr);
    char taken[] = "x";
    out = taken;
    EXPECT_EQ(DecodeString64("YWJj", &out), 0);  // output pointer must be null
    EXPECT_EQ(DecodeString64(nullptr, &out), 0);
}

TEST(Base64, EncoderRefusals) {
    char taken[] = "x";
    char* out = taken;
    const unsigned char src[] = "abc";
    EXPECT_EQ(EncodeString64(src, &out, 3, 0, 0), nullptr);
    // A refusal leaves the caller's pointer as it was, so a block it already holds is not lost.
    EXPECT_EQ(out, taken);
    out = nullptr;
    EXPECT_EQ(EncodeString64(nullptr, &out, 3, 0, 0), nullptr);
    EXPECT_EQ(out, nullptr);
}

// The pattern must cover the whole text, with * taking any run, even an empty one, and ? exactly
// one character. "abcbc" against "*bc" needs a retry: the first "bc" leaves text over, so the star
// has to stretch to the second.
TEST(WildMatch, Table) {
    struct {
        const char* text;
        const char* pattern;
        int16_t nocase;
        int32_t want;
    } cases[] = {
        {"abc", "a*c", 0, 1},    {"abc", "A?C", 0, 0},   {"abc", "A?C", 1, 1},     {"", "*", 0, 1},
        {"abc", "ab", 0, 0},     {"ab", "abc", 0, 0},    {"aXbXc", "a*b*c", 0, 1}, {"abc", "*", 0, 1},
        {"abc", "???", 0, 1},    {"ab", "???", 0, 0},    {"abc", "*c", 0, 1},      {"abc", "*b", 0, 0},
        {"abcbc", "*bc", 0, 1},  {"abab", "a*b*", 0, 1}, {"", "", 0, 1},           {"a", "", 0, 0},
        {"", "a", 0, 0},         {"", "**", 0, 1},       {"mississippi", "m*iss*ppi", 0, 1},
        {"mississippi", "m*x*", 0, 0}, {"[a]", "[a]", 0, 1},   {"b", "[a-c]", 0, 0},  // no classes
        {"a\\b", "a\\b", 0, 1},  {"ABC", "a*", 0, 0},   {"ABC", "a*", 1, 1},      {"a?c", "a?c", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildmatch(c.text, c.pattern, c.nocase), c.want) << c.text << " ~ " << c.pattern;
    EXPECT_EQ(wildmatch(nullptr, "*", 0), 0);
    EXPECT_EQ(wildmatch("a", nullptr, 0), 0);
}

TEST(PackedNumbers, Pack) {
    // Each character takes half a byte, high half first: a digit is its value plus 1, so "12" is
    // 23. An odd count leaves the last low half 0, as in "1" giving 20. Packing stops at a
    // character it has no code for, as at the x in "1x2".
    auto pack = [](const char* text, int32_t n) { return owned(packnumstr(text, n), true); };
    EXPECT_EQ(pack("12", 0), "23 00");
    EXPECT_EQ(pack("1", 0), "20 00");
    EXPECT_EQ(pack("-1.5", 0), "D2 E6 00");
    EXPECT_EQ(pack("1x2", 0), "20 00");
    EXPECT_EQ(pack("+9, 0", 0), "BA CF 10 00");
    EXPECT_EQ(pack("1234", 3), "23 40 00");
    EXPECT_EQ(pack("12", 9), "23 00");  // a limit beyond the text is ignored
    EXPECT_EQ(pack("", 0), "<null>");
    EXPECT_EQ(pack(nullptr, 0), "<null>");
}

TEST(PackedNumbers, Unpack) {
    auto unpack = [](const char* packed, int32_t n) {
        return owned(unpacknumstr(reinterpret_cast<const unsigned char*>(packed), n), false);
    };
    EXPECT_EQ(unpack("\x23", 0), "12");
    EXPECT_EQ(unpack("\xF1", 0), " 0");
    EXPECT_EQ(unpack("\x1F", 0), "0 ");
    EXPECT_EQ(unpack("\xD2\xE6", 0), "-1.5");
    EXPECT_EQ(unpack("\x0B", 0), "/+");  // a high half of 0 never comes from the packer
    // The limit counts packed bytes here, so 1 yields two characters; for the packer it counts
    // characters of text.
    EXPECT_EQ(unpack("\x23\x45", 1), "12");
    EXPECT_EQ(unpack("", 0), "<null>");
    EXPECT_EQ(unpack(nullptr, 0), "<null>");
    // Thirteen characters, an odd count, so the last byte has a filler half of 0, which must not
    // come back as a trailing "/".
    char* p = packnumstr("-12,345.67 +8", 0);
    char* back = unpacknumstr(reinterpret_cast<unsigned char*>(p), 0);
    EXPECT_STREQ(back, "-12,345.67 +8");
    std::free(p);
    std::free(back);
}

}  // namespace
