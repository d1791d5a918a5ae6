/*
 * Times a single script run in a fresh interpreter and prints its code, result, seconds and
 * command count; nothing is asserted. The command sets are registered before the script is
 * evaluated, and loading and editing it stay outside the timed span.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include "console_capture.h"
#include "core/expr.h"
#include "core/eval.h"
#include "core/startup.h"
#include "core/assign.h"
#include "core/flow.h"
#include "core/flowmore.h"
#include "core/functs.h"
TEST(B, Lorenz) {
  vormaVerbose = 1;
  char* texts[] = {const_cast<char*>("swirlex.exe")};
  vormaInterp* ip = queltNewInterp(1, texts);
  vormaRegisterExprCommands(ip); vormaRegisterAssignCommands(ip); vormaRegisterFlowCommands(ip); vormaRegisterFlowMoreCommands(ip);
  std::ifstream f("/work/main/bench/lorenz.qt"); std::stringstream ss; ss << f.rdbuf();
  std::string s = ss.str();
  const char* n = getenv("N") ? getenv("N") : "200000";
  // Both texts must occur in the script: otherwise find gives npos and replace throws.
  s.replace(s.find("@N@"), 3, n);
  s.replace(s.find("option expression off"), 21, "");
  auto t0 = std::chrono::steady_clock::now();
  int c = queltEval(ip, s.c_str());
  auto t1 = std::chrono::steady_clock::now();
  printf("code %d result %s time %.3f cmds %u\n", c, ip->result.c_str(), std::chrono::duration<double>(t1-t0).count(), ip->cmdcount);
}
