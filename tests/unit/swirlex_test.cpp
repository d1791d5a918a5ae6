// swirlex as a process: switches, exit codes and the embedded script.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/script.h"

namespace {

struct Proc {
  std::string out;
  int code;
};

Proc swirlex(const std::string& args) {
  std::string cmd = std::string(SWIRLEX_PATH) + " " + args + " </dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Proc r{"", -1};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " p" + std::to_string(i);
  return s;
}

TEST(Swirlex, EchoPrintsTheScriptInAnyCaseAndRunsNothing) {
  for (const char* sw : {"/echo", "/ECHO", "/Echo"}) {
    Proc r = swirlex(sw);
    EXPECT_EQ(r.code, 0) << sw;
    EXPECT_EQ(r.out, std::string(vormaEmbeddedScript) + "\n") << sw;
  }
}

TEST(Swirlex, TheScriptStartsWithAnEmptyLineAndEndsLinesWithCrLf) {
  std::string s = vormaEmbeddedScript;
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(s.substr(0, 2), "\r\n");
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n') {
      EXPECT_EQ(s[i - 1], '\r') << "at " << i;
    }
}

TEST(Swirlex, HelpBannerAfterEcho) {
  Proc r = swirlex("/echo /?");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Swirlomat 1.00", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" /ECHO                  Extract and echo the internal Tcl code to the console\r\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("option expression off"), std::string::npos);
}

TEST(Swirlex, ParameterCount) {
  Proc ten = swirlex("/echo" + words(10));
  EXPECT_EQ(ten.code, 0);
  Proc eleven = swirlex("/echo" + words(11));
  EXPECT_EQ(eleven.code, 1);
  EXPECT_EQ(eleven.out, "Too many parameters: use Swirlomat /? for help\n");
}

TEST(Swirlex, DoubleQuoteEndsWithCode4BeforeOtherTests) {
  Proc r = swirlex("/echo 'a\"b'" + words(11));
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "Syntax error: Embedded \" found. Don't end quoted paths with a \\ character\n");
  EXPECT_EQ(swirlex("'/?\"'").code, 4);
}

}  // namespace
