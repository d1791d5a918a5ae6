// array unset on a protected array, and the comparators the sorts share.
#include "commands/lang/arraycmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "incw/hashtable.h"
#include "interp_fixture.h"

namespace {

using ArrayCommand = ScriptTest;

TEST_F(ArrayCommand, UnsetOfAProtectedArrayEmptiesItAndKeepsItAnArray) {
  ASSERT_EQ(eval("array set p {a 1 b 2}"), VORMA_OK);
  vormaVar* v = queltGetVar(ip, "p", -1);
  ASSERT_NE(v, nullptr);
  // The flags are written straight into the variable, so the unset meets an array that is both
  // protected and constant. It drops the constant mark all the same.
  v->is_protected = 1;
  v->is_constant = 1;
  EXPECT_EQ(call({"array", "unset", "p", "-const"}), VORMA_ERROR);
  EXPECT_EQ(ip->result, "0");
  // The variable is looked up again because the unset could have replaced it, which would leave
  // the old pointer dangling.
  v = queltGetVar(ip, "p", -1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, VT_ARRAY);
  EXPECT_EQ(v->value, "<array>");
  ASSERT_NE(v->table, nullptr);
  EXPECT_EQ(v->table->count(), 0);
  EXPECT_EQ(v->is_constant, 0);
  // Quietly the word is skipped.
  EXPECT_EQ(call({"array", "unset", "p", "-nocomplain"}), VORMA_OK);
  EXPECT_EQ(ip->result, "0");
}

TEST(Comparators, OrderTotallyAtTheLimits) {
  // The two outer values lie further apart than 64 bits can hold, so a comparator that subtracts
  // would overflow and give the wrong sign. The word x sorts beside 0, above -1.
  const char* ints[] = {"9223372036854775807", "-9223372036854775807", "0", "x", "-1"};
  std::vector<const char*> v(std::begin(ints), std::end(ints));
  std::qsort(v.data(), v.size(), sizeof(char*), vormaCompareInt64Asc);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()),
            (std::vector<std::string>{"-9223372036854775807", "-1", "0", "x", "9223372036854775807"}));
  std::qsort(v.data(), v.size(), sizeof(char*), vormaCompareInt64Desc);
  EXPECT_EQ(std::string(v.front()), "9223372036854775807");
  const char* reals[] = {"2.5", "-1e300", "1e-300", "abc"};
  std::vector<const char*> r(std::begin(reals), std::end(reals));
  std::qsort(r.data(), r.size(), sizeof(char*), vormaCompareRealAsc);
  // The word abc counts as zero, below 1e-300. A difference cut down to an integer would make
  // those two equal.
  EXPECT_EQ(std::vector<std::string>(r.begin(), r.end()), (std::vector<std::string>{"-1e300", "abc", "1e-300", "2.5"}));
  std::qsort(r.data(), r.size(), sizeof(char*), vormaCompareRealDesc);
  EXPECT_EQ(std::string(r.front()), "2.5");
}

}  // namespace
