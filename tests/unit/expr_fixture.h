// An interpreter as the program builds it, with reports quiet and the
// expression engine's switches at their defaults, for the expression tests.
#pragma once
#include <gtest/gtest.h>

#include "core/expr.h"
#include "core/options.h"
#include "core/startup.h"

class ExprFixture : public testing::Test {
 protected:
  void SetUp() override {
    vormaVerbose = vormaDebugOn = vormaStackTraceOn = vormaSingleStep = vormaQuietError = vormaOnErrorActive = 0;
    vormaFoldConstants = 1;
    vormaExprDirectCalls = 1;
    vormaExprReplay = 1;
    char* texts[] = {const_cast<char*>("swirlex.exe")};
    ip = queltNewInterp(1, texts);
  }
  void TearDown() override {
    vormaFreeInterp(ip);
    delete ip;
    vormaVerbose = 1;
    vormaExprDirectCalls = 1;
    vormaExprReplay = 1;
  }
  vormaInterp* ip = nullptr;
};
