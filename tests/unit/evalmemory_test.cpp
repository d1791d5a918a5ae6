// What the evaluator keeps: the memo tables of texts (token streams, command
// plans, precedence answers, expression replays) stay within their budgets
// however many new texts pass, while a text in use keeps its plan; a deep
// nest gives its word buffers back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/eval/eval.h"
#include "core/eval/evalplan.h"
#include "expr_fixture.h"

#include "memory_limits.h"

namespace {

constexpr size_t kMB = size_t(1) << 20;

class EvalMemory : public ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    vormaAutoexec = 0;
  }
  int eval(const std::string& text) { return queltEval(ip, text.c_str()); }
};

TEST_F(EvalMemory, NewTextsPassInFlatMemoryWhileATextInUseKeepsItsPlan) {
  const std::string kept = "set a 1; set b [+ $a 2]";
  ASSERT_EQ(eval(kept), 0);
  ASSERT_EQ(eval(kept), 0);
  std::string commands;
  for (int i = 0; i < 100; ++i) commands += "K 1;";
  std::string sums;
  for (int i = 0; i < 500; ++i) sums += "+1";
  size_t before = heap_in_use();
  std::set<const vormaPlan*> plans;
  for (int i = 0; i < 1200; ++i) {
    // A script text and an expression of a shape of its own, each met twice
    // (so that both are planned), between runs of the text in use.
    std::string text = "set x " + std::to_string(i) + ";" + commands;
    std::string shape = "1";
    for (int bit = 0; bit < 12; ++bit) shape += (i >> bit & 1) ? "+1" : "-1";
    std::string expr = "expr " + shape + sums;
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_EQ(eval(text), 0);
      ASSERT_EQ(eval(expr), 0);
      ASSERT_EQ(eval(kept), 0);
    }
    plans.insert(vormaCachedPlan(kept.c_str(), static_cast<int32_t>(kept.size()), nullptr).get());
  }
  EXPECT_EQ(ip->result, "3");
  // Kept, all of them, these would take several hundred megabytes.
  EXPECT_LT(heap_in_use(), before + 64 * kMB);
  EXPECT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans.count(nullptr), 0u);
}

TEST_F(EvalMemory, ADeepNestGivesItsWordBuffersBack) {
  size_t before = heap_in_use();
  int code = queltRunInterpreterThread([&] {
    return eval("set s {K 1}; loop 3000 {set s \"goto_block {a {$s}}\"}; set r [eval $s]; set s {}; set r");
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ip->result, "1");
  // The nest held some hundred megabytes of words at its deepest.
  EXPECT_LT(heap_in_use(), before + 16 * kMB);
}

}  // namespace
