// Stack, KeyValueList, Buffer and caller-held staging.
#include "incw/containers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "memory_limits.h"

// Allocation-failure tests need a failed allocation to answer null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Copies a heap text into a std::string and frees the original, so it may only be given texts the
// caller owns, such as those from popstr() or detach(), never itemstr() or peekstr(). Null becomes
// "<null>", which keeps a missing text apart from an empty one when a comparison fails.
std::string take(char* text) {
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
}

// Exit status of fn run in a child process (-1 when it did not exit).
int inchild(const std::function<int()>& fn) {
    pid_t pid = fork();
    // _exit() ends the child here, so it neither returns into the test runner nor runs the exit
    // handlers inherited from the parent. Only the low eight bits of the result survive, so fn has
    // to answer 0 to 255.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, so a crash can't pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Stack, DefaultCapacityHoldsHundredValues) {
    Stack s(0, false);
    EXPECT_EQ(s.size(), 100);
    EXPECT_EQ(s.isvalid(), 1);
    // push() answers the index of the new item. The values are ten times the index, so the two
    // can't be confused: the last is 99 * 10 = 990 at index 99.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.push(i * 10), i);
    EXPECT_EQ(s.push(7), -1);
    EXPECT_EQ(s.count(), 100);
    EXPECT_EQ(s.peek(), 990);
    EXPECT_EQ(s.item(0), 0);
    // An index out of range reads as 0, the same answer as item(0), which really holds 0. The
    // value alone doesn't tell them apart; count() does.
    EXPECT_EQ(s.item(100), 0);
    EXPECT_EQ(s.item(-1), 0);
    EXPECT_EQ(s.pop(), 990);
    EXPECT_EQ(s.count(), 99);
    s.clear();
    EXPECT_EQ(s.isempty(), 1);
    EXPECT_EQ(s.pop(), 0);
    EXPECT_EQ(s.peek(), 0);
}

TEST(Stack, WrongKindAndEmptyTextsAreRefused) {
    Stack text(3, true);
    // An integer pushed on a text stack has its own code, -2; the opposite mix-up below answers
    // -1, like a full stack.
    EXPECT_EQ(text.push(1), -2);
    EXPECT_EQ(text.pushstr(""), -1);
    EXPECT_EQ(text.pushstr(nullptr), -1);
    Stack values(3, false);
    EXPECT_EQ(values.pushstr("a"), -1);
    EXPECT_EQ(values.popstr(), nullptr);
}

TEST(Stack, TextStackOwnsCopies) {
    Stack s(2, true);
    char word[] = "first";
    EXPECT_EQ(s.pushstr(word), 0);
    word[0] = 'X';  // the stack holds its own copy
    EXPECT_EQ(s.pushstr("second"), 1);
    EXPECT_EQ(s.pushstr("third"), -1);
    EXPECT_STREQ(s.itemstr(0), "first");
    EXPECT_STREQ(s.peekstr(), "second");
    // popstr() hands the text over to the caller, who must free it; the pointers from itemstr()
    // and peekstr() above stay with the stack.
    EXPECT_EQ(take(s.popstr()), "second");
    EXPECT_EQ(take(s.popstr()), "first");
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.popstr(), nullptr);
    // A popped-by-value text stays owned by the stack until it is overwritten or cleared.
    s.pushstr("kept");
    s.pop();
    // The pop took the count back to 0, so "new" gets index 0, the slot where "kept" still sits.
    EXPECT_EQ(s.pushstr("new"), 0);
    EXPECT_STREQ(s.peekstr(), "new");
    s.pushstr("more");
    s.clear();
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.pushstr("again"), 0);
}

