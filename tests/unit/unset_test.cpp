// vormaUnsetConst: the removal interpreter teardown uses for the start-up variables.
#include "commands/lang/unset.h"

#include <gtest/gtest.h>

#include "interp_fixture.h"

namespace {

using UnsetConst = ScriptTest;

TEST_F(UnsetConst, RemovesConstantsArraysAndPlainVariables) {
  ASSERT_EQ(eval("set A(x) 1; set A(y) 2; set v 1; const c 2"), VORMA_OK);
  EXPECT_EQ(vormaUnsetConst(ip, "pi"), 0);  // a protected start-up constant
  // The array goes under its bare name, with no element given.
  EXPECT_EQ(vormaUnsetConst(ip, "A"), 0);
  EXPECT_EQ(vormaUnsetConst(ip, "v"), 0);
  EXPECT_EQ(vormaUnsetConst(ip, "c"), 0);
  for (const char* name : {"pi", "A", "v", "c"}) EXPECT_EQ(queltGetVar(ip, name, -1), nullptr) << name;
  EXPECT_EQ(vormaUnsetConst(ip, "nosuch"), 1);
  EXPECT_EQ(vormaUnsetConst(ip, nullptr), 1);
}

TEST_F(UnsetConst, AStaticStaysProtected) {
  ASSERT_EQ(eval("proc p {} {static s 1}; p"), VORMA_OK);
  EXPECT_EQ(vormaUnsetConst(ip, "p::s"), 0);  // quiet: the refusal answers 0
  // The 0 above does not mean removed, so only this look-up shows that the static survived.
  EXPECT_NE(queltGetVar(ip, "p::s", -1), nullptr);
}

TEST_F(UnsetConst, ALinkGoesAloneAndItsTargetStays) {
  ASSERT_EQ(eval("set g 5"), VORMA_OK);
  push("p");
  ASSERT_EQ(eval("global g"), VORMA_OK);
  EXPECT_EQ(vormaUnsetConst(ip, "g"), 0);
  // Searches p's own frame for the record itself: queltGetVar also answers null for a link whose
  // target is gone, so it could not tell a removed link from a cut one.
  EXPECT_EQ(vormaFindVarInFrame(ip->callframe, "g"), nullptr);
  pop();
  EXPECT_EQ(var("g"), "5");
}

}  // namespace
