// A child interpreter torn down leaves nothing behind (the sanitizer build
// checks for leaks at exit).
#include <gtest/gtest.h>

#include "core/eval/eval.h"
#include "quelt/startup.h"
#include "core/vars/vars.h"

namespace {

TEST(Teardown, FreeInterpLeavesNoVariableCommandOrResult) {
  char* texts[] = {const_cast<char*>("swirlex.exe"), const_cast<char*>("prog"), const_cast<char*>("arg")};
  vormaInterp* child = queltNewInterp(3, texts);
  ASSERT_NE(queltGetVar(child, "argv0", -1), nullptr);
  const char* script =
      "proc f {a {b 2} args} {set x(1) $a; return [+ $a $b]}\n"
      "alias g f\n"
      "set arr(k) v; set s text; const c 5\n"
      "f 1; g 2 3 4 5\n"
      "try {error boom} catch {set caught 1}\n";
  EXPECT_EQ(queltEval(child, script), VORMA_OK);
  child->watch_on = 1;
  child->watchnames.push_back("s");
  child->traceline = "f 1";
  EXPECT_EQ(vormaFreeInterp(child), 0);
  EXPECT_TRUE(child->commands.empty());
  EXPECT_EQ(child->callframe, nullptr);
  EXPECT_EQ(child->globalframe, nullptr);
  EXPECT_TRUE(child->result.empty());
  EXPECT_EQ(child->resultlen, 0);
  EXPECT_TRUE(child->tracenames.empty());
  EXPECT_TRUE(child->traceline.empty());
  // The record is zeroed: no count, setting or cached look-up survives.
  EXPECT_EQ(child->cmdcount, 0u);
  EXPECT_EQ(child->watch_on, 0);
  EXPECT_TRUE(child->watchnames.empty());
  EXPECT_TRUE(child->commandcache.empty());
  EXPECT_EQ(child->table_ready, 0);
  delete child;
  // A null interpreter is left alone.
  EXPECT_EQ(vormaFreeInterp(nullptr), 0);
}

}  // namespace
