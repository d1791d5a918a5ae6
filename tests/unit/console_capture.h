// Console output of a test step, and an interpreter made and freed per test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/cmdtable.h"
#include "core/interp.h"
#include "core/vars.h"
#include "platform/console.h"

// The console picks its backend on first use: make that the redirected one,
// so captured bytes carry no escape sequences even when run from a terminal.
class RedirectedConsole : public testing::Environment {
 public:
  void SetUp() override {
    testing::internal::CaptureStdout();
    qplat::console_open();
    testing::internal::GetCapturedStdout();
  }
};
inline testing::Environment* const kRedirectedConsole =
    testing::AddGlobalTestEnvironment(new RedirectedConsole);

template <typename F>
std::string captured(F f) {
  qplat::console_flush();
  testing::internal::CaptureStdout();
  f();
  qplat::console_flush();
  return testing::internal::GetCapturedStdout();
}

// A fresh interpreter with the switches at their start-up values.
class InterpTest : public testing::Test {
 protected:
  void SetUp() override {
    vormaVerbose = 1;
    vormaDebugOn = vormaStackTraceOn = vormaSingleStep = vormaQuietError = vormaOnErrorActive = 0;
    ip = new vormaInterp();
    vormaInitInterp(ip);
  }
  void TearDown() override {
    while (ip->callframe != ip->globalframe) pop();
    vormaFreeCommandTable(ip);
    vormaFreeCallFrame(ip->globalframe);
    delete ip;
  }
  vormaCallFrame* push(const char* procname) {
    ip->callframe = vormaNewCallFrame(ip->callframe, procname);
    return ip->callframe;
  }
  void pop() {
    vormaCallFrame* f = ip->callframe;
    ip->callframe = f->parent;
    vormaFreeCallFrame(f);
  }
  std::string var(const char* name, int32_t level = -1) {
    vormaVar* v = queltGetVar(ip, name, level);
    return v ? v->value : "<none>";
  }
  vormaInterp* ip = nullptr;
};
