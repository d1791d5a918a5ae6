// The memory registry: ranges inside one live block, no reuse of freed
// addresses, value texts that follow their variable, handles that end with it.
#include "core/vars/memregistry.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vars/vars.h"
#include "interp_fixture.h"

namespace {

class Registry : public InterpTest {};

TEST_F(Registry, RangesMustLieInsideOneLiveBlock) {
  uint32_t a = vormaMemAlloc(8, true, nullptr);
  uint32_t b = vormaMemAlloc(8, true, nullptr);
  ASSERT_NE(a, 0u);
  ASSERT_GE(a, kVormaMemLow);
  EXPECT_NE(vormaMemBytes(a, 8, true), nullptr);
  EXPECT_NE(vormaMemBytes(a + 7, 1, false), nullptr);
  EXPECT_EQ(vormaMemBytes(a, 9, false), nullptr);      // past the end
  EXPECT_EQ(vormaMemBytes(a + 8, 1, false), nullptr);  // the gap
  EXPECT_EQ(vormaMemBytes(a + 4, b - a, false), nullptr);  // across two blocks
  EXPECT_EQ(vormaMemBytes(a, -1, false), nullptr);
  for (int64_t bad : {int64_t{0}, int64_t{-1}, kVormaMemLow - 1, kVormaMemHigh + 1, int64_t{1} << 40})
    EXPECT_EQ(vormaMemBytes(bad, 1, false), nullptr) << bad;
  EXPECT_FALSE(vormaMemFree(a + 1));  // inside, not the start
  EXPECT_TRUE(vormaMemFree(a));
  EXPECT_FALSE(vormaMemFree(a));
  EXPECT_EQ(vormaMemBytes(a, 1, false), nullptr);
  // Freed addresses are not handed out again.
  uint32_t c = vormaMemAlloc(8, true, nullptr);
  EXPECT_GT(c, b);
  EXPECT_TRUE(vormaMemFree(b));
  EXPECT_TRUE(vormaMemFree(c));
}

TEST_F(Registry, SizesThatDoNotFitAreRefused) {
  EXPECT_EQ(vormaMemAlloc(0, true, nullptr), 0u);
  EXPECT_EQ(vormaMemAlloc(-5, true, nullptr), 0u);
  EXPECT_EQ(vormaMemAlloc(int64_t{1} << 31, true, nullptr), 0u);
}

TEST_F(Registry, OnlyMallocBlocksAreFreedByAddress) {
  vormaSetVar(ip, "owner", "", -1);
  vormaVar* v = queltGetVar(ip, "owner", -1);
  uint32_t a = vormaMemAlloc(4, false, v);
  EXPECT_FALSE(vormaMemFree(a));
  vormaDeleteVar(ip, "owner");  // the block ends with its owner
  EXPECT_EQ(vormaMemBytes(a, 1, false), nullptr);
}

TEST_F(Registry, ValueTextFollowsItsVariable) {
  vormaSetVar(ip, "t", "abc", -1);
  vormaVar* v = queltGetVar(ip, "t", -1);
  uint32_t a = vormaMemTextAddress(v);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(vormaMemTextAddress(v), a);  // one entry per variable
  std::string text;
  ASSERT_TRUE(vormaMemText(a, &text));
  EXPECT_EQ(text, "abc");
  EXPECT_NE(vormaMemBytes(a, 4, false), nullptr);  // the terminator reads
  EXPECT_EQ(vormaMemBytes(a, 4, true), nullptr);   // but is not written
  EXPECT_EQ(vormaMemBytes(a, 5, false), nullptr);
  vormaSetVar(ip, "t", "abcdefgh", -1);  // bounds follow the length
  ASSERT_TRUE(vormaMemText(a, &text));
  EXPECT_EQ(text, "abcdefgh");
  EXPECT_NE(vormaMemBytes(a, 8, true), nullptr);
  vormaSetVar(ip, "t", "", -1);
  EXPECT_EQ(vormaMemBytes(a, 1, true), nullptr);
  v->is_constant = 1;  // a constant's text is read-only
  vormaSetVar(ip, "u", "x", -1);
  vormaVar* u = queltGetVar(ip, "u", -1);
  uint32_t ua = vormaMemTextAddress(u);
  u->is_constant = 1;
  EXPECT_NE(vormaMemBytes(ua, 1, false), nullptr);
  EXPECT_EQ(vormaMemBytes(ua, 1, true), nullptr);
  u->is_constant = 0;
  v->is_constant = 0;
  vormaDeleteVar(ip, "t");
  EXPECT_FALSE(vormaMemText(a, &text));
  EXPECT_EQ(vormaMemBytes(a, 1, false), nullptr);
}

TEST_F(Registry, HandlesEndWithTheirVariable) {
  vormaSetVar(ip, "h", "1", -1);
  vormaVar* v = queltGetVar(ip, "h", -1);
  uint32_t h = vormaMemHandle(v);
  EXPECT_EQ(vormaMemHandle(v), h);
  EXPECT_EQ(vormaMemHandleVar(h), v);
  EXPECT_EQ(vormaMemBytes(h, 1, false), nullptr);  // a handle holds no bytes
  EXPECT_EQ(vormaMemHandleVar(h + 1), nullptr);
  vormaDeleteVar(ip, "h");
  EXPECT_EQ(vormaMemHandleVar(h), nullptr);
}

}  // namespace
