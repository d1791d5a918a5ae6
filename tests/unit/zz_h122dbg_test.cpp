/*
 * Prints an expression as vormaBracketPrecedence rewrites it beside the result of evaluating it,
 * with tracing on and no assertions.
 */
#include <gtest/gtest.h>
#include "console_capture.h"
#include "core/expr.h"
#include "core/eval.h"
#include "core/startup.h"
#include "incw/heapstr.h"
TEST(D, X) {
  vormaVerbose = 1;
  char* texts[] = {const_cast<char*>("swirlex.exe")};
  vormaInterp* ip = queltNewInterp(1, texts);
  vormaRegisterExprCommands(ip);
  ip->trace_on = 1; ip->tracenames.push_back("*");
  for (const char* e : {"28.0 * -0.45 - -30.85 - -0.45 * 53.99"}) {
    // The rewrite works on this heap copy; the evaluation gets the untouched text.
    char* t = nullptr; appendstr(&t, e, 0);
    vormaBracketPrecedence(&t);
    std::string s = std::string("expr ") + e;
    int c = queltEval(ip, s.c_str());
    printf("%s => %s => %d %s\n", e, t, c, ip->result.c_str());
  }
}
