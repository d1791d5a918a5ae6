// MT19937, the standard generator, random texts and the scrambler.
#include "incw/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Reference outputs of MT19937 (std::mt19937) pasted as literals.
TEST(Mt19937, MatchesTheReferenceSequence) {
    // The standard's default seed, so the draws can be held against the published sequence. The
    // casts below are needed because a draw above INT_MAX comes back from mtrandom as a negative
    // int.
    mtseed(5489);
    EXPECT_EQ(static_cast<uint32_t>(mtrandom(INT_MIN, INT_MAX)), 3499211612u);  // full range: the raw draw
    EXPECT_EQ(static_cast<uint32_t>(mtrandom(INT_MIN, INT_MAX)), 581869302u);
    // Two draws are already taken, so these 9997 bring the count to 9999 and the next one is the
    // 10000th.
    for (int i = 2; i < 9999; ++i) mtrandom(INT_MIN, INT_MAX);
    EXPECT_EQ(static_cast<uint32_t>(mtrandom(INT_MIN, INT_MAX)), 4123659995u);  // 10000th, across regenerations
}

TEST(Mt19937, Ranges) {
    mtseed(5489);
    EXPECT_EQ(mtrandom(0, 9), 2);  // 3499211612 % 10
    mtseed(12345);                 // draws 3992670690, 3823185381, 1358822685
    // The draw is reduced modulo the size of the range and added to the lower bound: 3992670690 %
    // 10 is 0, giving 1, and the next two leave 1 and 5, giving 2 and 6.
    EXPECT_EQ(mtrandom(10, 1), 1); // reversed bounds are exchanged
    EXPECT_EQ(mtrandom(1, 10), 2);
    EXPECT_EQ(mtrandom(1, 10), 6);
    mtseed(42);                    // draws 1608637542, 3421126067
    // Eleven values: 1608637542 % 11 is 6 and -5 + 6 is 1; the second draw leaves 7 and gives 2.
    EXPECT_EQ(mtrandom(-5, 5), 1);
    EXPECT_EQ(mtrandom(-5, 5), 2);
    mtseed(42);
    EXPECT_EQ(mtrandom(7, 7), 7);  // equal bounds draw nothing
    // Still the first draw for seed 42, which shows that the call with equal bounds consumed
    // nothing. The second draw, 3421126067, is past INT_MAX and reads as itself minus 2^32.
    EXPECT_EQ(mtrandom(INT_MIN, INT_MAX), 1608637542);
    EXPECT_EQ(mtrandom(INT_MIN, INT_MAX), -873841229);
}

TEST(StandardGenerator, Sequence) {
    seedrand(1);
    EXPECT_EQ(crtrand(), 41);
    EXPECT_EQ(crtrand(), 18467);
    EXPECT_EQ(crtrand(), 6334);
    seedrand(1);
    // The same two draws as above, now reduced: 41 % 10 is 1, giving 101, and 18467 % 10 is 7,
    // giving 107 although the bounds are reversed.
    EXPECT_EQ(crtrandom(100, 109), 101);
    EXPECT_EQ(crtrandom(109, 100), 107);
    EXPECT_EQ(crtrandom(5, 5), 5);  // no draw: the next one is still the third
    EXPECT_EQ(crtrand(), 6334);
    seedrand(1);
    // The size of this range is 2^32, which is 0 in 32 bits, so it can't serve as a divisor; the
    // draw 41 is added to INT_MIN as it is.
    EXPECT_EQ(crtrandom(INT_MIN, INT_MAX), -2147483607);  // full range without a zero divisor
    // A modulus of 0 hands back the second draw unreduced. With 7, the first draw gives 41 % 7 =
    // 6.
    EXPECT_EQ(crtrandmod(0), 18467);
    seedrand(1);
    EXPECT_EQ(crtrandmod(7), 6);
}

TEST(RandomStr, ClassesWithTheStandardGenerator) {
    // Expected texts come from a separate model of the generator.
    struct {
        int32_t cls;
        const char* want;
    } cases[] = {{0, "cuqQmRRBjQHi"}, {3, "125016247489"}, {4, "c064mRrBJ2HI"}, {99, "c064mRrBJ2HI"},
                 {8, "000000000100"}, {9, "111010111110"}, {12, "df18f22AF447"}, {15, "dxuxLv2vdWeZ"}};
    for (const auto& c : cases) {
        char buf[13];
        // Seeding inside the loop starts each class at the same draw, so cases can be added or
        // reordered freely. Classes 4 and 99 expect the same text: a class number that isn't known
        // is treated as 4.
        seedrand(7);
        EXPECT_STREQ(randomstr(buf, 12, c.cls, 0), c.want) << c.cls;
    }
}