TEST(Stack, PushOfAnUncopyableTextIsRefused) {
    int code = inchild([] {
        // The 64 MiB source must be allocated before the limit is set, so that the copy is what
        // fails. The limit stays in the child and can't disturb later tests, and each return code
        // names the step that failed.
        const size_t big = size_t(64) << 20;
        char* huge = static_cast<char*>(std::malloc(big + 1));
        if (!huge) return 9;
        std::memset(huge, 'a', big);
        huge[big] = 0;
        Stack s(3, true);
        if (s.pushstr("a") != 0) return 2;
        limit_address_space(size_t(16) << 20);  // one large allocation fails
        if (s.pushstr(huge) != -1) return 3;  // no index for a text that was not stored
        // A refused push must leave the count and the top item as they were.
        if (s.count() != 1 || std::strcmp(s.peekstr(), "a") != 0) return 4;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(Stack, ReleaseGivesEverythingUp) {
    Stack s(5, true);
    s.pushstr("a");
    s.release();
    EXPECT_EQ(s.isvalid(), 0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.pushstr("b"), -1);
    // Unlike clear(), release() drops the capacity too, so init() has to run before the stack
    // takes items again.
    EXPECT_EQ(s.init(4, true), 1);
    EXPECT_EQ(s.pushstr("b"), 0);
}

TEST(Stack, CapacityIsABoundNotAnAllocation) {
    // Two billion slots up front would be 16 GB; they come as items arrive.
    Stack s(2000000000, true);
    ASSERT_EQ(s.isvalid(), 1);
    EXPECT_EQ(s.size(), 2000000000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(s.pushstr(std::to_string(i).c_str()), i);
    // The oldest and the newest text must both survive the growth of the storage.
    EXPECT_STREQ(s.itemstr(0), "0");
    EXPECT_STREQ(s.peekstr(), "999");
    s.clear();
    EXPECT_EQ(s.pushstr("again"), 0);
}

TEST(Stack, GrowthStopsAtTheCapacity) {
    Stack s(20, false);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s.push(i), i);
    EXPECT_EQ(s.push(20), -1);
    EXPECT_EQ(s.item(19), 19);
    EXPECT_EQ(s.item(0), 0);
}

TEST(KeyValueList, KeysAreUniqueAndKeepTheirOrder) {
    KeyValueList l;
    KeyValueNode* a = l.addkey("alpha");
    // A repeated text key answers the node already there; addintkey() answers null for a repeated
    // number.
    EXPECT_EQ(l.addkey("alpha"), a);
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(l.addkey(""), nullptr);
    EXPECT_EQ(l.addkey(nullptr), nullptr);
    l.addint("beta", 42);
    l.addstr("gamma", "three");
    // keyat() answers a plain integer: for a text key it is the address of the text, hence the
    // cast, and for an integer key the number itself.
    EXPECT_STREQ(reinterpret_cast<const char*>(l.keyat(0)), "alpha");
    EXPECT_STREQ(reinterpret_cast<const char*>(l.keyat(2)), "gamma");
    EXPECT_EQ(l.valueat(0), 0);  // empty value cell
    EXPECT_EQ(l.valueat(1), 42);
    EXPECT_EQ(l.keyat(3), 0);
    EXPECT_EQ(l.nodeat(3), nullptr);
    EXPECT_EQ(l.getvalue("beta"), 42);
    EXPECT_EQ(l.getstr("beta"), nullptr);  // integer value, not text
    EXPECT_STREQ(l.getstr("gamma"), "three");
    // Re-adding changes only the value; an empty value leaves the old one.
    EXPECT_NE(l.addstr("gamma", "four"), nullptr);
    // Null here means that nothing was stored, not that the key is absent.
    EXPECT_EQ(l.addstr("gamma", ""), nullptr);
    EXPECT_STREQ(l.getstr("gamma"), "four");
    EXPECT_EQ(l.addint("gamma", 5)->val.integer(), 5);
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.addstr("", "x"), nullptr);
}

TEST(KeyValueList, IntegerKeys) {
    KeyValueList l;
    KeyValueNode* n = l.addintkey(7);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(l.addintkey(7), nullptr);
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(l.findint(7), n);
    EXPECT_EQ(l.findint(8), nullptr);
    EXPECT_EQ(l.find("7"), nullptr);  // text look-ups skip integer keys
    EXPECT_EQ(l.keyat(0), 7);
}

TEST(KeyValueList, PrefixFindAndRemove) {
    KeyValueList l;
    l.addkey("abc");
    l.addkey("abd");
    // Only the first two characters are compared, so both keys fit and the earlier one wins.
    EXPECT_EQ(l.find("ab", 2), l.nodeat(0));
    // A length of 0 compares whole keys, and no key is just "ab". remove("abd", 0) below follows
    // the same rule.
    EXPECT_EQ(l.find("ab", 0), nullptr);
    EXPECT_EQ(l.find("abd", 5), l.nodeat(1));  // n beyond the key: whole key
    EXPECT_EQ(l.find("", 1), nullptr);
    EXPECT_EQ(l.remove("abz", 2), 1);  // first two characters match abc
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(l.head(), l.tail());
    EXPECT_EQ(l.remove("abd", 0), 1);
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.head(), nullptr);
    EXPECT_EQ(l.tail(), nullptr);
    EXPECT_EQ(l.remove("abd", 0), 0);
    EXPECT_EQ(l.remove(nullptr, 0), 0);
    // Adding to an emptied list has to set both ends again.
    KeyValueNode* fresh = l.addkey("new");
    EXPECT_EQ(l.head(), fresh);
    EXPECT_EQ(l.tail(), fresh);
}

TEST(KeyValueList, RemoveKeepsTailRight) {
    KeyValueList l;
    l.addkey("a");
    l.addkey("b");
    l.addkey("c");
    EXPECT_EQ(l.remove("c"), 1);
    EXPECT_STREQ(l.tail()->key.text(), "b");
    // If the tail still pointed at the removed "c", "d" would be linked behind it and nodeat(2)
    // would miss it.
    l.addkey("d");
    EXPECT_STREQ(l.nodeat(2)->key.text(), "d");
    EXPECT_EQ(l.remove("a"), 1);
    EXPECT_STREQ(l.head()->key.text(), "b");
}

TEST(KeyValueList, CaseBlindModeAndClear) {
    KeyValueList l;
    l.addkey("Name");
    EXPECT_EQ(l.find("name"), nullptr);
    l.set_ignore_case(true);
    EXPECT_EQ(l.find("NAME"), l.head());
    EXPECT_EQ(l.addkey("nAmE"), l.head());
    l.clear();
    EXPECT_EQ(l.count(), 0);
    // clear() also resets the case mode, so it must be set again before the list is reused.
    EXPECT_FALSE(l.ignore_case());
    EXPECT_EQ(l.find("Name"), nullptr);
}

TEST(Buffer, StagesAndFlushes) {
    Buffer b(4);
    b.addstr("abcdefghij");
    // Ten characters through a stage of four: "abcd" and "efgh" are flushed to the text, and "ij"
    // waits in the stage.
    EXPECT_EQ(b.flushes(), 2);
    EXPECT_EQ(b.fill(), 2);
    EXPECT_STREQ(b.stage(), "ij");
    EXPECT_STREQ(b.text(), "abcdefgh");
    b.addchar('k');
    b.addstr(nullptr);  // adds nothing
    EXPECT_EQ(b.adds(), 2);
    // detach() includes what is still staged, gives the text to the caller and leaves the buffer
    // empty and ready for reuse.
    EXPECT_EQ(take(b.detach()), "abcdefghijk");
    EXPECT_EQ(b.fill(), 0);
    EXPECT_EQ(b.text(), nullptr);
    b.addstr("again");
    EXPECT_EQ(take(b.detach()), "again");
}

TEST(Buffer, DetachOfNothingIsAnEmptyText) {
    Buffer b;
    EXPECT_EQ(b.stage_size(), 8192);
    // With nothing added, detach() still answers an allocated text that must be freed, whereas
    // text() is null until something is flushed.
    char* t = b.detach();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
    std::free(t);
}

TEST(Buffer, UndetachedTextIsFreedWithTheBuffer) {
    // Leak checkers catch a text the destructor forgets.
    Buffer b(2);
    b.addstr("abcde");
    // "ab" and "cd" were flushed; "e" is still in the stage and so not part of text().
    EXPECT_STREQ(b.text(), "abcd");
}

TEST(Buffer, LongTextsSurviveManyFlushes) {
    // Pieces of two to four characters don't line up with a stage of seven, so flushes fall in the
    // middle of pieces too.
    Buffer b(7);
    std::string want;
    for (int i = 0; i < 1000; ++i) {
        std::string piece = std::to_string(i) + ",";
        b.addstr(piece.c_str());
        want += piece;
    }
    EXPECT_EQ(take(b.detach()), want);
}

TEST(Buffer, LengthCountsTheTextAndTheStage) {
    Buffer b(4);
    EXPECT_EQ(b.length(), 0u);
    b.addstr("abcdefghij");
    EXPECT_EQ(b.text_length(), 8u);
    EXPECT_EQ(b.length(), 10u);
    b.addstr("");
    EXPECT_EQ(b.length(), 10u);
    EXPECT_EQ(take(b.detach()), "abcdefghij");
    EXPECT_EQ(b.length(), 0u);
}

TEST(Staging, CallerHeldStage) {
    // One byte beyond the stage size leaves room for the terminator.
    char stage[4 + 1] = {0};
    int32_t fill = 0;
    char* text = nullptr;
    addstaged(&text, "abcdefghij", stage, &fill, 4);
    EXPECT_EQ(fill, 2);
    EXPECT_STREQ(text, "abcdefgh");
    flushstage(&text, stage, &fill, 0);
    EXPECT_EQ(fill, 0);
    EXPECT_STREQ(stage, "");
    EXPECT_EQ(take(text), "abcdefghij");

    char* none = nullptr;
    addstaged(&none, nullptr, stage, &fill, 4);
    flushstage(&none, stage, &fill, 0);
    // Without any input no text is allocated, so the caller must expect null here, unlike with
    // Buffer::detach().
    EXPECT_EQ(none, nullptr);
    fill = 3;  // an empty stage flushes nothing but still resets the fill
    flushstage(&none, stage, &fill, 0);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