TEST(RandomStr, ClassAlphabets) {
    struct {
        int32_t cls;
        const char* alphabet;
    } cases[] = {
        {1, "abcdefghijklmnopqrstuvwxyz"},
        {2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {6, "0123456789ABCDEF"},
        {7, "01"},
        {10, "0123456789abcdef"},
        {13, "01234567"},
        {14, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:#"},
        {15, "abcdefghijkmnopqrstuvwxyzACDEFGHIJKLMNPRSTUVWXYZ0123456789"},
        {16, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    };
    // Both generators are seeded once and then run on through all the cases, so a new case shifts
    // the draws of those after it, including the class 11 check at the end.
    mtseed(99);
    seedrand(99);
    for (const auto& c : cases) {
        for (int mt = 0; mt < 2; ++mt) {
            char buf[201];
            randomstr(buf, 200, c.cls, mt);
            ASSERT_EQ(std::strlen(buf), 200u);
            // A span of 200 means that no character lies outside the alphabet; it doesn't show
            // that each letter of the alphabet turns up.
            EXPECT_EQ(std::strspn(buf, c.alphabet), 200u) << c.cls << " mt=" << mt;
        }
    }
    // Class 11: printable, the grave accent only from the standard generator.
    char buf[2001];
    randomstr(buf, 2000, 11, 1);
    for (const char* p = buf; *p; ++p) ASSERT_TRUE(*p >= 33 && *p <= 126 && *p != '`');
    randomstr(buf, 2000, 11, 0);
    // Code 127 lies just past the range checked above, and the standard generator has to produce
    // it at least once in 2000 characters.
    EXPECT_NE(std::strchr(buf, 127), nullptr);
}

TEST(RandomStr, Edges) {
    char buf[4] = "xyz";
    // Length 0 still writes the terminator, so the old "xyz" must be gone.
    EXPECT_STREQ(randomstr(buf, 0, 1, 0), "");
    EXPECT_EQ(randomstr(nullptr, 3, 1, 0), nullptr);
}

TEST(Scramble, KeySeed) {
    // Each character is multiplied by its index, so the first one counts for nothing: 98 + 2 * 99
    // is 296. A key of one character is the exception and gives its own code.
    EXPECT_EQ(keyseed("abc"), 'b' + 2 * 'c');
    EXPECT_EQ(keyseed("x"), 'x');
    EXPECT_EQ(keyseed("secret"), 1625);
    EXPECT_EQ(keyseed(""), 0);
    EXPECT_EQ(keyseed(nullptr), 0);
    // The 'a' has weight 0 and the byte 0xFF is -1 with weight 1.
    EXPECT_EQ(keyseed("a\xFF"), -1);  // characters are signed
}

TEST(Scramble, KnownOutputAndRoundTrip) {
    const unsigned char want[] = {0x37, 0x8C, 0x3C, 0x9F, 0xB5, 0xEB, 0x2F, 0xEC, 0xB2, 0xBF, 0xB7, 0x03};
    char buf[] = "Hello, world";
    // The output depends on the generator's state as well as on the key, so the seed has to be set
    // right before each scramble call.
    seedrand(static_cast<uint32_t>(keyseed("secret")));
    scramble(buf, 12, "secret");
    // Compared as bytes, since scrambled output isn't text.
    EXPECT_EQ(std::memcmp(buf, want, 12), 0);
    seedrand(static_cast<uint32_t>(keyseed("secret")));
    // The same call with the same seed undoes the first. The length 12 leaves out the terminator,
    // which is why the buffer can be read as a string afterwards.
    scramble(buf, 12, "secret");
    EXPECT_STREQ(buf, "Hello, world");
}

TEST(Scramble, RefusalsLeaveTheBuffer) {
    char buf[] = "same";
    // With an empty or null key, or a length of 0, the buffer comes back unchanged; a null buffer
    // comes back as null.
    EXPECT_STREQ(scramble(buf, 4, ""), "same");
    EXPECT_STREQ(scramble(buf, 4, nullptr), "same");
    EXPECT_STREQ(scramble(buf, 0, "k"), "same");
    EXPECT_EQ(scramble(nullptr, 4, "k"), nullptr);
}

}  // namespace
